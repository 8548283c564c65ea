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

// Grids whose side margins are under two texels (texels two out fall off the grid) or none at
// all, masks set on their edges, and rows of every length past the last eight and thirty-two
// cells: 33 cells a row leave one step's width less than 32 inside, 34 one step, 70 two and a
// tail.
inline constexpr MaskOnGridCase kMaskOnGridCases[] = {
    {"one cell", 1, 0, 0, 0, 0, 1},
    {"one cell, margins of one and two", 1, 0.0, 1, 2, 2, 3},
    {"five cells, no margin", 5, 0.2, 0, 1, 0, 2},
    {"six cells, the grid the mask's size", 6, 0.2, 0, 0, 0, 0},
    {"nine cells, margin of one", 9, 0.2, 1, 2, 2, 3},
    {"less than a step inside", 33, 0.05, 2, 9, 4, 10},
    {"one step inside", 34, 0.05, 2, 9, 4, 10},
    {"thirty-seven cells", 37, 0.1, 2, 10, 4, 11},
    {"all set", 64, 0.0, 4, 18, 8, 19},
    {"two steps and a tail", 70, 0.02, 4, 20, 8, 21},
    {"seventy cells, speckled", 70, 0.4, 4, 20, 8, 21},
    {"ninety-six cells, speckled", 96, 0.3, 6, 27, 12, 28},
    {"a fighter's size", 256, 0.01, 16, 72, 32, 73},
};

// Calls check(case, mask, placement) for four seeds of each case.
template <class Check>
void forEachMaskOnGrid(Check check) {
  for (const MaskOnGridCase& c : kMaskOnGridCases)
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      check(c, randomMask(c.n, c.density, seed),
            MaskPlacement{c.n, c.b, c.c, c.n + c.extraW, c.n + c.extraH});
    }
}

}  // namespace grivvet::test
