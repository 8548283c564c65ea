// A still aura build's colours four texels a step match one at a time.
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

// One column's flame texels, bottom up over rows top..0 with gaps, their fields drawn mostly
// from the values the shading turns on: with the noise at 0.5 the heat's factor is 1, and
// distances 3.25, 2 and 0.25 then put the heat on the bands' bounds 0.35, 0.6 and 0.95 exactly.
std::vector<ReachTexel> columnTexels(int count, int top, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  const float distances[] = {
      0.f, 0.25f, 1.f, 2.f, std::nextafter(2.f, 0.f), 3.25f, std::nextafter(3.25f, 5.f),
      5.f, 12.f,  40.f};
  const int runs[] = {0, 1, 3, 9, 40, 10001};
  std::vector<ReachTexel> texels;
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
      const std::vector<ReachTexel> texels = columnTexels(c.count, c.top, seed);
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
      for (const ReachTexel& t : texels) {
        const std::uint32_t p = plain[std::size_t(t.y * W + x)];
        ++bands[p == heat[0] ? 1 : p == heat[1] ? 2 : p == heat[2] ? 3 : p == heat[3] ? 4 : 0];
      }
    }
  // Texels left as they were and texels in every band, or the cases show too little.
  for (int b = 0; b < 5; ++b) EXPECT_GT(bands[b], 20) << "band " << b;
}

}  // namespace
}  // namespace grivvet::game
