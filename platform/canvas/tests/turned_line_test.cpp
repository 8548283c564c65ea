// The rows of turned rectangles against the pixels Qt's fillRect paints for them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <random>
#include <vector>

#include "canvas/turned_line.h"

namespace grivvet {
namespace {

// Rectangles of every shape under turns and scales alike on both axes: where turnedRectRows()
// takes the fill, its rows are exactly the pixels the painter's aliased fill paints.
TEST(TurnedLine, RowsAreThePixelsQtsFillPaints) {
  std::mt19937 rng(43);
  std::uniform_real_distribution<double> unit(0, 1);
  const QRect clip(0, 0, 72, 64);
  int taken = 0;
  for (int i = 0; i < 400; ++i) {
    const QRectF rect(unit(rng) * 6 - 3, unit(rng) * 6 - 3, 1 + unit(rng) * 30,
                      0.5 + unit(rng) * (i % 3 ? 4 : 20));
    const double scale = 0.5 + unit(rng) * 2;
    const QTransform device = QTransform()
                                  .translate(20 + unit(rng) * 30, 20 + unit(rng) * 25)
                                  .rotate(i % 10 == 0 ? 90 : 1 + unit(rng) * 358)
                                  .scale(scale, scale);
    std::vector<RowRun> rows;
    if (!turnedRectRows(rect, device, clip, rows)) continue;
    ++taken;
    QImage expected(clip.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
      QPainter p(&expected);
      p.setTransform(device);
      p.fillRect(rect, Qt::white);
    }
    QImage actual(clip.size(), QImage::Format_ARGB32_Premultiplied);
    actual.fill(Qt::transparent);
    int lastY = -1;
    for (const RowRun& row : rows) {
      ASSERT_GT(row.y, lastY) << "case " << i;  // top to bottom, a row once
      lastY = row.y;
      for (int x = row.first; x <= row.last; ++x) actual.setPixel(x, row.y, 0xffffffffu);
    }
    ASSERT_EQ(actual, expected) << "case " << i;
  }
  EXPECT_GT(taken, 200);
}

}  // namespace
}  // namespace grivvet
