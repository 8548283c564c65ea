#include "canvas/pixel_runs.h"

#include <algorithm>

namespace grivvet {

PixelRuns PixelRuns::of(const QRgb* first, int width, int height, std::ptrdiff_t stride) {
  PixelRuns out;
  out.rowStart.reserve(std::size_t(std::max(height, 0)) + 1);
  for (int y = 0; y < height; ++y) {
    out.rowStart.push_back(int(out.runs.size()));
    const QRgb* line = first + stride * y;
    int x = 0;
    while (x < width) {
      const uint a = qAlpha(line[x]);
      if (a == 0) {
        ++x;
        continue;
      }
      const bool opaque = a == 255;
      const int begin = x;
      while (x < width && qAlpha(line[x]) != 0 && (qAlpha(line[x]) == 255) == opaque) ++x;
      out.runs.push_back({begin, x, opaque});
    }
  }
  out.rowStart.push_back(int(out.runs.size()));
  return out;
}

}  // namespace grivvet
