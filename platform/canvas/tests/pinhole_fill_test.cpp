// Pinhole fills: which empty cells fill and with what on small grids, and sixteen cells a look
// cell for cell as one at a time over random grids and row spans.
#include "canvas/pinhole_fill.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace grivvet {
namespace {

// Rows of digits ('.' an empty cell) to a grid, each row's span the whole row.
struct Grid {
  int cols = 0, rows = 0;
  std::vector<std::uint8_t> cells;
  std::vector<std::int32_t> lo, hi;
};
Grid gridOf(const std::vector<std::string>& lines) {
  Grid g{int(lines[0].size()), int(lines.size()), {}, {}, {}};
  for (const std::string& line : lines) {
    for (char c : line) g.cells.push_back(c == '.' ? 0 : std::uint8_t(c - '0'));
    g.lo.push_back(0);
    g.hi.push_back(g.cols - 1);
  }
  return g;
}
std::vector<std::string> linesOf(const Grid& g) {
  std::vector<std::string> lines;
  for (int y = 0; y < g.rows; ++y) {
    std::string line;
    for (int x = 0; x < g.cols; ++x) {
      const int v = g.cells[std::size_t(y * g.cols + x)];
      line += v ? char('0' + v) : '.';
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(PinholeFill, ThreeFilledSidesFillWithTheLargest) {
  struct Case {
    const char* name;
    std::vector<std::string> before, after;
  };
  const Case cases[] = {
      {"four sides",
       {".....", "..2..", ".1.3.", "..4..", "....."},
       {".....", "..2..", ".143.", "..4..", "....."}},
      {"three sides",
       {".....", "..2..", ".1.3.", ".....", "....."},
       {".....", "..2..", ".133.", ".....", "....."}},
      {"two sides stay empty",
       {".....", "..2..", "...3.", ".....", "....."},
       {".....", "..2..", "...3.", ".....", "....."}},
      // The first hole fills, and then counts as the left side of the second.
      {"a fill counts for the cells after it",
       {"......", ".2222.", "2..2..", ".1111.", "......"},
       {"......", ".2222.", "22222.", ".1111.", "......"}},
      {"the grid's edge cells stay", {"5..", ".5.", "5.."}, {"5..", ".5.", "5.."}},
      {"edge cells count as neighbours", {".5.", "5.5", ".5."}, {".5.", "555", ".5."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool wide : {false, true}) {
      Grid g = gridOf(c.before);
      (wide ? fillPinholes : fillPinholesPlain)(g.cells.data(), std::size_t(g.cols), g.cols, g.rows,
                                                g.lo.data(), g.hi.data());
      EXPECT_EQ(linesOf(g), c.after) << (wide ? "wide" : "plain");
    }
  }
}

TEST(PinholeFill, OnlyEachRowsSpanFills) {
  Grid g = gridOf({"......", ".3.3..", "3.3.3.", ".3.3..", "......"});
  g.lo[2] = 2;  // the hole at column 1 lies before row 2's span
  fillPinholes(g.cells.data(), 6, 6, 5, g.lo.data(), g.hi.data());
  EXPECT_EQ(linesOf(g)[2], "3.333.");
}

TEST(PinholeFill, SixteenCellsALookMatchOneAtATime) {
  for (const int cols : {3, 17, 18, 33, 64, 131})
    for (const double density : {0.3, 0.6, 0.8})
      for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0, 1);
        const int rows = 24;
        // Rows padded past the grid's width, as band grids are.
        const std::size_t stride = std::size_t(cols) + 5;
        std::vector<std::uint8_t> cells(stride * std::size_t(rows));
        for (auto& c : cells) c = u(rng) < density ? std::uint8_t(1 + int(u(rng) * 9)) : 0;
        std::vector<std::int32_t> lo(static_cast<std::size_t>(rows)), hi(lo);
        for (int j = 0; j < rows; ++j) {
          lo[std::size_t(j)] = int(u(rng) * cols / 3);
          hi[std::size_t(j)] =
              j % 5 == 4 ? lo[std::size_t(j)] - 1 : cols - 1 - int(u(rng) * cols / 3);
        }
        std::vector<std::uint8_t> plain = cells, wide = cells;
        fillPinholesPlain(plain.data(), stride, cols, rows, lo.data(), hi.data());
        fillPinholes(wide.data(), stride, cols, rows, lo.data(), hi.data());
        ASSERT_EQ(wide, plain) << cols << " columns, density " << density << ", seed " << seed;
      }
}

}  // namespace
}  // namespace grivvet
