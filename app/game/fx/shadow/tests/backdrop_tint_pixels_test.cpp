// The backdrop tint written straight into the frame gives the painter's own fill.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "fx/shadow/shadow_fx.h"

namespace grivvet::fx {
namespace {

QImage ground() {
  QImage img(61, 37, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const int a = (x * 37 + y * 11) % 256;
      img.setPixel(x, y, qPremultiply(qRgba((x * 9) % 256, (y * 7) % 256, (x + y) % 256, a)));
    }
  return img;
}

// Every strength of the ramp, over a ground of every alpha, at the scene's fractional offsets and
// scales, with the tint reaching past the frame as it does (five views wide).
TEST(ShadowBackdropTintPixels, DirectFillIsThePaintersFill) {
  const QTransform views[] = {QTransform(), QTransform::fromTranslate(3.5, -2.25),
                              QTransform::fromTranslate(-7.3, 4.6).scale(1.37, 1.37)};
  for (double hold : {0.6, 1.4})
    for (double t : {0.01, 0.05, 0.1, 0.5, 0.8, 1.0, 1.9}) {
      ShadowBackdropTint tint(QRectF(-30, -20, 120, 80), hold);
      tint.update(t);
      if (tint.alpha() <= 0) continue;
      for (const QTransform& view : views) {
        QImage direct = ground(), painted = ground();
        {
          QPainter p(&direct);
          p.setTransform(view);
          p.translate(tint.position().value());
          tint.render(p);
        }
        {
          QPainter p(&painted);
          p.setTransform(view);
          p.translate(tint.position().value());
          QColor c = QColor::fromRgba(0xFF150A24);
          c.setAlphaF(float(tint.alpha()));
          p.fillRect(QRectF(QPointF(0, 0), tint.size()), c);
        }
        ASSERT_EQ(direct, painted) << "t " << t << " hold " << hold;
      }
    }
}

}  // namespace
}  // namespace grivvet::fx
