#pragma once
// A window of a grid laid out row by row, which the grid kernels (chamfer_distance, column_runs)
// and the effects that keep frames of a grid work over: rows y0..y1, columns x0..x1 of a grid W
// wide and H high (an empty window has x1 < x0 or y1 < y0).

#include <algorithm>
#include <cstddef>
#include <vector>

namespace grivvet {

struct GridWindow {
  int W = 0, H = 0, x0 = 0, x1 = -1, y0 = 0, y1 = -1;
};

// Sets the window's texels of a buffer laid out w wide to `value`.
template <typename T>
void clearWindow(std::vector<T>& buffer, int w, int x0, int x1, int y0, int y1, T value) {
  if (x1 < x0) return;
  const std::size_t span = std::size_t(x1 - x0 + 1);
  for (int y = y0; y <= y1; ++y)
    std::fill_n(buffer.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(w)) + x0, span, value);
}

}  // namespace grivvet
