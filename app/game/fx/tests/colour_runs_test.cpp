#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <optional>

#include "canvas/scaled_blit.h"
#include "fx/colour_runs.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

// Clear texels crossed by runs of flat colours, opaque and translucent, some touching, and a
// few odd texels (the soft edge a cut leaves).
QImage texels() {
  QImage image(53, 31, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.fillRect(QRect(3, 0, 9, 31), QColor(255, 241, 176));
  p.fillRect(QRect(12, 4, 6, 20), QColor(214, 47, 30, 140));
  p.fillRect(QRect(30, 10, 23, 2), QColor(80, 192, 176));
  p.fillRect(QRect(40, 0, 1, 31), QColor(48, 144, 128, 140));
  p.end();
  for (int y = 0; y < 31; y += 4) image.setPixel(20 + y % 7, y, qRgba(30 + y, 20, 10, 60 + 5 * y));
  return image;
}

QImage ground(QSize size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      out.setPixel(x, y, qRgba(x % 200, (3 * y) % 250, (x * y) % 255, 255));
  return out;
}

}  // namespace

// Drawn run by run, the image must leave exactly the pixels of its plain stretched blit, at any
// magnification, offset and opacity the blit takes.
TEST(ColourRuns, DrawMatchesTheStretchedBlit) {
  const QImage image = texels();
  ColourRuns runs;
  runs.cut(image);
  ASSERT_FALSE(runs.empty());
  struct Case {
    QRectF target;
    double opacity;
  };
  const Case cases[] = {
      {{0, 0, 160, 93}, 1.0},      {{0, 0, 160, 93}, 0.35},    {{0, 0, 132.5, 77.5}, 0.7},
      {{-7.3, 4.6, 159, 90}, 1.0}, {{10, 3, 90.1, 53.2}, 0.2}, {{0, 0, 53 * 3, 31 * 3}, 0.999},
  };
  for (const Case& c : cases) {
    QImage viaRuns = ground(QSize(160, 100)), viaBlit = viaRuns;
    {
      QPainter p(&viaRuns);
      p.setOpacity(c.opacity);
      EXPECT_TRUE(runs.draw(p, c.target, image));
    }
    {
      QPainter p(&viaBlit);
      p.setOpacity(c.opacity);
      ASSERT_TRUE(blitImageScaledNearest(p, c.target, image));
    }
    EXPECT_EQ(viaRuns, viaBlit) << c.target.x() << "," << c.target.y() << " " << c.target.width()
                                << "x" << c.target.height() << " opacity " << c.opacity;
  }
}

// Where the blit would not draw, neither do the runs; runs cut from another image never draw.
TEST(ColourRuns, LeavesToThePainterWhatTheBlitCannotDraw) {
  const QImage image = texels();
  ColourRuns runs;
  runs.cut(image);
  const QImage bare = ground(QSize(160, 100));
  QImage out = bare;
  QPainter p(&out);
  p.setClipRect(QRect(10, 10, 50, 50));
  EXPECT_FALSE(runs.draw(p, QRectF(0, 0, 160, 93), image));
  p.setClipping(false);
  p.setOpacity(0.5 / 256);
  EXPECT_FALSE(runs.draw(p, QRectF(0, 0, 160, 93), image));
  p.setOpacity(1);
  EXPECT_FALSE(runs.draw(p, QRectF(0, 0, 160, 93), image.copy(0, 0, 40, 31)));
  ColourRuns none;
  none.cut(image.convertToFormat(QImage::Format_ARGB32));
  EXPECT_FALSE(none.draw(p, QRectF(0, 0, 160, 93), image));
  p.end();
  EXPECT_EQ(out, bare);
}

// An image that differs from another only in some rows is cut from those rows and the other's
// runs: it draws as if cut whole. Runs of an image of another size are not reused.
TEST(ColourRuns, PartialCutDrawsAsTheWholeCut) {
  const QImage before = texels();
  QImage after = before;
  {
    QPainter p(&after);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(QRect(0, 12, 53, 5), Qt::transparent);  // a fighter's hole through every run
  }
  ColourRuns same;
  same.cut(before);
  struct Case {
    const ColourRuns* same;
    int top, bottom;
  };
  ColourRuns other;
  other.cut(before.copy(0, 0, 53, 20));
  for (const Case& c : {Case{&same, 12, 17}, Case{&same, 10, 20}, Case{&other, 12, 17}}) {
    ColourRuns partial;
    partial.cut(after, *c.same, c.top, c.bottom);
    QImage viaPartial = ground(QSize(160, 100)), viaWhole = viaPartial;
    {
      QPainter p(&viaPartial);
      EXPECT_TRUE(partial.draw(p, QRectF(0, 0, 160, 93), after));
    }
    {
      QPainter p(&viaWhole);
      ASSERT_TRUE(blitImageScaledNearest(p, QRectF(0, 0, 160, 93), after));
    }
    EXPECT_EQ(viaPartial, viaWhole) << "rows " << c.top << " to " << c.bottom;
  }
}
