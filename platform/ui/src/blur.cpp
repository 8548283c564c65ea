#include "grivvet/ui/decoration.h"

#include "canvas/image_filters.h"

#include <QPainter>

#include <cmath>

namespace grivvet::ui {

void paintBlurredPath(QPainter& painter, const QPainterPath& path, const QColor& color,
                      double sigma) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (sigma <= 0) {
    painter.fillPath(path, color);
    painter.restore();
    return;
  }
  // Rasterise the shape at device resolution with room for the blur, blur it, draw it back.
  const QTransform device = painter.deviceTransform();
  const double scale = std::max(1e-6, std::hypot(device.m11(), device.m12()));
  const double margin = 3 * sigma;
  const QRectF bounds = path.boundingRect().adjusted(-margin, -margin, margin, margin);
  const QSize px(int(std::ceil(bounds.width() * scale)), int(std::ceil(bounds.height() * scale)));
  if (px.isEmpty() || px.width() > 4096 || px.height() > 4096) {
    painter.fillPath(path, color);
    painter.restore();
    return;
  }
  QImage mask(px, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter mp(&mask);
    mp.setRenderHint(QPainter::Antialiasing, true);
    mp.scale(scale, scale);
    mp.translate(-bounds.topLeft());
    mp.fillPath(path, color);
  }
  // Three box passes of radius r approximate a Gaussian of sigma ~ r.
  const QImage blurred = grivvet::boxBlur(mask, std::max(1, int(std::lround(sigma * scale))), 3);
  painter.translate(bounds.topLeft());
  painter.scale(1 / scale, 1 / scale);
  painter.drawImage(QPointF(0, 0), blurred);
  painter.restore();
}

}  // namespace grivvet::ui
