// A distance field's texels within reach, eight columns a step, texel for texel as the walk down
// each column: over windows that reach the grid's edges or lie partly above it, widths that leave
// every count of columns past the last eight, and distances on the thresholds' exact values; and
// on a small fixture, which texels count and what their runs and base rows are.
#include "canvas/reach_texels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace grivvet {
namespace {

TEST(ReachTexels, TexelsWithinReachAndShortOfTheTallestBeyondTheHalo) {
  // One column of seven rows, flagged at row 4 (top down), the window rows 0..5: row 6 is below it.
  const float d[7] = {2, 6, 9, 0, 6, 3, 1};
  const std::uint8_t flags[7] = {0, 0, 0, 0, 1, 0, 0};
  // Reach 8, halo 5, tallest 2: row 2 beyond reach, row 3 on the shape, row 1 (run 3) beyond the
  // halo and too far above its flag, row 4 (run 0) beyond the halo but on its flag.
  for (auto find : {findReachTexels, findReachTexelsPlain}) {
    std::vector<ReachTexel> texels;
    std::vector<std::uint32_t> columns;
    find(d, flags, {1, 0, 0, 0, 5, 8, 5, 2}, texels, columns);
    EXPECT_EQ(columns, (std::vector<std::uint32_t>{0, 3}));
    ASSERT_EQ(texels.size(), 3u);
    const int expected[3][3] = {{5, 10001, 5}, {4, 0, 4}, {0, 4, 4}};  // y, run, base row
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(texels[std::size_t(k)].y, expected[k][0]);
      EXPECT_EQ(texels[std::size_t(k)].run, expected[k][1]);
      EXPECT_EQ(texels[std::size_t(k)].baseRow, expected[k][2]);
      EXPECT_EQ(texels[std::size_t(k)].distance, d[expected[k][0]]);
    }
  }
}

struct ReachField {
  int W = 0, H = 0;
  std::vector<float> distance;
  std::vector<std::uint8_t> flags;
};

// Distances drawn mostly from the values the tests turn on (0, either side of 5 and of the
// reach, the unreached 10000) and otherwise anywhere below 80; flags at the given density.
ReachField randomReachField(int W, int H, double reach, double flagDensity, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  const float r = float(reach);
  const float edges[] = {0.f,
                         1.f,
                         1.414f,
                         std::nextafter(5.f, 0.f),
                         5.f,
                         std::nextafter(5.f, 10.f),
                         std::nextafter(r, 0.f),
                         r,
                         std::nextafter(r, 1e6f),
                         10000.f};
  ReachField f{W, H, std::vector<float>(std::size_t(W * H)),
               std::vector<std::uint8_t>(std::size_t(W * H))};
  for (std::size_t i = 0; i < f.distance.size(); ++i) {
    f.distance[i] = u(rng) < 0.5 ? edges[std::size_t(u(rng) * 10) % 10] : float(80 * u(rng));
    f.flags[i] = u(rng) < flagDensity ? std::uint8_t(1 + (i % 3)) : 0;
  }
  return f;
}

TEST(ReachTexels, EightColumnsAStepMatchTheWalkDownEachColumn) {
  struct Case {
    const char* name;
    int W, H;
    ReachWindow window;
    double flagDensity;
  };
  // Widths 1 to 21 put every count of columns past the last eight in play.
  const Case cases[] = {
      {"one column", 12, 20, {12, 3, 3, 0, 19, 6.5, 5, 2}, 0.1},
      {"seven columns", 12, 20, {12, 0, 6, 0, 19, 6.5, 5, 2}, 0.1},
      {"eight columns at the right edge", 12, 20, {12, 4, 11, 2, 17, 6.5, 5, 3.5}, 0.1},
      {"nine columns", 40, 30, {40, 5, 13, 0, 29, 10.1, 5, 4}, 0.05},
      {"whole grid, window above its top", 37, 41, {37, 0, 36, -4, 40, 60, 5, 55}, 0.02},
      {"sixteen columns", 40, 30, {40, 10, 25, 3, 26, 7.3, 5, 1}, 0.3},
      {"twenty-one columns", 40, 30, {40, 19, 39, 0, 29, 27.09375, 5, 21.09375}, 0.01},
      {"one row", 40, 30, {40, 0, 39, 12, 12, 9, 5, 3}, 0.2},
      {"no rows", 40, 30, {40, 0, 39, 12, 11, 9, 5, 3}, 0.2},
      {"no columns", 40, 30, {40, 20, 19, 0, 29, 9, 5, 3}, 0.2},
      {"no flags", 24, 60, {24, 0, 23, 0, 59, 12, 5, 2.5}, 0},
      {"every texel flagged", 24, 60, {24, 0, 23, 0, 59, 12, 5, 2.5}, 1},
      {"a body-sized grid", 288, 329, {288, 0, 287, 0, 328, 60, 5, 55}, 0.1},
  };
  for (const Case& c : cases)
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      const ReachField f = randomReachField(c.W, c.H, c.window.reach, c.flagDensity, seed);
      // Appended after what the lists already hold.
      std::vector<ReachTexel> plainTexels(3, ReachTexel{7, 7, 7, 7}), texels = plainTexels;
      std::vector<std::uint32_t> plainColumns{9}, columns = plainColumns;
      findReachTexelsPlain(f.distance.data(), f.flags.data(), c.window, plainTexels, plainColumns);
      findReachTexels(f.distance.data(), f.flags.data(), c.window, texels, columns);
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      ASSERT_EQ(columns, plainColumns);
      ASSERT_EQ(texels.size(), plainTexels.size());
      for (std::size_t k = 0; k < texels.size(); ++k) {
        const ReachTexel& a = texels[k];
        const ReachTexel& b = plainTexels[k];
        ASSERT_EQ(a.y, b.y) << k;
        ASSERT_EQ(a.run, b.run) << k;
        ASSERT_EQ(a.baseRow, b.baseRow) << k;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a.distance),
                  std::bit_cast<std::uint32_t>(b.distance))
            << k;
      }
      // The walk takes some texels and leaves others, or the case shows nothing.
      if (c.window.x1 >= c.window.x0 && c.window.y1 >= c.window.y0 && c.flagDensity < 1) {
        EXPECT_GT(plainTexels.size(), 3u);
      }
    }
}

}  // namespace
}  // namespace grivvet
