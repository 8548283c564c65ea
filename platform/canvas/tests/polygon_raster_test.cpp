// PolygonRaster against Qt's own antialiased fill of the same polygons: shapes inside the area,
// hanging over each of its edges, covering it whole, and pieces narrower than a pixel.

#include "canvas/polygon_raster.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

namespace grivvet {
namespace {

// Coverage as grey: colours[k] is white at coverage k, as Qt's fill of white would give.
std::array<QRgb, 256> greys() {
  std::array<QRgb, 256> out{};
  for (int k = 0; k < 256; ++k) out[std::size_t(k)] = qRgba(k, k, k, k);
  return out;
}

int largestDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      worst = std::max(worst, std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
  return worst;
}

TEST(PolygonRaster, CoverageMatchesQtsFill) {
  struct Case {
    const char* name;
    std::vector<std::vector<QPointF>> polygons;
  };
  const QRect area(10, 20, 60, 40);  // device pixels the raster writes
  const Case cases[] = {
      {"triangle inside", {{{20.3, 25.1}, {60.7, 30.6}, {33.2, 55.9}}}},
      {"square at fractions", {{{15.25, 22.5}, {40.75, 22.5}, {40.75, 50.125}, {15.25, 50.125}}}},
      {"over the left and right edges", {{{-30, 30}, {120, 35.5}, {110, 48}, {-25, 44.2}}}},
      {"over the top and bottom edges", {{{30, -10}, {45.5, -12}, {50, 90}, {28, 95}}}},
      {"covering the whole area", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}},
      {"wholly left of the area", {{{-10, 25}, {5, 25}, {5, 40}, {-10, 40}}}},
      {"a sliver", {{{12, 21}, {68, 57}, {68.3, 57}, {12.3, 21}}}},
      {"rays sharing a centre",
       {{{40, 40}, {90, 30}, {90, 50}}, {{40, 40}, {-10, 50}, {-10, 30}}, {{40, 40}, {45, 90}}}},
  };
  for (const auto& c : cases) {
    QImage ours(area.size(), QImage::Format_ARGB32_Premultiplied);
    ours.fill(0xFF123456);  // every pixel of the area is written
    PolygonRaster raster(area);
    for (const auto& poly : c.polygons) raster.addPolygon(poly.data(), int(poly.size()));
    raster.fill(ours, greys());

    QImage qts(area.size(), QImage::Format_ARGB32_Premultiplied);
    qts.fill(Qt::transparent);
    QPainter p(&qts);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(-area.topLeft());
    QPainterPath path;
    for (const auto& poly : c.polygons)
      path.addPolygon(QPolygonF(QList<QPointF>(poly.begin(), poly.end())));
    p.fillPath(path, Qt::white);
    p.end();
    // Qt keeps edges in 1/256 px cells and truncates each cell's area: two levels at most.
    EXPECT_LE(largestDifference(ours, qts), 2) << c.name;
  }
}

TEST(PolygonRaster, SpansLimitWhatIsWritten) {
  const QRect area(0, 0, 20, 3);
  QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(0xFF123456);
  PolygonRaster raster(area);
  const QPointF square[] = {{-5, -5}, {30, -5}, {30, 30}, {-5, 30}};
  raster.addPolygon(square, 4);
  const std::vector<std::pair<int, int>> spans = {{2, 5}, {0, 0}, {18, 40}};
  raster.fill(image, greys(), &spans);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool written = x >= spans[std::size_t(y)].first && x < spans[std::size_t(y)].second;
      EXPECT_EQ(image.pixel(x, y), written ? 0xFFFFFFFFu : 0xFF123456u) << x << "," << y;
    }
}

}  // namespace
}  // namespace grivvet
