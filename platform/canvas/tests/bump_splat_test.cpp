#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "canvas/bump_splat.h"

using namespace grivvet;

namespace {

std::vector<std::uint32_t> bitsOf(const std::vector<float>& row) {
  std::vector<std::uint32_t> out;
  for (float v : row) out.push_back(std::bit_cast<std::uint32_t>(v));
  return out;
}

// A row already holding other bumps' sums (cells past a row's reach keep theirs).
std::vector<float> startRow(std::mt19937& rng, int cells) {
  std::vector<float> row(static_cast<std::size_t>(cells));
  for (float& v : row) v = float(rng() % 1000) / 300.f - 1.f;
  return row;
}

}  // namespace

// Rows of every length up to a few four-cell groups, at offsets into the row, their bumps reaching
// past some cells (left untouched) and all of others: the same floats, bit for bit, as one cell
// at a time in the same operations.
TEST(BumpSplat, RoundRowsAsCellByCell) {
  std::mt19937 rng(3);
  const int cells = 40;
  std::vector<double> dxx(static_cast<std::size_t>(cells));
  for (int lo = 1; lo <= 4; ++lo)
    for (int hi = lo - 1; hi <= lo + 14; ++hi)
      for (double r2 : {3.0, 30.0, 400.0}) {
        SCOPED_TRACE(testing::Message() << "cells " << lo << ".." << hi << " r2 " << r2);
        const double centre = lo + (hi - lo) * double(rng() % 100) / 100.0;
        for (int c = 0; c < cells; ++c)
          dxx[std::size_t(c)] = (c + 0.5 - centre) * (c + 0.5 - centre);
        const double dy2 = double(rng() % 50) / 10.0;
        std::vector<float> got = startRow(rng, cells), want = got;
        addRoundBumpRow(got.data(), dxx.data(), lo, hi, dy2, r2);
        for (int c = lo; c <= hi; ++c) {
          const double v = 1 - (dxx[std::size_t(c)] + dy2) / r2;
          if (v > 0) want[std::size_t(c)] += float(v * v);
        }
        EXPECT_EQ(bitsOf(got), bitsOf(want));
      }
}

// Turned ellipses of several headings and shapes, added and subtracted, over rows of every length
// up to a few four-cell groups: the same floats, bit for bit, as one cell at a time.
TEST(BumpSplat, TurnedRowsAsCellByCell) {
  std::mt19937 rng(8);
  const int cells = 40;
  const double cell = 0.75, originX = -9.5;
  for (int c0 = 0; c0 <= 3; ++c0)
    for (int c1 = c0 - 1; c1 <= c0 + 14; ++c1)
      for (bool negative : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << "cells " << c0 << ".." << c1 << " negative " << negative);
        const double angle = double(rng() % 628) / 100.0;
        const TurnedBump b{originX + c0 * cell + double(rng() % 100) / 10.0,
                           std::cos(angle),
                           std::sin(angle),
                           1.0 + double(rng() % 80) / 10.0,
                           0.5 + double(rng() % 40) / 10.0,
                           negative};
        const double dy = double(int(rng() % 60) - 30) / 10.0;
        std::vector<float> got = startRow(rng, cells), want = got;
        addTurnedBumpRow(got.data(), c0, c1, cell, originX, dy, b);
        for (int c = c0; c <= c1; ++c) {
          const double dx = originX + (c + 0.5) * cell - b.x;
          const double along = dx * b.cos + dy * b.sin;
          const double across = -dx * b.sin + dy * b.cos;
          const double q = 1 - along * along / (b.rx * b.rx) - across * across / (b.ry * b.ry);
          if (q > 0) want[std::size_t(c)] += float(negative ? -q * q : q * q);
        }
        EXPECT_EQ(bitsOf(got), bitsOf(want));
      }
}
