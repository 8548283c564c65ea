// The whole-image tint against the painter's own fill, and the painters it leaves to that fill.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstring>
#include <functional>

#include "canvas/whole_image_tint.h"

namespace grivvet {
namespace whole_image_tint_test {

// Each call builds the same pattern, so separate calls serve as the image under test, the
// reference and the untouched original. Alpha comes from (x * 37 + y * 11) % 256, so clear,
// translucent and opaque pixels all meet the tint.
QImage background(QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  // Odd width: the eight-pixel route leaves a tail.
  QImage image(97, 61, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(
          x, y, qPremultiply(qRgba((x * 53) % 256, (y * 29) % 256, 255, (x * 37 + y * 11) % 256)));
  return image.convertToFormat(format);
}

// One copy goes through tintWholeImage() and the other through fillRect() under the same scale,
// and the two must be equal pixel for pixel. The rects are in the painter's coordinates and still
// cover the image once scaled: at 0.43 the right edge is (485 - 194) * 0.43, about 125, past the
// 97 columns.
TEST(WholeImageTint, PaintsWhatThePaintersFillPaints) {
  struct Case {
    const char* name;
    double zoom;
    QRectF rect;
  };
  const Case cases[] = {
      {"the image's own rect", 1, QRectF(0, 0, 97, 61)},
      {"a larger rect", 1, QRectF(-194, -122, 485, 305)},
      {"zoomed in", 1.37, QRectF(-194, -122, 485, 305)},
      {"zoomed out", 0.43, QRectF(-194, -122, 485, 305)},
  };
  for (const Case& c : cases)
    for (const QColor& colour :
         {QColor(0x15, 0x0A, 0x24, 0), QColor(0x15, 0x0A, 0x24, 1),
          QColor::fromRgbF(0.08f, 0.04f, 0.14f, 0.42f),
          QColor::fromRgbF(0.9f, 0.31f, 0.77f, 0.731f), QColor(0x0E, 0x2A, 0x12, 255)}) {
      SCOPED_TRACE(QStringLiteral("%1, %2")
                       .arg(QLatin1String(c.name), colour.name(QColor::HexArgb))
                       .toStdString());
      QImage got = background(), want = background();
      {
        QPainter p(&got);
        p.scale(c.zoom, c.zoom);
        // True means the tint took the fill. On false it would have to leave the pixels alone, as
        // the last test checks.
        EXPECT_TRUE(tintWholeImage(p, c.rect, colour));
      }
      {
        QPainter p(&want);
        p.scale(c.zoom, c.zoom);
        p.fillRect(c.rect, colour);
      }
      EXPECT_EQ(got, want);
    }
}

// Scaled-up art repeats its rows: runs of equal rows, broken at a row's first, middle or last
// pixel, running into the last row, and starting just below rows covered later that hold the
// same pixels.
TEST(WholeImageTint, PaintsRepeatedRowsAsThePaintersFillDoes) {
  QImage rows = background();
  // Row y takes row y / 4 * 4, so rows 4 to 7 all hold row 4; row 60 is a group of its own.
  for (int y = 0; y < rows.height(); ++y)
    std::memcpy(rows.scanLine(y), background().constScanLine(y / 4 * 4), 97 * 4);
  // This clears (0, 9), (48, 13) and (96, 17), each in the second row of its group of four, so the
  // row differs from both its neighbours.
  for (const int x : {0, 48, 96}) rows.setPixel(x, 9 + x / 48 * 4, qRgba(0, 0, 0, 0));
  // Row 13 is already broken, so with this pixel no two neighbouring rows among 12 to 15 are
  // equal.
  rows.setPixel(60, 14, qPremultiply(qRgba(200, 10, 40, 128)));
  struct Case {
    const char* name;
    int first, last;  // rows not covered later
  };
  // Starting at 6 splits the group 4 to 7: rows 4 and 5 hold the same pixels as row 6 but must
  // stay unpainted. Ending at 43 splits the group 40 to 43 in the same way.
  const Case cases[] = {{"every row", 0, 61}, {"below a covered run", 6, 61}, {"above one", 0, 43}};
  for (const Case& c : cases)
    for (const QColor& colour :
         {QColor(0x0E, 0x2A, 0x12, 0), QColor::fromRgbF(0.055f, 0.165f, 0.07f, 0.35f),
          QColor(0x0E, 0x2A, 0x12, 255)}) {
      SCOPED_TRACE(QStringLiteral("%1, %2")
                       .arg(QLatin1String(c.name), colour.name(QColor::HexArgb))
                       .toStdString());
      QImage got = rows, want = rows;
      {
        // The scope has to be alive while the tint runs, and it names the image that the painter
        // draws on.
        LaterCoverScope scope(&got, c.first, c.last);
        QPainter p(&got);
        EXPECT_TRUE(tintWholeImage(p, QRectF(0, 0, 97, 61), colour));
      }
      {
        QPainter p(&want);
        // The height is last - first, so `last` is the first row not painted.
        p.fillRect(QRectF(0, c.first, 97, c.last - c.first), colour);
      }
      EXPECT_EQ(got, want);
    }
}

// Rows covered later in the frame keep what they hold, on that frame only and while the scope
// lasts; the rest are the painter's fill.
TEST(WholeImageTint, LeavesRowsCoveredLaterOnTheirFrame) {
  const QColor colour = QColor::fromRgbF(0.9f, 0.31f, 0.77f, 0.731f);
  const QRectF whole(0, 0, 97, 61);
  QImage filled = background();
  {
    QPainter p(&filled);
    p.fillRect(whole, colour);
  }
  enum class Then { paint, endScope, endInnerScope };
  struct Case {
    const char* name;
    bool sameFrame;
    int first, last;
    Then then;
    // For rows 7 to 50 of 61, 7 are kept at the top and 61 - 50 = 11 at the bottom. A range that
    // ends before it starts, 40 to 20, keeps all 61.
    int keptTop, keptBottom;  // rows left as they were at either end
  };
  const Case cases[] = {
      {"both bands", true, 7, 50, Then::paint, 7, 11},
      {"a top band", true, 12, 61, Then::paint, 12, 0},
      {"past the image", true, -4, 90, Then::paint, 0, 0},
      {"every row covered", true, 40, 20, Then::paint, 61, 0},
      {"another image", false, 7, 50, Then::paint, 0, 0},
      {"ended", true, 7, 50, Then::endScope, 0, 0},
      {"a nested scope ended", true, 7, 50, Then::endInnerScope, 7, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage got = background(), other = background();
    {
      LaterCoverScope scope(c.sameFrame ? &got : &other, c.first, c.last);
      if (c.then == Then::endScope) scope.end();
      // The inner scope opens and ends within this statement, after which the outer range of 7 to
      // 50 must hold again, not 20 to 30 or the whole image.
      if (c.then == Then::endInnerScope) LaterCoverScope(&got, 20, 30).end();
      QPainter p(&got);
      EXPECT_TRUE(tintWholeImage(p, whole, colour));
    }
    const QImage before = background();
    for (int y = 0; y < got.height(); ++y) {
      const bool kept = y < c.keptTop || y >= got.height() - c.keptBottom;
      const QImage& want = kept ? before : filled;
      EXPECT_EQ(std::memcmp(got.constScanLine(y), want.constScanLine(y), 97 * 4), 0) << "row " << y;
    }
  }
  // Outside every scope, every row is painted.
  QImage after = background();
  {
    QPainter p(&after);
    EXPECT_TRUE(tintWholeImage(p, whole, colour));
  }
  EXPECT_EQ(after, filled);
}

// Each case breaks one condition for taking the fill. The tint must then return false and leave
// every pixel unchanged, so that a caller can still fill through the painter without tinting
// twice.
TEST(WholeImageTint, LeavesOtherPaintersToThePainter) {
  const QColor colour = QColor::fromRgbF(0.08f, 0.04f, 0.14f, 0.42f);
  const QRectF whole(-10, -10, 200, 100);
  struct Case {
    const char* name;
    QImage::Format format;
    QRectF rect;
    std::function<void(QPainter&)> setUp;
  };
  const Case cases[] = {
      {"short of the image", QImage::Format_ARGB32_Premultiplied, QRectF(10.5, 5.25, 40, 30), {}},
      {"clipped", QImage::Format_ARGB32_Premultiplied, whole,
       [](QPainter& p) { p.setClipRect(QRectF(5, 5, 30, 30)); }},
      {"translucent painter", QImage::Format_ARGB32_Premultiplied, whole,
       [](QPainter& p) { p.setOpacity(0.5); }},
      {"another composition", QImage::Format_ARGB32_Premultiplied, whole,
       [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }},
      {"turned", QImage::Format_ARGB32_Premultiplied, whole, [](QPainter& p) { p.rotate(3); }},
      {"not premultiplied", QImage::Format_RGB32, whole, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image = background(c.format);
    const QImage before = image.copy();
    QPainter p(&image);
    // Cases without a set-up hold an empty std::function, which would throw if called.
    if (c.setUp) c.setUp(p);
    EXPECT_FALSE(tintWholeImage(p, c.rect, colour));
    // Painting is ended before the image is compared, while the painter is still in scope.
    p.end();
    EXPECT_EQ(image, before);
  }
}

}  // namespace whole_image_tint_test
}  // namespace grivvet
