// Edge distances: a small shape's distances in thirds of a cell as the steps add them up, and
// sixteen cells a step cell for cell as one at a time over random shapes and row spans.
#include "canvas/edge_distance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace grivvet {
namespace {

// Both passes over a grid, the bottom-up one row by row from the last.
void edgeDistances(bool wide, const std::vector<std::uint8_t>& cells,
                   std::vector<std::uint8_t>& dist, std::size_t stride, int cols, int rows,
                   const std::vector<std::int32_t>& lo, const std::vector<std::int32_t>& hi) {
  (wide ? edgeDistancesDown : edgeDistancesDownPlain)(cells.data(), dist.data(), stride, cols, rows,
                                                      lo.data(), hi.data());
  for (int j = rows - 1; j >= 0; --j)
    (wide ? edgeDistancesUpRow : edgeDistancesUpRowPlain)(
        cells.data(), dist.data(), stride, cols, rows, j, lo[std::size_t(j)], hi[std::size_t(j)]);
}

TEST(EdgeDistance, StepsOfThreeAcrossAndFourDiagonally) {
  // A 7 x 7 box filled but for one empty cell at (1, 1); the box's edge cells are 3.
  const int n = 7;
  std::vector<std::uint8_t> cells(49, 1), expected(49);
  cells[1 * 7 + 1] = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int dx = std::abs(x - 1), dy = std::abs(y - 1);
      const int chamfer = 4 * std::min(dx, dy) + 3 * (std::max(dx, dy) - std::min(dx, dy));
      // Nearest of the empty cell and the box's outside (one step past each edge).
      const int outside = 3 * std::min({x + 1, y + 1, n - x, n - y});
      expected[std::size_t(y * n + x)] =
          std::uint8_t(cells[std::size_t(y * n + x)] == 0             ? 0
                       : x == 0 || y == 0 || x == n - 1 || y == n - 1 ? 3
                                                                      : std::min(chamfer, outside));
    }
  const std::vector<std::int32_t> lo(7, 0), hi(7, 6);
  for (bool wide : {false, true}) {
    std::vector<std::uint8_t> dist(49, 0);
    edgeDistances(wide, cells, dist, 7, 7, 7, lo, hi);
    EXPECT_EQ(dist, expected) << (wide ? "wide" : "plain");
  }
}

TEST(EdgeDistance, SixteenCellsAStepMatchOneAtATime) {
  for (const int cols : {3, 17, 34, 50, 131})
    for (const double density : {0.6, 0.9, 0.99})
      for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0, 1);
        const int rows = 40;
        const std::size_t stride = std::size_t(cols) + 3;
        std::vector<std::uint8_t> cells(stride * std::size_t(rows), 0);
        std::vector<std::int32_t> lo(static_cast<std::size_t>(rows)), hi(lo);
        for (int j = 0; j < rows; ++j) {
          lo[std::size_t(j)] = int(u(rng) * cols / 4);
          hi[std::size_t(j)] =
              j % 7 == 6 ? lo[std::size_t(j)] - 1 : cols - 1 - int(u(rng) * cols / 4);
          for (int k = lo[std::size_t(j)]; k <= hi[std::size_t(j)]; ++k)
            cells[std::size_t(j) * stride + std::size_t(k)] =
                u(rng) < density ? std::uint8_t(1 + int(u(rng) * 9)) : 0;
        }
        std::vector<std::uint8_t> plain(cells.size(), 0), wide(cells.size(), 0);
        edgeDistances(false, cells, plain, stride, cols, rows, lo, hi);
        edgeDistances(true, cells, wide, stride, cols, rows, lo, hi);
        ASSERT_EQ(wide, plain) << cols << " columns, density " << density << ", seed " << seed;
      }
}

}  // namespace
}  // namespace grivvet
