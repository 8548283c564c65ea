/*
 * Turns the band lookup into painted blocks and, for the fading shadow, into a reusable image.
 * Both components draw through renderEllipseBlocks. EllipseShadow does so on the frame's painter
 * only when no image matches its size, then repeats the drawing into an image at full opacity, so
 * the frames after it need one image draw at the current opacity.
 */
#include "components/ellipse_shadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace grivvet::game {

double ellipseShadowBand(double x, double y, double hw, double hh) {
  // Written as a negation so that NaN sizes are refused along with zero and negative ones.
  if (!(hw > 0) || !(hh > 0)) return 0;
  // This is the squared distance, so the limits 0.3 and 0.6 lie at about 0.55 and 0.77 of the
  // radius.
  const double d = (x / hw) * (x / hw) + (y / hh) * (y / hh);
  if (d > 1) return 0;
  if (d <= 0.3) return 0.5;
  if (d <= 0.6) return 0.35;
  return 0.2;
}

void renderEllipseBlocks(QPainter& painter, QSizeF size, double opacity) {
  const double hw = size.width() / 2;
  const double hh = size.height() / 2;
  if (!(hw > 0) || !(hh > 0)) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  // Consecutive blocks of one band in a row share one rectangle.
  for (double y = -hh; y <= hh; y += 2) {
    double runStart = 0;
    double runAlpha = 0;
    auto flush = [&](double endX) {
      if (runAlpha > 0)
        painter.fillRect(QRectF(hw + runStart, hh + y, endX - runStart, 2),
                         QColor::fromRgbF(0, 0, 0, float(runAlpha * opacity)));
    };
    double x = -hw;
    for (; x <= hw; x += 2) {
      const double a = ellipseShadowBand(x, y, hw, hh);
      if (a != runAlpha) {
        flush(x);
        runStart = x;
        runAlpha = a;
      }
    }
    // No band change ends a run that reaches the row's end, so it is closed here.
    flush(x);
  }
  painter.restore();
}

EllipseShadow::EllipseShadow(QPointF position, QSizeF size)
    : PositionComponent(position, size, Anchor::center) {}

void EllipseShadow::startBake() {
  const QSizeF s = size();
  if (!(s.width() > 0) || !(s.height() > 0)) return;
  QImage image(int(std::ceil(s.width())), int(std::ceil(s.height())),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    renderEllipseBlocks(p, s, 1.0);
  }
  baked_ = image;
  // The exact size is kept because the image is rounded up: 37.5 gives 38 pixels, which would
  // never equal size().
  bakedSize_ = s;
}

void EllipseShadow::render(QPainter& painter) {
  if (!(width() > 0) || !(height() > 0)) return;
  if (baked_.isNull() || bakedSize_ != size()) {
    // This frame draws blocks; the bake serves the next ones.
    renderEllipseBlocks(painter, size(), opacity);
    startBake();
    return;
  }
  painter.save();
  painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
  painter.drawImage(QRectF(0, 0, width(), height()), baked_);
  painter.restore();
}

ChestShadow::ChestShadow(QPointF position, QSizeF size)
    : PositionComponent(position, size, Anchor::center) {}

void ChestShadow::render(QPainter& painter) {
  renderEllipseBlocks(painter, size(), 1.0);
}

}  // namespace grivvet::game
