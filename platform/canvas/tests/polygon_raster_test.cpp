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

// Rows cut to spans (a slanted half's, either side) show, byte for byte, what the whole rows show
// in those columns, whatever lies beside them: turned squares at fractions of a pixel, some
// across the spans' ends, some left of the area, some past its right.
TEST(PolygonRaster, SpansShowWhatWholeRowsShow) {
  const QRect area(-7, 3, 150, 90);
  std::vector<std::vector<QPointF>> squares;
  for (int i = -2; i < 8; ++i)
    for (int j = -2; j < 10; ++j) {
      const QPointF c(area.left() + 19.37 * j + 3.1 * i, area.top() + 13.71 * i + 0.53 * j);
      const double r = 6.4 + 0.37 * ((i * 7 + j) % 5);
      squares.push_back(
          {c + QPointF(0, -r), c + QPointF(r, 0), c + QPointF(0, r), c + QPointF(-r, 0)});
    }
  auto filled = [&](const std::vector<std::pair<int, int>>* spans) {
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF123456);
    PolygonRaster raster(area);
    for (const auto& sq : squares) raster.addPolygon(sq.data(), int(sq.size()));
    raster.fill(image, greys(), spans);
    return image;
  };
  const QImage whole = filled(nullptr);
  struct Cut {
    const char* name;
    std::pair<int, int> (*span)(int row, int width);
  };
  const Cut cuts[] = {
      {"left half",
       [](int r, int w) {
         return std::pair{0, w * 6 / 10 - r / 3};
       }},
      {"right half",
       [](int r, int w) {
         return std::pair{w * 4 / 10 - r / 3, w};
       }},
      {"a middle run, empty rows, runs past both ends",
       [](int r, int w) {
         return r % 7 == 3 ? std::pair{0, 0}
                           : std::pair{r % 5 == 0 ? -4 : 11 + r % 13,
                                       r % 4 == 0 ? w + 9 : w - 17 - r % 11};
       }},
  };
  for (const Cut& cut : cuts) {
    std::vector<std::pair<int, int>> spans;
    for (int r = 0; r < area.height(); ++r) spans.push_back(cut.span(r, area.width()));
    const QImage cutRows = filled(&spans);
    for (int y = 0; y < area.height(); ++y)
      for (int x = 0; x < area.width(); ++x) {
        const auto [first, end] = spans[std::size_t(y)];
        const QRgb expected = x >= first && x < end ? whole.pixel(x, y) : 0xFF123456u;
        ASSERT_EQ(cutRows.pixel(x, y), expected) << cut.name << " at " << x << "," << y;
      }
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
