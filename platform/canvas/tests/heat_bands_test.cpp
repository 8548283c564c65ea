// Texels coloured by heat in bands: the bands' bounds and the odd rows' noise on a small fixture,
// and four texels a step texel for texel as one at a time, over columns that leave every count of
// texels past the last four and heats on the bounds exactly.
#include "canvas/heat_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace grivvet {
namespace {

// A flame's heat round a shape, as the fire aura shows it.
HeatBands flameBands(double scale) {
  return {5,
          46,
          8,
          scale,
          0.9,
          0.55,
          0.18,
          {0.35, 0.6, 0.95},
          {0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF0A0B0Cu}};
}

TEST(HeatBands, ABandsLowerBoundBelongsToItAndAnOddRowTakesTheMeanNoise) {
  // Far above any flag (run 10001) the heat is the nearness 1 - S / 5 times 0.9 V + 0.55 (1 at
  // noise 0.5); on a flag (run 0) the height's 1 instead. Rows 0..5 of a column 3 wide, at
  // column 1.
  const std::vector<ReachTexel> texels{
      {0, 10001, 0, 2.f},    // 0.6: band 2
      {1, 10001, 1, 3.25f},  // 0.35 at noise (0.5 + 0.5) / 2: band 1
      {2, 10001, 2, 4.5f},   // 0.1: too cool
      {3, 10001, 3, 3.5f},   // 0.3 at noise (0.5 + 0.9) / 2, times 1.18: band 1
      {4, 10001, 4, 4.f},    // 0.2 at noise 0.9, times 1.36: band 0
      {5, 0, 5, 40.f}};      // 1 on its flag: band 3
  const std::vector<double> even{0.5, 0.5, 0.9, 0.5};
  const HeatBands bands = flameBands(1);
  for (auto shade : {shadeHeatColumn, shadeHeatColumnPlain}) {
    std::vector<std::uint32_t> pixels(18, 7);
    shade(texels.data(), texels.size(), even.data(), bands, pixels.data() + 1, 3);
    const std::uint32_t* const c = bands.colours;
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{7, c[2], 7, 7, c[1], 7, 7, 7, 7,  //
                                                  7, c[1], 7, 7, c[0], 7, 7, c[3], 7}));
  }
}

// One column's flame texels, bottom up over rows top..0 with gaps, their fields drawn mostly
// from the values the shading turns on: with the noise at 0.5 the heat's factor is 1, and
// distances 3.25, 2 and 0.25 then put the heat on the bands' bounds 0.35, 0.6 and 0.95 exactly.
std::vector<ReachTexel> heatColumnTexels(int count, int top, std::uint32_t seed) {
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

// A column of `count` texels from row `top` down, on a mask of N x 256 cells a side.
struct HeatColumnCase {
  const char* name;
  int count, top;
  double N;
};

TEST(HeatBands, FourTexelsAStepMatchOneAtATime) {
  // Counts 0 to 9 put every tail in play; the top row odd or even, its neighbour above the noise
  // the column holds.
  const HeatColumnCase cases[] = {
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
  constexpr int W = 5, x = 2;
  int bands[5] = {};
  for (const HeatColumnCase& c : cases)
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      const std::vector<ReachTexel> texels = heatColumnTexels(c.count, c.top, seed);
      std::mt19937 rng(seed + 100);
      std::uniform_real_distribution<double> u(0, 1);
      // Exactly the even rows the column reads.
      std::vector<double> even(std::size_t((c.top + 1) / 2 + 1));
      for (double& v : even) v = u(rng) < 0.4 ? 0.5 : u(rng) < 0.2 ? 0.0 : u(rng);
      std::vector<std::uint32_t> plain(std::size_t((c.top + 1) * W));
      for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = 0x5A000000u + std::uint32_t(i);
      std::vector<std::uint32_t> pixels = plain;
      const HeatBands b = flameBands(c.N);
      shadeHeatColumnPlain(texels.data(), texels.size(), even.data(), b, plain.data() + x, W);
      shadeHeatColumn(texels.data(), texels.size(), even.data(), b, pixels.data() + x, W);
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      ASSERT_EQ(pixels, plain);
      for (const ReachTexel& t : texels) {
        const std::uint32_t p = plain[std::size_t(t.y * W + x)];
        const std::uint32_t* const heat = b.colours;
        ++bands[p == heat[0] ? 1 : p == heat[1] ? 2 : p == heat[2] ? 3 : p == heat[3] ? 4 : 0];
      }
    }
  // Texels left as they were and texels in every band, or the cases show too little.
  for (int b = 0; b < 5; ++b) EXPECT_GT(bands[b], 20) << "band " << b;
}

}  // namespace
}  // namespace grivvet
