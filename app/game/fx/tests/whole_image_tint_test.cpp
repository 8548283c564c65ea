// The whole-image tint against the painter's own fill, and the painters it leaves to that fill.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

#include "fx/whole_image_tint.h"

namespace grivvet::fx {
namespace {

// Varies colour and alpha from pixel to pixel, so an error in blending or in the order of pixels
// shows up. setPixel stores the value as given in this format, hence the qPremultiply. The width
// of 97 is 12 * 8 + 1.
QImage background(QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  // Odd width: the eight-pixel route leaves a tail.
  QImage image(97, 61, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(
          x, y, qPremultiply(qRgba((x * 53) % 256, (y * 29) % 256, 255, (x * 37 + y * 11) % 256)));
  return image.convertToFormat(format);
}

// The result must equal fillRect bit for bit, with no tolerance, and the alphas include the edge
// values 0, 1 and 255. Even zoomed out the rect covers the image: its right edge is at (485 - 194)
// * 0.43, about 125, and its bottom at about 79, against 97 by 61.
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
        // Each painter lives in its own block, so it has finished before the two images are
        // compared.
        QPainter p(&got);
        p.scale(c.zoom, c.zoom);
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

// A refusal must return false and leave every pixel alone, because the caller then does the fill
// itself and a partial tint would be applied twice.
TEST(WholeImageTint, LeavesOtherPaintersToThePainter) {
  const QColor colour = QColor::fromRgbF(0.08f, 0.04f, 0.14f, 0.42f);
  // Covers the image from every side, so in the cases that use it the refusal comes from the
  // painter's state or the format and not from the rect.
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
    // Cases without a set-up hold an empty std::function, and calling one would throw.
    if (c.setUp) c.setUp(p);
    EXPECT_FALSE(tintWholeImage(p, c.rect, colour));
    p.end();
    EXPECT_EQ(image, before);
  }
}

}  // namespace
}  // namespace grivvet::fx
