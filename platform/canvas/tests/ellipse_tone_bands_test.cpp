#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "canvas/ellipse_tone_bands.h"

using namespace grivvet;

namespace {

// The bands as one reads their rule, a cell at a time.
void shadedByRule(std::vector<int>& tones, int c0, int c1, double centre, double halfWidth,
                  double rowTerm, const std::array<ToneBand, 3>& bands) {
  for (int c = c0; c <= c1; ++c) {
    int& tone = tones[std::size_t(c)];
    const double a = (c + 0.5 - centre) / halfWidth;
    const double q = a * a + rowTerm;
    if (tone < 0 || q > bands[2].upTo) continue;
    const ToneBand* band = &bands[2];
    for (const ToneBand& b : bands)
      if (q <= b.upTo) {
        band = &b;
        break;
      }
    tone = std::clamp(tone - band->drop, band->low, band->high);
  }
}

}  // namespace

// Ellipses wide and narrow, centred on a cell or between cells, over spans of every length within a
// row of dry and wet cells: each cell as the rule gives it, four a step or not, and no cell outside
// the span touched.
TEST(EllipseToneBands, ShadesAsTheRuleCellByCell) {
  struct Case {
    const char* name;
    double centre, halfWidth, rowTerm;
  };
  const Case cases[] = {
      {"wide, on the row's middle", 10.5, 9.0, 0.0},
      {"narrow, between cells", 7.0, 2.25, 0.1},
      {"rim only (the row near the top)", 12.0, 8.0, 0.7},
      {"row past the ellipse", 10.0, 8.0, 1.2},
      {"no width: only the centre's cell is no number", 6.5, 0.0, 0.0},
  };
  const std::array<std::array<ToneBand, 3>, 2> bandSets = {{
      {{{0.3, 2, 1, 2}, {0.6, 2, 0, 3}, {1.0, 1, 0, 5}}},
      {{{0.1, 3, 0, 7}, {0.5, -1, 2, 8}, {0.9, 0, 0, 4}}},
  }};
  std::mt19937 rng(5);
  for (const Case& c : cases)
    for (std::size_t set = 0; set < bandSets.size(); ++set)
      for (const bool wide : {true, false})
        for (int c0 = 0; c0 <= 3; ++c0)
          for (int c1 = c0 - 1; c1 <= 20; ++c1) {
            SCOPED_TRACE(testing::Message() << c.name << ", bands " << set << (wide ? ", wide" : "")
                                            << ", cells " << c0 << ".." << c1);
            std::vector<int> tones(24);
            for (int& t : tones) t = int(rng() % 10) - 1;  // -1 (dry) to 8
            std::vector<int> expected = tones;
            shadedByRule(expected, c0, c1, c.centre, c.halfWidth, c.rowTerm, bandSets[set]);
            detail::setToneBandsWide(wide);
            shadeToneBands(tones.data(), c0, c1, c.centre, c.halfWidth, c.rowTerm, bandSets[set]);
            detail::setToneBandsWide(true);
            EXPECT_EQ(tones, expected);
          }
}
