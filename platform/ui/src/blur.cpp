/*
 * Paints a path with a Gaussian-like blur by filling it into an offscreen image at device
 * resolution, box-blurring that image and drawing it back in logical coordinates. A null image is
 * the signal to fill the path sharply instead, which covers a sigma of zero or less and sizes
 * outside 1 to 4096 pixels.
 */
#include "grivvet/ui/decoration.h"

#include "canvas/image_filters.h"

#include <QPainter>

#include <cmath>

namespace grivvet::ui {

double blurDeviceScale(const QPainter& painter) {
  const QTransform device = painter.deviceTransform();
  // Length of the transformed x unit vector, so rotation does not change it: 2x turned by 90
  // degrees has m11 0 and m12 2, giving 2. The floor keeps 1 / scale finite.
  return std::max(1e-6, std::hypot(device.m11(), device.m12()));
}

BlurredPathImage blurPathImage(const QPainterPath& path, const QColor& color, double sigma,
                               double scale) {
  BlurredPathImage out;
  out.scale = scale;
  if (sigma <= 0) return out;
  // Rasterise the shape at device resolution with room for the blur, blur it.
  const double margin = 3 * sigma;
  const QRectF bounds = path.boundingRect().adjusted(-margin, -margin, margin, margin);
  // A 100 x 40 path with sigma 4 and scale 2 has margin 12, so 124 x 64 units become 248 x 128
  // pixels.
  const QSize px(int(std::ceil(bounds.width() * scale)), int(std::ceil(bounds.height() * scale)));
  if (px.isEmpty() || px.width() > 4096 || px.height() > 4096) return out;
  QImage mask(px, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    // The scope ends this painter before the blur reads the mask.
    QPainter mp(&mask);
    mp.setRenderHint(QPainter::Antialiasing, true);
    mp.scale(scale, scale);
    mp.translate(-bounds.topLeft());
    mp.fillPath(path, color);
  }
  // Three box passes of radius r approximate a Gaussian of sigma ~ r.
  out.image = grivvet::boxBlur(mask, std::max(1, int(std::lround(sigma * scale))), 3);
  out.topLeft = bounds.topLeft();
  return out;
}

void drawBlurredPathImage(QPainter& painter, const QPainterPath& path, const QColor& color,
                          const BlurredPathImage& blurred) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (blurred.image.isNull()) {
    painter.fillPath(path, color);
    painter.restore();
    return;
  }
  painter.translate(blurred.topLeft);
  painter.scale(1 / blurred.scale, 1 / blurred.scale);
  painter.drawImage(QPointF(0, 0), blurred.image);
  painter.restore();
}

void paintBlurredPath(QPainter& painter, const QPainterPath& path, const QColor& color,
                      double sigma) {
  drawBlurredPathImage(painter, path, color,
                       blurPathImage(path, color, sigma, blurDeviceScale(painter)));
}

}  // namespace grivvet::ui
