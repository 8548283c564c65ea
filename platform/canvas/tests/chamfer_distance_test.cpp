// The chamfer field: its distances on a small grid as the steps add them up, and eight texels a
// step texel for texel as one at a time over windows on and off the grid's edges.
#include "canvas/chamfer_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace grivvet {
namespace {

TEST(ChamferDistance, StepsAddUpFromTheNearestZero) {
  // One zero in the middle of a 7 x 5 grid, the window all of it.
  const GridWindow w{7, 5, 0, 6, 0, 4};
  std::vector<float> d(35, 10000.f);
  d[2 * 7 + 3] = 0;
  chamferWindow(d.data(), w);
  auto at = [&](int x, int y) { return d[std::size_t(y * 7 + x)]; };
  EXPECT_EQ(at(3, 2), 0.f);
  EXPECT_EQ(at(4, 2), 1.f);
  EXPECT_EQ(at(0, 2), 3.f);
  EXPECT_EQ(at(3, 0), 2.f);
  EXPECT_EQ(at(4, 3), 1.414f);
  EXPECT_EQ(at(5, 4), 1.414f + 1.414f);
  EXPECT_EQ(at(5, 3), 1.414f + 1.f);
  EXPECT_EQ(at(0, 0), 1.414f + 1.414f + 1.f);
  // A second zero nearer a corner takes it over.
  d.assign(35, 10000.f);
  d[2 * 7 + 3] = 0;
  d[4 * 7 + 6] = 0;
  chamferWindow(d.data(), w);
  EXPECT_EQ(at(5, 4), 1.f);
  EXPECT_EQ(at(6, 2), 2.f);
}

TEST(ChamferDistance, ReadsBesideTheWindowAndWritesOnlyInIt) {
  // The zero at (1, 0) lies beside the window (columns 2..3, rows 1..4).
  const GridWindow w{6, 6, 2, 3, 1, 4};
  std::vector<float> d(36, 10000.f);
  d[1] = 0;
  chamferWindow(d.data(), w);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x <= 3 && y >= 1 && y <= 4;
      if (!inside && !(x == 1 && y == 0)) {
        EXPECT_EQ(d[std::size_t(y * 6 + x)], 10000.f) << x << "," << y;
      }
    }
  EXPECT_EQ(d[1 * 6 + 2], 1.414f);
  EXPECT_EQ(d[2 * 6 + 2], 1.414f + 1.f);
  EXPECT_EQ(d[1 * 6 + 3], 1.414f + 1.f);
}

// A grid before its field: 0 on the texels measured from (lone texels and blocks, some on the
// grid's edges), 10000 elsewhere, and a few texels already lowered to odd values.
std::vector<float> unreachedGrid(int W, int H, double density, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<float> d(std::size_t(W) * std::size_t(H), 10000.f);
  for (int k = 0; k < 3; ++k) {
    const int bx = int(u(rng) * W), by = int(u(rng) * H), bw = 1 + int(u(rng) * W / 3);
    const int bh = 1 + int(u(rng) * H / 3);
    for (int y = by; y < std::min(H, by + bh); ++y)
      for (int x = bx; x < std::min(W, bx + bw); ++x) d[std::size_t(y * W + x)] = 0;
  }
  for (float& v : d)
    if (u(rng) < density) v = u(rng) < 0.8 ? 0.f : float(37 * u(rng));
  return d;
}

TEST(ChamferDistance, EightTexelsAStepMatchOneAtATime) {
  struct Case {
    const char* name;
    GridWindow window;
    double density;
  };
  // Windows on and off every edge of the grid, widths leaving every count of texels past the
  // last eight within a block of sixteen, and wider than several blocks.
  const Case cases[] = {
      {"one texel", {1, 1, 0, 0, 0, 0}, 0},
      {"one column", {1, 30, 0, 0, 0, 29}, 0.05},
      {"two columns", {2, 30, 0, 1, 0, 29}, 0.05},
      {"one row", {40, 1, 0, 39, 0, 0}, 0.05},
      {"seven columns inside", {20, 20, 5, 11, 3, 16}, 0.05},
      {"nine columns on the left edge", {20, 20, 0, 8, 0, 19}, 0.05},
      {"fifteen columns on the right edge", {20, 20, 5, 19, 2, 19}, 0.02},
      {"seventeen columns", {40, 33, 11, 27, 1, 31}, 0.02},
      {"the whole grid", {77, 61, 0, 76, 0, 60}, 0.01},
      {"a window inside a wide grid", {150, 90, 23, 130, 9, 80}, 0.003},
      {"no body", {48, 40, 0, 47, 0, 39}, 0},
      {"a body-sized grid", {288, 329, 20, 270, 12, 320}, 0.001},
  };
  for (const Case& c : cases)
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      const GridWindow& w = c.window;
      const std::vector<float> start = unreachedGrid(w.W, w.H, c.density, seed);
      std::vector<float> plain = start, wide = start;
      chamferWindowPlain(plain.data(), w);
      chamferWindow(wide.data(), w);
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      for (int y = 0; y < w.H; ++y)
        for (int x = 0; x < w.W; ++x) {
          const std::size_t i = std::size_t(y * w.W + x);
          ASSERT_EQ(std::bit_cast<std::uint32_t>(wide[i]), std::bit_cast<std::uint32_t>(plain[i]))
              << x << "," << y;
          // Beside the window nothing is written.
          if (x < w.x0 || x > w.x1 || y < w.y0 || y > w.y1) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(wide[i]), std::bit_cast<std::uint32_t>(start[i]))
                << x << "," << y;
          }
        }
    }
}

}  // namespace
}  // namespace grivvet
