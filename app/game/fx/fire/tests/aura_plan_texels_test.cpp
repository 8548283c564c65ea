// What the aura's plan finds many cells a step matches what the plain walks find, texel for
// texel: the flame texels over windows that reach the grid's edges and the thresholds' exact
// values; and a still build's colours four texels a step match one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "fx/fire/aura_plan_texels.h"

namespace grivvet::game {
namespace {

struct Field {
  int W = 0, H = 0;
  std::vector<float> distance;
  std::vector<std::uint8_t> flags;
};

// Distances drawn mostly from the values the tests turn on (0, either side of 5 and of the
// reach, the unreached 10000) and otherwise anywhere below 80; flags at the given density.
Field randomField(int W, int H, double reach, double flagDensity, std::uint32_t seed) {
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
  Field f{W, H, std::vector<float>(std::size_t(W * H)),
          std::vector<std::uint8_t>(std::size_t(W * H))};
  for (std::size_t i = 0; i < f.distance.size(); ++i) {
    f.distance[i] = u(rng) < 0.5 ? edges[std::size_t(u(rng) * 10) % 10] : float(80 * u(rng));
    f.flags[i] = u(rng) < flagDensity ? std::uint8_t(1 + (i % 3)) : 0;
  }
  return f;
}

TEST(AuraFlameTexels, EightColumnsAStepMatchTheWalkDownEachColumn) {
  struct Case {
    const char* name;
    int W, H;
    AuraFlameWindow window;
    double flagDensity;
  };
  // Widths 1 to 21 put every count of columns past the last eight in play.
  const Case cases[] = {
      {"one column", 12, 20, {12, 3, 3, 0, 19, 6.5, 2}, 0.1},
      {"seven columns", 12, 20, {12, 0, 6, 0, 19, 6.5, 2}, 0.1},
      {"eight columns at the right edge", 12, 20, {12, 4, 11, 2, 17, 6.5, 3.5}, 0.1},
      {"nine columns", 40, 30, {40, 5, 13, 0, 29, 10.1, 4}, 0.05},
      {"whole grid, window above its top", 37, 41, {37, 0, 36, -4, 40, 60, 55}, 0.02},
      {"sixteen columns", 40, 30, {40, 10, 25, 3, 26, 7.3, 1}, 0.3},
      {"twenty-one columns", 40, 30, {40, 19, 39, 0, 29, 27.09375, 21.09375}, 0.01},
      {"one row", 40, 30, {40, 0, 39, 12, 12, 9, 3}, 0.2},
      {"no rows", 40, 30, {40, 0, 39, 12, 11, 9, 3}, 0.2},
      {"no columns", 40, 30, {40, 20, 19, 0, 29, 9, 3}, 0.2},
      {"no flags", 24, 60, {24, 0, 23, 0, 59, 12, 2.5}, 0},
      {"every texel flagged", 24, 60, {24, 0, 23, 0, 59, 12, 2.5}, 1},
      {"a body-sized grid", 288, 329, {288, 0, 287, 0, 328, 60, 55}, 0.1},
  };
  for (const Case& c : cases)
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      const Field f = randomField(c.W, c.H, c.window.reach, c.flagDensity, seed);
      // Appended after what the lists already hold.
      std::vector<AuraFlameTexel> plainTexels(3, AuraFlameTexel{7, 7, 7, 7}), texels = plainTexels;
      std::vector<std::uint32_t> plainColumns{9}, columns = plainColumns;
      findAuraFlameTexelsPlain(f.distance.data(), f.flags.data(), c.window, plainTexels,
                               plainColumns);
      findAuraFlameTexels(f.distance.data(), f.flags.data(), c.window, texels, columns);
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      ASSERT_EQ(columns, plainColumns);
      ASSERT_EQ(texels.size(), plainTexels.size());
      for (std::size_t k = 0; k < texels.size(); ++k) {
        const AuraFlameTexel& a = texels[k];
        const AuraFlameTexel& b = plainTexels[k];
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

// One column's flame texels, bottom up over rows top..0 with gaps, their fields drawn mostly
// from the values the shading turns on: with the noise at 0.5 the heat's factor is 1, and
// distances 3.25, 2 and 0.25 then put the heat on the bands' bounds 0.35, 0.6 and 0.95 exactly.
std::vector<AuraFlameTexel> columnTexels(int count, int top, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  const float distances[] = {
      0.f, 0.25f, 1.f, 2.f, std::nextafter(2.f, 0.f), 3.25f, std::nextafter(3.25f, 5.f),
      5.f, 12.f,  40.f};
  const int runs[] = {0, 1, 3, 9, 40, 10001};
  std::vector<AuraFlameTexel> texels;
  for (int y = top; y >= 0 && int(texels.size()) < count; --y) {
    if (u(rng) < 0.2) continue;
    const float S = u(rng) < 0.6 ? distances[std::size_t(u(rng) * 10) % 10] : float(8 * u(rng));
    const int run = u(rng) < 0.6 ? runs[std::size_t(u(rng) * 6) % 6] : int(60 * u(rng));
    texels.push_back({y, run, y + run, S});
  }
  return texels;
}

TEST(AuraShadeColumn, FourTexelsAStepMatchOneAtATime) {
  struct Case {
    const char* name;
    int count, top;
    double N;
  };
  // Counts 0 to 9 put every tail in play; the top row odd or even, its neighbour above the noise
  // the column holds.
  const Case cases[] = {
      {"no texels", 0, 10, 1},
      {"one texel", 1, 0, 1},
      {"two texels", 2, 3, 1},
      {"three texels", 3, 5, 0.5},
      {"four texels", 4, 7, 1},
      {"five texels", 5, 8, 0.125},
      {"six texels", 6, 9, 1},
      {"seven texels", 7, 12, 2},
      {"eight texels", 8, 8, 1},
      {"nine texels", 9, 15, 1},
      {"a fighter's column", 400, 328, 1},
      {"a small mask's column", 60, 50, 32 / 256.0},
  };
  const std::uint32_t heat[4] = {0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF0A0B0Cu};
  constexpr int W = 5, x = 2;
  int bands[5] = {};
  for (const Case& c : cases)
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      const std::vector<AuraFlameTexel> texels = columnTexels(c.count, c.top, seed);
      std::mt19937 rng(seed + 100);
      std::uniform_real_distribution<double> u(0, 1);
      // Exactly the even rows the column reads.
      std::vector<double> even(std::size_t((c.top + 1) / 2 + 1));
      for (double& v : even) v = u(rng) < 0.4 ? 0.5 : u(rng) < 0.2 ? 0.0 : u(rng);
      std::vector<std::uint32_t> plain(std::size_t((c.top + 1) * W));
      for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = 0x5A000000u + std::uint32_t(i);
      std::vector<std::uint32_t> pixels = plain;
      auraShadeColumnPlain(texels.data(), texels.size(), even.data(), c.N, heat, plain.data() + x,
                           W);
      auraShadeColumn(texels.data(), texels.size(), even.data(), c.N, heat, pixels.data() + x, W);
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      ASSERT_EQ(pixels, plain);
      for (const AuraFlameTexel& t : texels) {
        const std::uint32_t p = plain[std::size_t(t.y * W + x)];
        ++bands[p == heat[0] ? 1 : p == heat[1] ? 2 : p == heat[2] ? 3 : p == heat[3] ? 4 : 0];
      }
    }
  // Texels left as they were and texels in every band, or the cases show too little.
  for (int b = 0; b < 5; ++b) EXPECT_GT(bands[b], 20) << "band " << b;
}

}  // namespace
}  // namespace grivvet::game
