// Ramp codes: every route codes each cell as its band, its distance's level and the edge say, for
// ramps with an edge of several widths, with none and all edge, over rows ending inside, at and
// past a sixteen-cell block.
#include "canvas/ramp_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace grivvet {
namespace ramp_codes_test {

// A depth-shaded ramp: the edge within `edge` cells (distances in thirds), then a level a cell.
std::array<int, 256> rampOf(double edge, int firstLevel) {
  std::array<int, 256> levels{};
  for (int d = 0; d < 256; ++d) {
    const double D = d / 3.0;
    levels[std::size_t(d)] = D <= edge ? -1 : int(std::ceil(D - edge)) + firstLevel;
  }
  return levels;
}

TEST(RampCodes, CodeEachCellAsItsBandAndDepthSay) {
  struct Ramp {
    const char* name;
    std::array<int, 256> levels;
  };
  std::array<int, 256> flat{}, edgeOnly{};
  flat.fill(3);
  edgeOnly.fill(-1);
  std::array<int, 256> steep{};
  for (int d = 0; d < 256; ++d) steep[std::size_t(d)] = d < 2 ? -1 : std::min(d - 2, 20);
  const Ramp ramps[] = {{"a one-cell edge", rampOf(1.0, 2)},
                        {"a wide edge", rampOf(12.5, 2)},
                        {"no edge", rampOf(-1.0, 0)},
                        {"one level throughout", flat},
                        {"all edge", edgeOnly},
                        {"levels past the bands", steep}};
  std::mt19937 rng(3);
  for (const Ramp& ramp : ramps)
    for (int length : {1, 7, 15, 16, 17, 40})
      for (bool wide : {true, false}) {
        const int lo = int(rng() % 5), hi = lo + length - 1;
        std::vector<std::uint8_t> bands(std::size_t(hi) + 1), dists(bands.size());
        for (std::size_t k = 0; k < bands.size(); ++k) {
          bands[k] = std::uint8_t(rng() % 4 == 0 ? 0 : 1 + rng() % 9);
          // Deep cells as often as shallow ones.
          dists[k] = std::uint8_t(bands[k] == 0 ? 0 : rng() % 2 ? rng() % 12 : rng() % 256);
        }
        std::vector<std::uint8_t> want(bands.size() + 1, 0x55), got = want;
        for (int k = lo; k <= hi; ++k) {
          const int b = bands[std::size_t(k)], level = ramp.levels[dists[std::size_t(k)]];
          want[std::size_t(k)] = b == 0      ? 0xFF
                                 : level < 0 ? 9
                                             : std::uint8_t(std::min(b - 1, level));
        }
        const RampCodes codes(ramp.levels, 9);
        detail::setRampCodesWide(wide);
        codes.codeRow(bands.data(), dists.data(), got.data(), lo, hi);
        detail::setRampCodesWide(true);
        SCOPED_TRACE(::testing::Message() << ramp.name << ", cells " << lo << ".." << hi
                                          << (wide ? ", wide" : ", plain"));
        // Cells outside lo..hi keep what they held.
        EXPECT_EQ(got, want);
      }
}

}  // namespace ramp_codes_test
}  // namespace grivvet
