#include "grivvet/ui/decoration.h"

#include <QPainter>

namespace grivvet::ui {

void paintBlurredPath(QPainter& painter, const QPainterPath& path, const QColor& color, double sigma) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (sigma <= 0) {
    painter.fillPath(path, color);
    painter.restore();
    return;
  }
  // Layered falloff: concentric strokes of decreasing alpha approximate a Gaussian edge.
  const int steps = 6;
  QColor c = color;
  c.setAlphaF(color.alphaF() / steps);
  for (int i = steps; i >= 1; --i) {
    QPainterPathStroker stroker;
    stroker.setWidth(2 * sigma * i / steps * 1.5);
    stroker.setJoinStyle(Qt::RoundJoin);
    painter.fillPath(stroker.createStroke(path).united(path), c);
  }
  painter.restore();
}

}  // namespace grivvet::ui
