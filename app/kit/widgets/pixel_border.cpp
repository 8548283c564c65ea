/*
 * Builds the stepped corner outline and paints decorations in that shape, reusing device-pixel
 * images where it can. A decorated box paints its background, then its children, then its outline,
 * and each of the two parts passes through a layer the box holds. When that layer no longer
 * matches, a process-wide store supplies an image with the same key or draws a new one. The
 * drawing fills axis-aligned shapes directly into the image and falls back to QPainter when the
 * direct fill declines. The store may drop an image only while no box shares it, so the reference
 * count of the QImage decides what stays.
 */
#include "kit/widgets/pixel_border.h"

#include "canvas/cache_registry.h"
#include "canvas/layer_buffers.h"
#include "kit/widgets/axis_path_fill.h"

#include <QHashFunctions>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <unordered_map>

namespace grivvet::kit {

ui::EdgeInsets PixelBorder::dimensions() const {
  return ui::EdgeInsets::all(strokeWidth);
}

// Walks from the top of the quarter circle to its side, with x growing and y shrinking. For r = 8
// and s = 2 the points are (0,8), (2,8), (4,8), (6,6), (8,0): at x = 6 the circle's height is
// about 5.29, which rounds up to 6. A radius or step of zero or less gives no points.
std::vector<QPointF> PixelBorder::cornerProfile(double r, double s) {
  std::vector<QPointF> pts;
  if (r <= 0 || s <= 0) return pts;
  const int n = static_cast<int>(std::ceil(r / s));
  pts.reserve(n + 1);
  pts.emplace_back(0, r);
  for (int j = 1; j <= n; ++j) {
    // When r is not a multiple of s the last step is narrower: r = 5 and s = 2 give x = 2, 4, 5.
    const double x = std::min(j * s, r);
    // Clamped because rounding could leave a tiny negative value for the square root. The 1e-9
    // below serves a similar end: a quotient a hair above a whole number must not climb one extra
    // step.
    const double under = std::max(0.0, r * r - x * x);
    // Heights round up to whole steps so the stairs never cut inside the circle.
    double y = std::ceil(std::sqrt(under) / s - 1e-9) * s;
    // The last point has to lie on the side of the box, where the straight edge takes over,
    // whatever rounding did to x.
    if (j == n) y = 0;
    pts.emplace_back(x, y);
  }
  return pts;
}

// Traces the outline clockwise from the top edge, using one corner profile mirrored into the four
// corners. Each profile step becomes one horizontal and one vertical line, so the path has only
// axis-aligned edges, which the direct fill relies on. An empty path means there is nothing to
// draw, and callers test for it.
QPainterPath PixelBorder::getOuterPath(const QRectF& rect) const {
  QPainterPath path;
  const double L = rect.left(), T = rect.top(), R = rect.right(), B = rect.bottom();
  const double shortest = std::min(R - L, B - T);
  // A box too small to hold the stroke on both sides gets no shape, and so no fill or shadows
  // either: with a stroke of 3, anything under 6 across is skipped.
  if (shortest < 2 * strokeWidth || shortest <= 0) return path;
  // Half the shorter side is the largest radius at which neighbouring corners still meet without
  // overlapping: a box 10 across with radius 8 uses 5.
  const double r = std::clamp(cornerRadius, 0.0, shortest / 2);
  // A step larger than the radius shrinks to the radius, which leaves a single step and therefore
  // a square corner. A step of zero or less falls back to 1 on the next line, so the profile has
  // points.
  double s = std::clamp(step, 0.0, std::max(r, 0.0));
  if (s <= 0 && r > 0) s = 1;
  // Must come before the profile is used: for radius 0 the profile is empty and n below would be
  // -1.
  if (r <= 0) {
    path.addRect(rect);
    return path;
  }
  const auto p = cornerProfile(r, s);
  const int n = static_cast<int>(p.size()) - 1;
  path.moveTo(L + r, T);
  path.lineTo(R - r, T);
  double cx = R - r, cy = T + r;
  // Top right: across at the old height, then down to the new one. Where two heights are equal, as
  // in the first steps of r = 8, s = 2, the downward line has no length.
  for (int k = 1; k <= n; ++k) {
    path.lineTo(cx + p[k].x(), cy - p[k - 1].y());
    path.lineTo(cx + p[k].x(), cy - p[k].y());
  }
  path.lineTo(R, B - r);
  cx = R - r, cy = B - r;
  // The profile runs backwards here and at the top left, because clockwise travel enters those
  // corners from the side of the box. The order within a step flips too, vertical first, so the
  // stairs mirror those of the other corners.
  for (int k = n; k >= 1; --k) {
    path.lineTo(cx + p[k].x(), cy + p[k - 1].y());
    path.lineTo(cx + p[k - 1].x(), cy + p[k - 1].y());
  }
  path.lineTo(L + r, B);
  cx = L + r, cy = B - r;
  for (int k = 1; k <= n; ++k) {
    path.lineTo(cx - p[k].x(), cy + p[k - 1].y());
    path.lineTo(cx - p[k].x(), cy + p[k].y());
  }
  path.lineTo(L, T + r);
  cx = L + r, cy = T + r;
  for (int k = n; k >= 1; --k) {
    path.lineTo(cx - p[k].x(), cy - p[k - 1].y());
    path.lineTo(cx - p[k - 1].x(), cy - p[k - 1].y());
  }
  path.lineTo(L + r, T);
  path.closeSubpath();
  return path;
}

QPainterPath PixelBorder::getInnerPath(const QRectF& rect) const {
  // The radius and step are not reduced, and the size test applies again to the shrunken rect:
  // with a stroke of 3, a box under 12 across has no inner path.
  return getOuterPath(rect.adjusted(strokeWidth, strokeWidth, -strokeWidth, -strokeWidth));
}

void PixelBorder::paint(QPainter& painter, const QRectF& rect) const {
  if (strokeWidth <= 0) return;
  const QPainterPath path = getOuterPath(rect);
  if (path.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(color, strokeWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
}

PixelBorder PixelBorder::scale(double t) const {
  return {step * t, cornerRadius * t, color, strokeWidth * t};
}

PixelBorder PixelBorder::copyWith(std::optional<ui::BorderSide> side) const {
  PixelBorder b = *this;
  if (side) {
    b.color = side->color;
    b.strokeWidth = side->width;
  }
  return b;
}

void PixelDecoration::paintBackground(QPainter& painter, const QRectF& rect) const {
  const QPainterPath outer = border.getOuterPath(rect);
  if (outer.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  // Shadows go down in list order, so a later one covers an earlier one, and the fill then covers
  // them all where they overlap.
  for (const ui::BoxShadow& s : shadows) {
    painter.setBrush(s.color);
    painter.drawPath(outer.translated(s.offset));
  }
  if (color) {
    painter.setBrush(*color);
    painter.drawPath(outer);
  }
  painter.restore();
}

void PixelDecoration::paintForeground(QPainter& painter, const QRectF& rect) const {
  border.paint(painter, rect);
}

namespace {

// Through a painter, for shapes the direct fill declines.
void paintThroughPainter(QImage& image, const QTransform& toImage, const QRectF& rect,
                         const PixelDecoration& decoration,
                         void (PixelDecoration::*part)(QPainter&, const QRectF&) const) {
  QPainter painter(&image);
  painter.setTransform(toImage);
  (decoration.*part)(painter, rect);
}

}  // namespace

void PixelDecoration::paintBackgroundInto(QImage& image, const QTransform& toImage,
                                          const QRectF& rect) const {
  const QPainterPath outer = border.getOuterPath(rect);
  if (outer.isEmpty()) return;
  if (image.format() == QImage::Format_ARGB32_Premultiplied) {
    // Every piece is checked before any is drawn: a decline leaves the image to the painter.
    std::vector<std::pair<AxisPathFill, QColor>> pieces;
    pieces.reserve(shadows.size() + 1);
    for (const ui::BoxShadow& s : shadows) {
      // One declined shadow ends the loop early, which leaves fewer pieces than shadows. Both size
      // tests below then fail and the whole background goes to the painter.
      auto fill = AxisPathFill::of(outer.translated(s.offset), toImage, image.size());
      if (!fill) break;
      pieces.emplace_back(std::move(*fill), s.color);
    }
    if (pieces.size() == shadows.size() && color) {
      if (auto fill = AxisPathFill::of(outer, toImage, image.size()))
        pieces.emplace_back(std::move(*fill), *color);
    }
    // Two shadows and a colour need three pieces; with no shadows and no colour, zero pieces match
    // and nothing is drawn.
    if (pieces.size() == shadows.size() + (color ? 1 : 0)) {
      for (const auto& [fill, c] : pieces) fill.draw(image, c);
      return;
    }
  }
  paintThroughPainter(image, toImage, rect, *this, &PixelDecoration::paintBackground);
}

void PixelDecoration::paintForegroundInto(QImage& image, const QTransform& toImage,
                                          const QRectF& rect) const {
  if (border.strokeWidth <= 0) return;
  const QPainterPath outer = border.getOuterPath(rect);
  if (outer.isEmpty()) return;
  // The painter draws outlines of a pixel or less with its thin-line stroker instead.
  const double scale = std::min(std::abs(toImage.m11()), std::abs(toImage.m22()));
  // The width is measured in image pixels at the smaller of the two scales: a stroke of 3 at scale
  // 0.3 is 0.9 pixels and goes to the painter.
  if (border.strokeWidth * scale > 1) {
    // The painter's own stroker gives the outline's shape, so its joins are the painter's.
    QPainterPathStroker stroker;
    stroker.setWidth(border.strokeWidth);
    stroker.setJoinStyle(Qt::MiterJoin);
    if (fillAxisAlignedPath(image, stroker.createStroke(outer), toImage, border.color)) return;
  }
  paintThroughPainter(image, toImage, rect, *this, &PixelDecoration::paintForeground);
}

namespace {

using PaintPart = void (PixelDecoration::*)(QPainter&, const QRectF&) const;
using LayerPart = void (PixelDecoration::*)(QImage&, const QTransform&, const QRectF&) const;

// Boxes in a row sit at the same subpixel phase, give or take the last bits of a double; the
// rasterizer's fixed point cannot tell such offsets apart.
double subpixel(double offset) {
  // Snaps to multiples of 1/1048576, so that offsets such as 0.1 + 0.2 and 0.3 give equal keys and
  // equal hashes. Without it, boxes in a row could each make their own image.
  return std::round(offset * 1048576.0) / 1048576.0;
}

// What decides a layer's pixels.
struct LayerKey {
  // The whole decoration is kept, so equality settles what a hash collision leaves open. Anything
  // new that affects the pixels must become part of this key, or boxes of different looks would
  // share an image.
  PixelDecoration decoration;
  bool background = false;
  QSizeF size;
  QSize region;
  QTransform placement;  // its offset in whole millionths (see subpixel())
  bool operator==(const LayerKey&) const = default;
};

struct LayerKeyHash {
  std::size_t operator()(const LayerKey& k) const {
    const PixelBorder& b = k.decoration.border;
    std::size_t h =
        qHashMulti(0, k.background, k.size.width(), k.size.height(), k.region, k.placement.dx(),
                   k.placement.dy(), k.placement.m11(), k.placement.m22(), b.step, b.cornerRadius,
                   b.color.rgba(), b.strokeWidth);
    if (k.decoration.color) h = qHashMulti(h, k.decoration.color->rgba());
    for (const ui::BoxShadow& s : k.decoration.shadows)
      h = qHashMulti(h, s.color.rgba(), s.offset.x(), s.offset.y());
    return h;
  }
};

// Layer images by what they show, shared by the boxes alive now and kept for later ones: a new
// screen of the same looks (a hub made again after a battle) draws them back instead of stroking
// them again. Beyond kKeptLayerBytes, images no box holds go, least recently drawn first.
struct SharedLayer {
  LayerKey key;
  QImage image;
};

struct SharedLayers {
  // Owns the entries; the map holds iterators into it. That works because list iterators stay
  // valid when entries are moved by splice or when others are erased. The list, the map and the
  // byte count must change together.
  std::list<SharedLayer> order;  // least recently drawn first
  std::unordered_map<LayerKey, std::list<SharedLayer>::iterator, LayerKeyHash> byKey;
  std::size_t bytes = 0;
  int made = 0;

  void trim(std::size_t limit = RenderPixelDecoratedBox::kKeptLayerBytes) {
    for (auto it = order.begin(); bytes > limit && it != order.end();) {
      // A detached image is referenced by this list alone. Images still held by a box are passed
      // over, since dropping them would free no memory, so the total can stay above the limit
      // after a trim.
      if (!it->image.isDetached()) {
        ++it;
        continue;
      }
      bytes -= std::size_t(it->image.sizeInBytes());
      // The key lives inside the list entry, so the map entry has to go first.
      byKey.erase(it->key);
      it = order.erase(it);
    }
  }
};

// Never destroyed: boxes held by statics may go after it at exit.
SharedLayers& sharedLayers() {
  static auto* layers = [] {
    auto* made = new SharedLayers;
    // The handle is kept for the life of the process along with the store. A release request trims
    // to zero, which still leaves the images that boxes hold.
    new CacheRegistry::Handle(CacheRegistry::add({.name = "decorated box layers",
                                                  .limit = RenderPixelDecoratedBox::kKeptLayerBytes,
                                                  .bytes = [made] { return made->bytes; },
                                                  .release = [made] { made->trim(0); }}));
    return made;
  }();
  return *layers;
}

QImage sharedLayer(const LayerKey& key, LayerPart part, const QTransform& toLayer,
                   const QRectF& rect) {
  SharedLayers& layers = sharedLayers();
  if (auto found = layers.byKey.find(key); found != layers.byKey.end()) {
    // A hit moves the entry to the recently used end. A box redrawing the layer it already holds
    // does not come here, so the order follows lookups rather than single paints.
    layers.order.splice(layers.order.end(), layers.order, found->second);
    return found->second->image;
  }
  QImage image = LayerBuffers::image(key.region);
  // The shape covers only part of the region, and the rest must let what lies beneath show
  // through.
  image.fill(Qt::transparent);
  (key.decoration.*part)(image, toLayer, rect);
  ++layers.made;
  layers.bytes += std::size_t(image.sizeInBytes());
  layers.order.push_back({key, image});
  layers.byKey.emplace(key, std::prev(layers.order.end()));
  // The local copy still references the new image, so this trim cannot evict it, even when it
  // alone exceeds the limit.
  layers.trim();
  return image;
}

// Paints one part of a decoration through its layer: again only when what it depends on changed.
void paintDecorationLayer(QPainter& painter, const QRectF& rect, const PixelDecoration& decoration,
                          RenderPixelDecoratedBox::Layer& layer, PaintPart part) {
  const QTransform device = painter.deviceTransform();
  // A layer is copied pixel for pixel, which fits only translation and scaling. With opacity below
  // 1 the painter fades each shadow and the fill separately, which fading one finished image would
  // not reproduce. Such cases are painted directly.
  if (!painter.device() || device.type() > QTransform::TxScale || painter.opacity() < 1 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
    (decoration.*part)(painter, rect);
    return;
  }
  // The region must hold what falls outside the box: half the stroke and the shifted shadows. With
  // a stroke of 3 and a shadow offset of 4 the reach is 4, and with the 2 spare units the margin
  // at scale 2 is 12 device pixels.
  double reach = decoration.border.strokeWidth;
  for (const ui::BoxShadow& s : decoration.shadows)
    reach = std::max(reach, std::max(std::abs(s.offset.x()), std::abs(s.offset.y())));
  const double margin = (reach + 2) * std::max(std::abs(device.m11()), std::abs(device.m22()));
  const QRect region =
      device.mapRect(rect).adjusted(-margin, -margin, margin, margin).toAlignedRect();
  if (region.isEmpty() || region.width() > 4096 || region.height() > 4096) {
    (decoration.*part)(painter, rect);
    return;
  }
  // Subtracting the region's whole-pixel corner leaves only the subpixel phase to matter. With a
  // margin of 6, a box at device x 10.25 has its region start at 4 and lands at 6.25; moved to
  // 15.25, its region starts at 9 and it lands at 6.25 again, so the layer is reused.
  const QTransform toLayer = device * QTransform::fromTranslate(-region.x(), -region.y());
  // Where the box's own corner lands in the layer, to the subpixel.
  const QTransform placement = QTransform::fromTranslate(rect.x(), rect.y()) * toLayer;
  // The first paint always enters, as a null image has no size. This test uses the unrounded
  // placement, so a last-bit difference costs a lookup, which the rounded key then answers with
  // the same image.
  if (layer.image.size() != region.size() || layer.placement != placement ||
      layer.size != rect.size() || !(layer.decoration == decoration)) {
    // The layer's painter works from the box's own rect; a box elsewhere with the same key draws
    // the same pixels from its rect, so the first one's drawing serves them all.
    layer.image = sharedLayer(
        {.decoration = decoration,
         .background = part == &PixelDecoration::paintBackground,
         .size = rect.size(),
         .region = region.size(),
         .placement = QTransform(placement.m11(), 0, 0, placement.m22(), subpixel(placement.dx()),
                                 subpixel(placement.dy()))},
        part == &PixelDecoration::paintBackground ? &PixelDecoration::paintBackgroundInto
                                                  : &PixelDecoration::paintForegroundInto,
        toLayer, rect);
    layer.placement = placement;
    layer.size = rect.size();
    layer.decoration = decoration;
  }
  const double dpr = painter.device()->devicePixelRatioF();
  painter.save();
  // Replaces the world transform so that one unit is one device pixel: at a ratio of 2, the scale
  // of 1/2 cancels the device's own 2. The region is already in device pixels, so the image is not
  // resampled.
  painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
  painter.drawImage(region.topLeft(), layer.image);
  painter.restore();
}

}  // namespace

void RenderPixelDecoratedBox::paint(ui::PaintContext& context, QPointF offset) {
  const QRectF rect(offset, size());
  // The background and the outline need separate layers because the children are painted between
  // them; the outline therefore covers the edges of the children.
  paintDecorationLayer(context.painter(), rect, decoration, back_,
                       &PixelDecoration::paintBackground);
  paintChildren(context, offset);
  paintDecorationLayer(context.painter(), rect, decoration, front_,
                       &PixelDecoration::paintForeground);
}

int RenderPixelDecoratedBox::sharedLayerCount() {
  int n = 0;
  // An image shared beyond the list's own reference counts as alive, once however many boxes hold
  // it.
  for (const SharedLayer& layer : sharedLayers().order) n += layer.image.isDetached() ? 0 : 1;
  return n;
}

std::size_t RenderPixelDecoratedBox::keptLayerBytes() {
  return sharedLayers().bytes;
}

int RenderPixelDecoratedBox::layersMade() {
  return sharedLayers().made;
}

void PixelDecoratedBox::apply(RenderPixelDecoratedBox& r) const {
  // A repaint is enough, as the decoration takes no part in this box's layout; space for the
  // border comes from the padding that PixelFrame adds.
  if (ui::assignIfChanged(r.decoration, decoration)) r.markNeedsPaint();
}

// Wraps from the inside out: alignment, padding, decorated box, constraints, then fixed size. The
// width and height therefore include the padding, and the decoration is drawn around it. With a
// padding of 8, a stroke of 3 and padByBorder set, the child sits 11 in from each side.
ui::WidgetPtr PixelFrame::build(ui::BuildContext&) const {
  ui::EdgeInsets pad = args.padding;
  if (args.padByBorder) {
    const ui::EdgeInsets d = args.decoration.border.dimensions();
    pad = {pad.left + d.left, pad.top + d.top, pad.right + d.right, pad.bottom + d.bottom};
  }
  ui::WidgetPtr inner = args.child;
  if (inner && args.alignment)
    inner = ui::Align::make({.alignment = *args.alignment, .child = inner});
  if (pad != ui::EdgeInsets{}) inner = ui::Padding::make({.padding = pad, .child = inner});
  ui::WidgetPtr box = PixelDecoratedBox::make({.decoration = args.decoration, .child = inner});
  if (args.constraints)
    box = ui::ConstrainedBox::make({.constraints = *args.constraints, .child = box});
  // Negative means not set. One given dimension is enough to add the box, and the other is then
  // passed on still negative.
  if (args.width >= 0 || args.height >= 0) {
    box = ui::SizedBox::make({.width = args.width, .height = args.height, .child = box});
  }
  return box;
}

}  // namespace grivvet::kit
