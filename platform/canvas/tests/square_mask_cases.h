#pragma once
// Random square masks on grids around them, for the tests of the kernels that read a mask laid
// on a grid (mask_on_grid, edge_rings).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "canvas/mask_on_grid.h"

namespace grivvet::test {

struct RandomMask {
  int n = 0;
  std::vector<std::uint8_t> cells;
  std::vector<std::uint32_t> set;
  SquareMask view() const { return {cells.data(), set.data(), set.size()}; }
};

// n x n cells: a few discs and a bar, some touching the mask's edges, with holes and lone cells
// scattered through (density: how many of the rest are flipped).
inline RandomMask randomMask(int n, double density, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  RandomMask m;
  m.n = n;
  m.cells.assign(std::size_t(n) * std::size_t(n), 0);
  for (int k = 0; k < 4; ++k) {
    const double cx = u(rng) * n, cy = u(rng) * n, r = (0.1 + 0.4 * u(rng)) * n;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) m.cells[std::size_t(y * n + x)] = 1;
  }
  const int bar = int(u(rng) * n);
  for (int y = 0; y < n; ++y) m.cells[std::size_t(y * n + bar)] = 1;
  for (auto& cell : m.cells)
    if (u(rng) < density) cell ^= 1;
  for (int i = 0; i < n * n; ++i)
    if (m.cells[std::size_t(i)]) m.set.push_back(std::uint32_t(i));
  return m;
}

// A random mask on a grid around it, four seeds of each case.
struct MaskOnGridCase {
  const char* name;
  int n;
  double density;
  // The grid around the mask: pads left and top, and the grid's size over the mask's.
  int b, c, extraW, extraH;
};

template <std::size_t N, class Check>
void forEachMaskOnGrid(const MaskOnGridCase (&cases)[N], Check check) {
  for (const MaskOnGridCase& c : cases)
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      check(c, randomMask(c.n, c.density, seed),
            MaskPlacement{c.n, c.b, c.c, c.n + c.extraW, c.n + c.extraH});
    }
}

}  // namespace grivvet::test
