// The direct source-in fill against the painter's own, and the painters it leaves to the painter.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <utility>

#include "canvas/source_in_fill.h"

namespace grivvet {
namespace {

// Every alpha, partly drawn pixels among clear ones.
QImage ground() {
  QImage image(53, 37, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int a = (x * 37 + y * 11) % 3 == 0 ? 0 : (x * 41 + y * 7) % 256;
      image.setPixel(x, y, qPremultiply(qRgba((x * 53) % 256, (y * 29) % 256, 200, a)));
    }
  return image;
}

TEST(SourceInFill, FillsWhatThePaintersSourceInFillFills) {
  // Level ones, and turned ones about the image's middle as a tilted callout is (past a quarter
  // turn, nearly level, and stretched along one axis among them).
  const QTransform scenes[] = {QTransform(),
                               QTransform::fromTranslate(3.5, -2.25),
                               QTransform::fromTranslate(-4.3, 6.7).scale(1.37, 1.37),
                               QTransform::fromTranslate(10.5, 0.5).scale(0.43, 0.61),
                               QTransform::fromTranslate(26.3, 17.8).rotate(-8).scale(0.47, 0.47),
                               QTransform::fromTranslate(25.5, 18.5).rotate(24),
                               QTransform::fromTranslate(27.1, 16.4).rotate(37.5).scale(1.37, 1.37),
                               QTransform::fromTranslate(24.9, 19.2).rotate(100).scale(0.8, 0.8),
                               QTransform::fromTranslate(26.6, 18.1).rotate(-179.3),
                               QTransform::fromTranslate(26.2, 18.3).rotate(0.3),
                               QTransform::fromTranslate(25.8, 17.6).rotate(20).scale(1, 1.6)};
  // Edges on and between pixels, a rect past the image's edges and an empty one; thin bands and
  // small ones about the turns' centre.
  const QRectF rects[] = {
      QRectF(2, 3, 10, 6),          QRectF(7.5, 4.49, 13.01, 0.6), QRectF(-20, -9, 200, 120),
      QRectF(30.3, 11.7, 5.2, 9.9), QRectF(12, 12, 0, 4),          QRectF(-6.3, -2.2, 5.1, 1.7),
      QRectF(0.4, 1.1, 7.9, 3.3),   QRectF(-12.5, 4.7, 9.2, 2.6),  QRectF(-3.1, -9.4, 2.2, 14.6)};
  const QColor colours[] = {QColor(0xFF20C040), QColor::fromRgbF(0.9f, 0.31f, 0.77f, 0.731f),
                            QColor(12, 200, 90, 0)};
  for (const QTransform& t : scenes)
    for (const QColor& colour : colours) {
      QImage got = ground(), want = ground();
      {
        QPainter p(&got);
        p.setTransform(t);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        SourceInFill fill;
        ASSERT_TRUE(fill.open(p));
        for (const QRectF& r : rects) fill.fill(r, colour);
      }
      {
        QPainter p(&want);
        p.setTransform(t);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        for (const QRectF& r : rects) p.fillRect(r, colour);
      }
      EXPECT_EQ(got, want) << colour.name(QColor::HexArgb).toStdString() << " " << t.m11() << " "
                           << t.dx();
    }
}

TEST(SourceInFill, LeavesOtherPaintersToThePainter) {
  const std::pair<const char*, std::function<void(QPainter&)>> cases[] = {
      {"clipped", [](QPainter& p) { p.setClipRect(QRect(0, 0, 10, 10)); }},
      {"translucent", [](QPainter& p) { p.setOpacity(0.5); }},
      {"antialiased", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }},
      {"sheared", [](QPainter& p) { p.shear(0.2, 0); }},
      {"mirrored", [](QPainter& p) { p.scale(-1, 1); }},
  };
  for (const auto& [name, setUp] : cases) {
    QImage image = ground();
    QPainter p(&image);
    setUp(p);
    SourceInFill fill;
    EXPECT_FALSE(fill.open(p)) << name;
  }
  QImage straight = ground().convertToFormat(QImage::Format_ARGB32);
  QPainter p(&straight);
  SourceInFill fill;
  EXPECT_FALSE(fill.open(p)) << "not premultiplied";
}

}  // namespace
}  // namespace grivvet
