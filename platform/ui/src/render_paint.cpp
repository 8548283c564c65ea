#include "grivvet/ui/render_paint.h"

#include "canvas/layer_buffers.h"
#include "canvas/pixel_rows.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Where a shape clips a device: rows kept for one placement serve only the very same one.
struct ClipPlacement {
  std::vector<std::pair<int, QPointF>> elements;  // the path's, in the painter's coordinates
  QTransform device;
  QSize deviceSize;
  QRect outer;  // the device pixels that the painter's clip let through before the shape
  bool operator==(const ClipPlacement& o) const {
    return device == o.device && deviceSize == o.deviceSize && outer == o.outer &&
           elements.size() == o.elements.size() &&
           std::equal(elements.begin(), elements.end(), o.elements.begin(),
                      [](const auto& a, const auto& b) {
                        return a.first == b.first && a.second.x() == b.second.x() &&
                               a.second.y() == b.second.y();
                      });
  }
};

// The device pixels a shape lets through, one run of columns per row, as the raster engine cuts
// them for a clip path without antialiasing (it fills a path's pixels as it clips to one). Made
// when first used, which is on a holder's second paint in a row at one placement, so that a clip
// moving every frame costs no mask.
struct ShapedClipRows {
  ClipPlacement at;
  std::uint64_t placement = 0;  // tells one placement from every other, of any clip
  bool made = false;
  bool usable = false;  // no row holds more than one run
  int top = 0;
  std::vector<std::pair<int, int>> columns;  // [first, end) of each row from `top`
};

namespace {

// The clip's device rectangle when it is one of whole device pixels (the device's without a
// clip): only then is no rounding of its edges in doubt.
std::optional<QRect> wholePixelClip(const QPainter& p, QSize deviceSize) {
  const QRect device(QPoint(), deviceSize);
  if (!p.hasClipping()) return device;
  if (paintingUnderShapedClip(p) || p.clipRegion().rectCount() != 1) return std::nullopt;
  const QRectF b = p.deviceTransform().mapRect(p.clipBoundingRect());
  const auto whole = [](double v) { return v == std::floor(v) && std::abs(v) < 1e8; };
  if (!whole(b.left()) || !whole(b.top()) || !whole(b.right()) || !whole(b.bottom()))
    return std::nullopt;
  return QRect(int(b.left()), int(b.top()), int(b.width()), int(b.height())) & device;
}

std::optional<ClipPlacement> placementOf(const QPainter& p, const QPainterPath& path) {
  const QPaintDevice* device = p.device();
  if (!device || device->devType() != QInternal::Image || !p.paintEngine() ||
      p.paintEngine()->type() != QPaintEngine::Raster)
    return std::nullopt;
  const QSize size = static_cast<const QImage*>(device)->size();
  const std::optional<QRect> outer = wholePixelClip(p, size);
  if (!outer) return std::nullopt;
  ClipPlacement at{{}, p.deviceTransform(), size, *outer};
  at.elements.reserve(std::size_t(path.elementCount()));
  for (int i = 0; i < path.elementCount(); ++i) {
    const auto e = path.elementAt(i);
    at.elements.emplace_back(int(e.type), QPointF(e.x, e.y));
  }
  return at;
}

void rasterize(ShapedClipRows& rows, const QPainterPath& path) {
  rows.made = true;
  rows.usable = false;
  rows.columns.clear();
  const QRect outer = rows.at.outer;
  rows.top = outer.top();
  if (outer.isEmpty()) {
    rows.usable = true;
    return;
  }
  QImage mask(rows.at.deviceSize, QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter p(&mask);
    p.setTransform(rows.at.device);
    p.fillPath(path, Qt::white);
  }
  rows.columns.reserve(std::size_t(outer.height()));
  for (int y = outer.top(); y <= outer.bottom(); ++y) {
    const uchar* row = mask.constScanLine(y);
    int a = outer.left();
    while (a <= outer.right() && row[a] == 0) ++a;
    int b = a;
    while (b <= outer.right() && row[b] != 0) ++b;
    for (int x = b; x <= outer.right(); ++x)
      if (row[x] != 0) {
        rows.columns.clear();
        return;
      }
    rows.columns.emplace_back(a, b);
  }
  rows.usable = true;
}

// The shaped clips that painters hold now, innermost last. A layer painted under such a clip has
// a painter of its own, which the clip does not reach.
struct ShapedClip {
  const QPainter* painter;
  ShapedClipRows* rows;  // none where the clip keeps no rows
  QPainterPath path;     // the shape in the painter's coordinates
  QRectF bounds;         // the painter's clip bounds on the device with the shape set
};
thread_local std::vector<ShapedClip> shapedClips;

struct ShapedClipScope {
  explicit ShapedClipScope(ShapedClip clip) { shapedClips.push_back(std::move(clip)); }
  ~ShapedClipScope() { shapedClips.pop_back(); }
  ShapedClipScope(const ShapedClipScope&) = delete;
  ShapedClipScope& operator=(const ShapedClipScope&) = delete;
};

}  // namespace

namespace detail {
void setShapedClipBlendWide(bool allowed) {
  grivvet::detail::setPixelRowsWide(allowed);
}
}  // namespace detail

bool paintingUnderShapedClip(const QPainter& painter) {
  return std::any_of(shapedClips.begin(), shapedClips.end(),
                     [&](const ShapedClip& c) { return c.painter == &painter; });
}

namespace {

// The one shaped clip that cuts what `painter` paints now, its rows made and usable, when the
// painter blends into it as its rows can take: nothing else clipped, opacity 1, source-over.
const ShapedClip* soleKeptClip(const QPainter& painter) {
  if (!RenderClip::rowsKept) return nullptr;
  const ShapedClip* clip = nullptr;
  for (const ShapedClip& c : shapedClips)
    if (c.painter == &painter) {
      if (clip) return nullptr;  // the intersection of two shapes
      clip = &c;
    }
  if (!clip || !clip->rows) return nullptr;
  if (painter.opacity() < 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
      !painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster)
    return nullptr;
  const QPaintDevice* device = painter.device();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  const auto* target = static_cast<const QImage*>(device);
  if (target->format() != QImage::Format_ARGB32_Premultiplied &&
      target->format() != QImage::Format_RGB32)
    return nullptr;
  // Anything clipped on top of the shape shows in the bounds (a rectangle that cuts nothing does
  // not, and needs not).
  if (!painter.hasClipping() ||
      painter.deviceTransform().mapRect(painter.clipBoundingRect()) != clip->bounds)
    return nullptr;
  ShapedClipRows& rows = *clip->rows;
  if (!rows.made) rasterize(rows, clip->path);
  return rows.usable ? clip : nullptr;
}

}  // namespace

bool drawImageThroughShapedClip(QPainter& painter, const QImage& image, QPoint at) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
  const ShapedClip* clip = soleKeptClip(painter);
  if (!clip) return false;
  const ShapedClipRows& rows = *clip->rows;
  auto* target = static_cast<QImage*>(painter.device());

  // constBits: the painter writes into this very buffer; bits() could detach it.
  auto* bits = const_cast<uchar*>(target->constBits());
  const qsizetype stride = target->bytesPerLine();
  const int first = std::max(at.y(), rows.top);
  const int end = std::min(at.y() + image.height(), rows.top + int(rows.columns.size()));
  for (int y = first; y < end; ++y) {
    const auto [left, right] = rows.columns[std::size_t(y - rows.top)];
    const int a = std::max(left, at.x()), b = std::min(right, at.x() + image.width());
    if (a >= b) continue;
    blendRunOver(reinterpret_cast<QRgb*>(bits + stride * y) + a,
                 reinterpret_cast<const QRgb*>(image.constScanLine(y - at.y())) + (a - at.x()),
                 b - a);
  }
  return true;
}

// All that decides the pixels of a draw under a clip's kept placement.
struct ShapedClipImageKey {
  std::uint64_t placement = 0;
  QTransform device;
  QRectF target, source;
  qint64 image = 0;
  bool smooth = false;
  bool operator==(const ShapedClipImageKey&) const = default;
};

struct ShapedClipImageCache::Kept {
  ShapedClipImageKey key;
  bool made = false;  // the layer below was painted for `key`
  QImage layer;       // null where the draw leaves every pixel as it is
  QPoint at;          // the layer's corner on the device
};

ShapedClipImageCache::ShapedClipImageCache() = default;
ShapedClipImageCache::~ShapedClipImageCache() = default;

namespace {

// The smallest rectangle holding every pixel of `image` inside `area` that is not clear.
QRect paintedRect(const QImage& image, QRect area) {
  int top = area.bottom() + 1, bottom = -1, left = area.right() + 1, right = -1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int a = area.left();
    while (a <= area.right() && row[a] == 0) ++a;
    if (a > area.right()) continue;
    int b = area.right();
    while (row[b] == 0) --b;
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, a);
    right = std::max(right, b);
  }
  return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

void clearRect(QImage& image, QRect area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    std::memset(image.scanLine(y) + area.left() * 4, 0, std::size_t(area.width()) * 4);
}

}  // namespace

bool ShapedClipImageCache::draw(QPainter& painter, const QRectF& target, const QImage& image,
                                const QRectF& source) {
  // An antialiased draw covers the picture's edge pixels in part: a layer would hold them blended
  // with clear pixels, not with the device's.
  if (image.isNull() || target.isEmpty() || source.isEmpty() ||
      painter.testRenderHint(QPainter::Antialiasing))
    return false;
  const ShapedClip* clip = soleKeptClip(painter);
  if (!clip) return false;
  const ShapedClipRows& rows = *clip->rows;
  ShapedClipImageKey key{.placement = rows.placement,
                         .device = painter.deviceTransform(),
                         .target = target,
                         .source = source,
                         .image = image.cacheKey(),
                         .smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform)};
  if (!kept_) kept_ = std::make_unique<Kept>();
  Kept& k = *kept_;
  if (!(k.key == key)) {
    // Seen once here: a picture that moves every frame costs no layer.
    k = Kept{.key = std::move(key)};
    return false;
  }
  if (!k.made) {
    // Qt's own draw under the very same clip, stepped from the same device transform, into clear
    // pixels: each one the clip lets through holds the picture's pixel that the draw blends. The
    // buffer is the device's size, from the layers' resident ones (a fresh one faults in page by
    // page in the frame the picture comes to rest); only what the draw can reach is cleared and
    // read back.
    QImage full = LayerBuffers::image(rows.at.deviceSize);
    const QRect reach = k.key.device.mapRect(target).toAlignedRect().adjusted(-1, -1, 1, 1) &
                        rows.at.outer & full.rect();
    if (reach.isEmpty()) {
      k.made = true;
      return true;
    }
    clearRect(full, reach);
    {
      QPainter lp(&full);
      if (rows.at.outer != full.rect()) lp.setClipRect(rows.at.outer);
      lp.setTransform(rows.at.device);
      lp.setClipPath(clip->path, Qt::IntersectClip);
      lp.setTransform(k.key.device);
      lp.setRenderHint(QPainter::SmoothPixmapTransform, k.key.smooth);
      lp.drawImage(target, image, source);
    }
    // Clear pixels blend to what is under them: only the painted rectangle is kept.
    const QRect painted = paintedRect(full, reach);
    if (!painted.isEmpty()) {
      k.layer = LayerBuffers::image(painted.size());
      for (int y = 0; y < painted.height(); ++y)
        std::memcpy(k.layer.scanLine(y), full.constScanLine(painted.top() + y) + painted.left() * 4,
                    std::size_t(painted.width()) * 4);
      k.at = painted.topLeft();
    }
    k.made = true;
  }
  return k.layer.isNull() || drawImageThroughShapedClip(painter, k.layer, k.at);
}

namespace {

// The placements that holders hold now: holders of one placement share its rows.
thread_local std::vector<std::weak_ptr<ShapedClipRows>> heldPlacements;

std::shared_ptr<ShapedClipRows> rowsAt(ClipPlacement at) {
  std::erase_if(heldPlacements, [](const auto& held) { return held.expired(); });
  for (const auto& held : heldPlacements)
    if (auto rows = held.lock(); rows->at == at) return rows;
  static std::uint64_t placements = 0;
  auto rows = std::make_shared<ShapedClipRows>();
  rows->at = std::move(at);
  rows->placement = ++placements;
  heldPlacements.push_back(rows);
  return rows;
}

}  // namespace

KeptClipRows::KeptClipRows() = default;
KeptClipRows::~KeptClipRows() = default;

ShapedClipRows* KeptClipRows::place(const QPainter& painter, const QPainterPath& shape) {
  std::optional<ClipPlacement> at = placementOf(painter, shape);
  if (!at) return nullptr;
  if (at_ && at_->at == *at) {
    sightings_ = std::min(sightings_ + 1, 2);
  } else {
    at_ = rowsAt(std::move(*at));
    sightings_ = 1;
  }
  return sightings_ >= 2 ? at_.get() : nullptr;
}

std::optional<ShapeRowRuns> KeptClipRows::rows(const QPainter& painter, const QPainterPath& shape) {
  ShapedClipRows* rows = place(painter, shape);
  if (!rows) return std::nullopt;
  if (!rows->made) rasterize(*rows, shape);
  if (!rows->usable) return std::nullopt;
  return ShapeRowRuns{rows->top, &rows->columns};
}

RenderClip::RenderClip() = default;
RenderClip::~RenderClip() = default;

void RenderClip::paint(PaintContext& context, QPointF offset) {
  if (!child()) return;
  QPainter& p = context.painter();
  p.save();
  if (shape == ClipShape::Rect) {
    p.setClipRect(QRectF(offset, size()), Qt::IntersectClip);
    paintChildren(context, offset);
    p.restore();
    return;
  }
  const QPainterPath path = clipPath().translated(offset);
  ShapedClipRows* rows = !antiAlias && rowsKept ? rows_.place(p, path) : nullptr;
  p.setRenderHint(QPainter::Antialiasing, antiAlias);
  p.setClipPath(path, Qt::IntersectClip);
  {
    const ShapedClipScope scope(
        {&p, rows, path, rows ? p.deviceTransform().mapRect(p.clipBoundingRect()) : QRectF()});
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
