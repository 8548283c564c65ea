#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "canvas/tapered_strip_cells.h"

using namespace grivvet;

// Strips along the axes (whose samples fall on cell edges) and between them, long and too short
// for one group of four steps, tapering to one sample and wide, whole and cut to a rectangle: the
// runs of the steps walked four at a time are those of the plain walk, and those of the cells
// listed one by one (the route that keeps them).
TEST(TaperedStripCells, WideAndPlainWalksAndKeptCellsMakeTheSameRuns) {
  struct Case {
    double length, rootHalfWidth;
  };
  const Case cases[] = {{540, 9}, {80, 2}, {1040, 14}, {340, 2.4}, {4, 1.3}, {240, 40}, {0.9, 5}};
  const std::optional<QRectF> cuts[] = {std::nullopt, QRectF(-200.3, -150.7, 400, 300),
                                        QRectF(30, -500, 90, 1000), QRectF(-90, 20, 180, 12.5)};
  const StripGrid grid{.cell = 2.5, .step = 1.875, .bandStarts = {0.45, 0.8}};
  StripBands cells, wide, plain, kept;
  int drawn = 0;
  for (double angle : {0.0, 0.9, M_PI / 2, 2.2, M_PI, 3.4, 3 * M_PI / 2, 5.6})
    for (const Case& c : cases)
      for (const auto& cut : cuts)
        for (double growth : {0.4, 1.0}) {
          SCOPED_TRACE(testing::Message()
                       << "angle " << angle << ", length " << c.length << ", half width "
                       << c.rootHalfWidth << ", growth " << growth << (cut ? ", cut" : ""));
          const TaperedStrip strip{angle, c.length * growth, c.rootHalfWidth, 60};
          detail::setStripStepsWide(true);
          rasteriseTaperedStrip(strip, grid, cells, wide, false, cut);
          detail::setStripStepsWide(false);
          rasteriseTaperedStrip(strip, grid, cells, plain, false, cut);
          detail::setStripStepsWide(true);
          EXPECT_TRUE(rasteriseTaperedStrip(strip, grid, cells, kept, true, cut));
          ASSERT_EQ(wide, plain);
          ASSERT_EQ(kept, plain);
          drawn += wide[2].empty() ? 0 : 1;
        }
  EXPECT_GT(drawn, 100);
}
