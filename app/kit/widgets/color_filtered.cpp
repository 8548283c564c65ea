#include "kit/widgets/color_filtered.h"

#include "grivvet/ui/layer_buffers.h"

#include <QPainter>

#include <cmath>

namespace grivvet::kit {

void RenderColorFiltered::paint(ui::PaintContext& context, QPointF offset) {
  if (!child()) return;
  if (filter.isNone()) {
    paintChildren(context, offset);
    return;
  }
  QPainter& painter = context.painter();
  const QTransform t = painter.worldTransform();
  const double scale = std::max(1e-3, std::sqrt(t.m11() * t.m11() + t.m12() * t.m12()));
  const QSize px(std::max(1, int(std::ceil(size().width() * scale))),
                 std::max(1, int(std::ceil(size().height() * scale))));
  QImage layer = ui::LayerBuffers::image(px);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.scale(scale, scale);
    ui::PaintContext inner(lp);
    paintChildren(inner, QPointF());
  }
  filter.applyInPlace(layer);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRectF(offset, size()), layer);
  painter.restore();
}

void RenderGradientMask::paint(ui::PaintContext& context, QPointF offset) {
  if (!child()) return;
  QPainter& painter = context.painter();
  const QTransform t = painter.worldTransform();
  const double scale = std::max(1e-3, std::sqrt(t.m11() * t.m11() + t.m12() * t.m12()));
  const QSize px(std::max(1, int(std::ceil(size().width() * scale))),
                 std::max(1, int(std::ceil(size().height() * scale))));
  QImage layer = ui::LayerBuffers::image(px);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.scale(scale, scale);
    ui::PaintContext inner(lp);
    paintChildren(inner, QPointF());
    lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    const QRectF box(QPointF(), size());
    lp.fillRect(box, gradient.brush(box));
  }
  painter.drawImage(QRectF(offset, size()), layer);
}

void GradientMask::apply(RenderGradientMask& r) const {
  if (!(r.gradient == gradient)) {
    r.gradient = gradient;
    r.markNeedsPaint();
  }
}

void ColorFiltered::apply(RenderColorFiltered& r) const {
  if (!(r.filter == filter)) {
    r.filter = filter;
    r.markNeedsPaint();
  }
}

}  // namespace grivvet::kit
