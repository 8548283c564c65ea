#include "grivvet/ui/render_paint.h"

#include "grivvet/ui/layer_buffers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace grivvet::ui {

namespace {

// Antialiased rounded shapes and shadows are slow to rasterise; identical decorations of one size
// (grids of cells) share one rasterised image per layer. Only for unrotated painters.
struct DecorationImage {
  BoxDecoration decoration;
  QSize pixels;
  bool border;
  QImage image;
  QPointF origin;  // logical offset of the image's top-left from the box's
};

std::size_t hashOf(const BoxDecoration& d, QSize px, bool border) {
  std::size_t h = std::hash<int>()(px.width()) * 31 + std::hash<int>()(px.height()) * 17 + border;
  if (d.color) h = h * 131 + d.color->rgba();
  if (d.border) h = h * 131 + d.border->color.rgba() + std::size_t(d.border->width * 64);
  h = h * 131 + std::size_t(d.borderRadius.topLeft * 64) +
      std::size_t(d.borderRadius.bottomRight * 16);
  h = h * 131 + d.boxShadow.size() + std::size_t(d.shape);
  return h;
}

const QImage* cachedLayer(const BoxDecoration& d, QSizeF size, double scale, bool border,
                          QPointF& origin) {
  static std::unordered_map<std::size_t, std::vector<DecorationImage>> cache;
  static std::size_t count = 0;
  const QSize px(int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale)));
  if (px.isEmpty() || px.width() > 512 || px.height() > 512) return nullptr;
  const std::size_t h = hashOf(d, px, border);
  auto& bucket = cache[h];
  for (auto& e : bucket) {
    if (e.pixels == px && e.border == border && e.decoration == d) {
      origin = e.origin;
      return &e.image;
    }
  }
  if (count > 512) {
    cache.clear();
    count = 0;
  }
  double margin = 0;
  if (!border) {
    for (const BoxShadow& s : d.boxShadow) {
      margin = std::max(margin, s.blurRadius * 1.5 + s.spreadRadius +
                                    std::max(std::abs(s.offset.x()), std::abs(s.offset.y())) + 1);
    }
  }
  const int m = int(std::ceil(margin * scale));
  QImage img(px.width() + 2 * m, px.height() + 2 * m, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter ip(&img);
    ip.translate(m, m);
    ip.scale(scale, scale);
    const QRectF r(QPointF(), QSizeF(px.width() / scale, px.height() / scale));
    if (border) {
      d.paintBorder(ip, r);
    } else {
      d.paintBackground(ip, r);
    }
  }
  ++count;
  cache[h].push_back({d, px, border, std::move(img), QPointF(-m / scale, -m / scale)});
  origin = cache[h].back().origin;
  return &cache[h].back().image;
}

void paintDecorationLayer(QPainter& p, const BoxDecoration& d, const QRectF& rect, bool border) {
  const QTransform t = p.deviceTransform();
  const bool rounded =
      d.shape == BoxShape::Circle || !d.borderRadius.isZero() || !d.boxShadow.empty();
  if (rounded && t.m12() == 0 && t.m21() == 0 && t.m11() == t.m22() && t.m11() > 0 && !d.gradient) {
    QPointF origin;
    if (const QImage* img = cachedLayer(d, rect.size(), t.m11(), border, origin)) {
      p.save();
      p.translate(rect.topLeft() + origin);
      p.scale(1 / t.m11(), 1 / t.m11());
      p.drawImage(QPointF(0, 0), *img);
      p.restore();
      return;
    }
  }
  if (border) {
    d.paintBorder(p, rect);
  } else {
    d.paintBackground(p, rect);
  }
}

}  // namespace

void RenderDecoratedBox::paint(PaintContext& context, QPointF offset) {
  const QRectF rect(offset, size());
  QPainter& p = context.painter();
  if (position == DecorationPosition::Background) {
    paintDecorationLayer(p, decoration, rect, false);
    paintChildren(context, offset);
    if (decoration.border) paintDecorationLayer(p, decoration, rect, true);
  } else {
    paintChildren(context, offset);
    paintDecorationLayer(p, decoration, rect, false);
    if (decoration.border) paintDecorationLayer(p, decoration, rect, true);
  }
}

void RenderOpacity::paint(PaintContext& context, QPointF offset) {
  if (opacity <= 0 || opacity >= 1 || !child()) layer_ = QImage();
  if (opacity <= 0 || !child()) return;
  if (opacity >= 1) {
    paintChildren(context, offset);
    return;
  }
  // Group opacity: overlapping children must not show through each other. The layer covers
  // the box plus a margin for children that paint outside it.
  QPainter& p = context.painter();
  if (!p.device()) return;
  const double dpr = p.device()->devicePixelRatioF();
  const QTransform device = p.deviceTransform();
  const QRect deviceRect(0, 0, int(std::ceil(p.device()->width() * dpr)),
                         int(std::ceil(p.device()->height() * dpr)));
  const QRectF box(offset, size());
  const QRect reach =
      overflow ? device.mapRect(box.adjusted(-*overflow, -*overflow, *overflow, *overflow))
                     .toAlignedRect()
               : device.mapRect(box).adjusted(-64, -64, 64, 64).toAlignedRect();
  const QRect region = reach & deviceRect;
  if (region.isEmpty()) return;
  if (layer_.size() != region.size()) layer_ = LayerBuffers::image(region.size());
  QImage& layer = layer_;
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHints(p.renderHints());
    lp.setTransform(device * QTransform::fromTranslate(-region.x(), -region.y()));
    PaintContext inner(lp);
    paintChildren(inner, offset);
  }
  p.save();
  p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
  p.setOpacity(p.opacity() * opacity);
  p.drawImage(region.topLeft(), layer);
  p.restore();
}

QPainterPath RenderClip::clipPath() const {
  const QRectF r(QPointF(), size());
  switch (shape) {
    case ClipShape::Rect: {
      QPainterPath path;
      path.addRect(r);
      return path;
    }
    case ClipShape::RoundedRect:
      return roundedRectPath(r, radius);
    case ClipShape::Oval: {
      QPainterPath path;
      path.addEllipse(r);
      return path;
    }
    case ClipShape::Path:
      return clipper ? clipper(size()) : QPainterPath();
  }
  return {};
}

namespace {

// The painters that shaped clips hold now, innermost last. A layer painted under such a clip has
// a painter of its own, which the clip does not reach.
thread_local std::vector<const QPainter*> shapedClipPainters;

struct ShapedClipScope {
  ShapedClipScope(const QPainter& painter, bool shaped) : shaped(shaped) {
    if (shaped) shapedClipPainters.push_back(&painter);
  }
  ~ShapedClipScope() {
    if (shaped) shapedClipPainters.pop_back();
  }
  bool shaped;
};

}  // namespace

bool paintingUnderShapedClip(const QPainter& painter) {
  return std::find(shapedClipPainters.begin(), shapedClipPainters.end(), &painter) !=
         shapedClipPainters.end();
}

void RenderClip::paint(PaintContext& context, QPointF offset) {
  if (!child()) return;
  QPainter& p = context.painter();
  p.save();
  if (shape == ClipShape::Rect) {
    p.setClipRect(QRectF(offset, size()), Qt::IntersectClip);
  } else {
    p.setRenderHint(QPainter::Antialiasing, antiAlias);
    p.setClipPath(clipPath().translated(offset), Qt::IntersectClip);
  }
  {
    const ShapedClipScope scope(p, shape != ClipShape::Rect);
    paintChildren(context, offset);
  }
  p.restore();
}

bool RenderClip::hitTest(HitTestResult& result, QPointF position) {
  if (shape != ClipShape::Rect && !clipPath().contains(position)) return false;
  return RenderBox::hitTest(result, position);
}

QTransform RenderTransform::effectiveTransform() const {
  QPointF o = origin;
  if (alignment) o += alignment->withinRect(QRectF(QPointF(), size()));
  QPointF frac;
  if (RenderBox* c = child()) {
    frac = {fractionalTranslation.x() * c->size().width(),
            fractionalTranslation.y() * c->size().height()};
  }
  // child point p -> translate(frac) -> about origin: T(o) * M * T(-o)
  QTransform t;
  t.translate(frac.x(), frac.y());
  return t * QTransform::fromTranslate(-o.x(), -o.y()) * transform *
         QTransform::fromTranslate(o.x(), o.y());
}

void RenderTransform::paint(PaintContext& context, QPointF offset) {
  if (!child()) return;
  const QTransform t = effectiveTransform();
  if (t.isIdentity()) {
    paintChildren(context, offset);
    return;
  }
  if (!t.isInvertible()) return;
  QPainter& p = context.painter();
  p.save();
  p.translate(offset);
  p.setTransform(t, true);
  paintChildren(context, {});
  p.restore();
}

void RenderTransform::applyPaintTransform(const RenderBox& child, QTransform& tr) const {
  tr =
      tr * QTransform::fromTranslate(child.offset().x(), child.offset().y()) * effectiveTransform();
}

bool RenderTransform::hitTest(HitTestResult& result, QPointF position) {
  // The transformed child may lie outside this box: test it without the bounds check.
  if (hitTestChildren(result, position)) {
    result.add(this);
    return true;
  }
  return false;
}

bool RenderTransform::hitTestChildren(HitTestResult& result, QPointF position) {
  RenderBox* c = child();
  if (!c) return false;
  if (!transformHitTests) return RenderBox::hitTestChildren(result, position);
  const QTransform t =
      QTransform::fromTranslate(c->offset().x(), c->offset().y()) * effectiveTransform();
  return result.addWithPaintTransform(
      t, position, [c](HitTestResult& r, QPointF p) { return c->hitTest(r, p); });
}

void RenderVisibility::paint(PaintContext& context, QPointF offset) {
  if (visible) {
    paintChildren(context, offset);
  } else if (prepaint) {
    QPainter& painter = context.painter();
    painter.save();
    painter.setClipRect(QRect(), Qt::ReplaceClip);
    paintChildren(context, offset);
    painter.restore();
  }
}

bool RenderVisibility::hitTest(HitTestResult& result, QPointF position) {
  return visible && RenderBox::hitTest(result, position);
}

bool RenderPointerFilter::hitTest(HitTestResult& result, QPointF position) {
  if (ignoring) return false;
  if (absorbing) {
    if (position.x() < 0 || position.y() < 0 || position.x() >= size().width() ||
        position.y() >= size().height()) {
      return false;
    }
    result.add(this);
    return true;
  }
  return RenderBox::hitTest(result, position);
}

RenderCustomPaint::~RenderCustomPaint() {
  if (painterSrc_) painterSrc_->removeListener(painterSub_);
  if (foregroundSrc_) foregroundSrc_->removeListener(foregroundSub_);
}

void RenderCustomPaint::swap(std::shared_ptr<CustomPainter>& slot, std::shared_ptr<CustomPainter> p,
                             Listenable*& src, ListenerId& id) {
  if (slot == p) return;
  const bool repaint = !slot || !p || typeid(*slot) != typeid(*p) || p->shouldRepaint(*slot);
  if (src) src->removeListener(id);
  src = nullptr;
  slot = std::move(p);
  if (slot && slot->repaintSignal) {
    src = slot->repaintSignal;
    id = src->addListener([this] { markNeedsPaint(); });
  }
  if (repaint) markNeedsPaint();
}

void RenderCustomPaint::setPainter(std::shared_ptr<CustomPainter> p) {
  swap(painter_, std::move(p), painterSrc_, painterSub_);
}

void RenderCustomPaint::setForegroundPainter(std::shared_ptr<CustomPainter> p) {
  swap(foreground_, std::move(p), foregroundSrc_, foregroundSub_);
}

void RenderCustomPaint::performLayout() {
  if (child()) {
    RenderBox::performLayout();
  } else {
    setSize(preferredSize);
  }
}

void RenderCustomPaint::paint(PaintContext& context, QPointF offset) {
  QPainter& p = context.painter();
  if (painter_) {
    p.save();
    p.translate(offset);
    painter_->paint(p, size());
    p.restore();
  }
  paintChildren(context, offset);
  if (foreground_) {
    p.save();
    p.translate(offset);
    foreground_->paint(p, size());
    p.restore();
  }
}

bool RenderCustomPaint::hitTestSelf(QPointF position) const {
  return (painter_ && painter_->hitTest(position)) ||
         (foreground_ && foreground_->hitTest(position));
}

}  // namespace grivvet::ui
