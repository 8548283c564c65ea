/*
 * Paints small pictures from three sources: cells of an icon sheet, lists of rectangles and whole
 * asset images. Tinted sheet icons go through a shared cache of recoloured sheets, which warming
 * fills ahead of time and painting reads with the same key. Asset images are shown by a render
 * object of their own that picks a drawing route by fit, smoothing and the clip in force.
 */
#include "kit/widgets/icons.h"

#include "canvas/cache_registry.h"
#include "canvas/color_filter.h"
#include "grivvet/ui/render_layout.h"
#include "grivvet/ui/render_paint.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/device_image_cache.h"
#include "kit/widgets/pixel_border.h"

#include <QPainter>

namespace grivvet::kit {

namespace {
// Each tint is of a whole sheet: a battle's status badges take a few, which the hub after it
// has no use for, so they go with the battle; the hub tints its own again when it paints.
FilteredImageCache& tintCache() {
  // Function statics are destroyed in reverse order, so the registry handle goes before the cache
  // its callbacks use. Both are made on the first call, so the registry knows nothing of this
  // cache until a tint is first asked for.
  static FilteredImageCache cache(128);
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "icon tints",
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return cache.bytes(); },
                          .release = [] { cache.clear(); }});
  return cache;
}
}  // namespace

SpriteIconPainter SpriteIconPainter::cell(QImage sheet, int index, std::optional<QColor> tint,
                                          BlendMode mode) {
  // Index 6 gives row 1, column 2. The 4 here must match the default row and column counts in
  // Args, which this call leaves as they are.
  return SpriteIconPainter({.image = std::move(sheet),
                            .row = index / 4,
                            .column = index % 4,
                            .tint = tint,
                            .blendMode = mode});
}

// A sheet 130 wide with 4 columns has cells of 32.5, so column 1 runs from 32.5 to 65. The far
// edge is computed from the next cell's index, so neighbours meet at exactly the same value.
QRectF SpriteIconPainter::sourceRect(QSize sheet, int row, int column, int rows, int columns) {
  const double cw = double(sheet.width()) / columns, ch = double(sheet.height()) / rows;
  return QRectF(QPointF(column * cw, row * ch), QPointF((column + 1) * cw, (row + 1) * ch));
}

void SpriteIconPainter::paint(QPainter& painter, QSizeF size) {
  if (args.image.isNull()) return;
  // The whole sheet is tinted, not the cell, so all icons with the same sheet, tint and mode share
  // one cached copy. The source rectangle is still measured on the untinted sheet, which relies on
  // both having the same size.
  const QImage img =
      args.tint ? tintCache().get(args.image, ColorFilter::mode(*args.tint, args.blendMode))
                : args.image;
  const QRectF box(QPointF(), size);
  QRect clip;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The box is mapped to device pixels and rounded outward, so an edge from 10.4 to 20.2 becomes
  // 10 to 21. The opacity multiplies what the painter already has: 0.5 inside a parent at 0.4
  // draws at 0.2.
  if (args.opacity < 1) {
    clip = painter.deviceTransform().mapRect(box).toAlignedRect();
    painter.setOpacity(painter.opacity() * args.opacity);
  }
  drawImageNearest(painter, box, img,
                   sourceRect(args.image.size(), args.row, args.column, args.rows, args.columns),
                   clip);
  painter.restore();
}

bool SpriteIconPainter::shouldRepaint(const CustomPainter& old) const {
  const auto* o = dynamic_cast<const SpriteIconPainter*>(&old);
  return !o || o->args.image.cacheKey() != args.image.cacheKey() || o->args.row != args.row ||
         o->args.column != args.column || o->args.tint != args.tint ||
         o->args.blendMode != args.blendMode || o->args.opacity != args.opacity;
}

// The result is dropped on purpose; the call is made for the cache entry it leaves. The filter
// must be built just as in paint, or the first frame would miss the entry and tint again.
void warmSpriteIconTint(const QImage& sheet, QColor tint, BlendMode mode) {
  if (!sheet.isNull()) tintCache().get(sheet, ColorFilter::mode(tint, mode));
}

bool spriteIconTintWarm(const QImage& sheet, QColor tint, BlendMode mode) {
  return tintCache().contains(sheet, ColorFilter::mode(tint, mode));
}

ui::WidgetPtr SpriteIcon(QImage sheet, int index, double size, std::optional<QColor> tint,
                         BlendMode mode) {
  return ui::CustomPaint::make({.painter = std::make_shared<SpriteIconPainter>(
                                    SpriteIconPainter::cell(std::move(sheet), index, tint, mode)),
                                .size = QSizeF(size, size)});
}

// Five 2 × 2 blocks: two steps down from the left edge to the low point at (2, 7), then three up
// to (8, 1).
std::vector<PixelRect> pixelCheckRects(QColor c) {
  return {{c, 0, 5, 2, 2}, {c, 2, 7, 2, 2}, {c, 4, 5, 2, 2}, {c, 6, 3, 2, 2}, {c, 8, 1, 2, 2}};
}
// The black cross is painted first and the green one, a unit smaller on each side, over it, which
// leaves a black outline one unit wide. Swapping the order would hide the green. The minus below
// is built the same way.
std::vector<PixelRect> pixelPlusRects() {
  const QColor k = Qt::black, g(0xFF69F0AE);
  return {{k, 3, 0, 4, 10}, {k, 0, 3, 10, 4}, {g, 4, 1, 2, 8}, {g, 1, 4, 8, 2}};
}
std::vector<PixelRect> pixelMinusRects() {
  return {{Qt::black, 0, 3, 10, 4}, {QColor(0xFFFF5252), 1, 4, 8, 2}};
}
// Each shaft piece moves one unit left and one down but is two units high, so the pieces overlap
// into an unbroken diagonal. The last two narrow it to the tip.
std::vector<PixelRect> pixelPencilRects() {
  const QColor w = Qt::white;
  return {{w, 7, 0, 3, 2}, {w, 6, 1, 3, 2}, {w, 5, 2, 3, 2}, {w, 4, 3, 3, 2}, {w, 3, 4, 3, 2},
          {w, 2, 5, 3, 2}, {w, 1, 6, 3, 2}, {w, 0, 7, 2, 3}, {w, 0, 9, 1, 1}};
}

namespace {
class PixelRectsPainter final : public ui::CustomPainter {
 public:
  explicit PixelRectsPainter(std::vector<PixelRect> rects) : rects_(std::move(rects)) {}
  void paint(QPainter& painter, QSizeF size) override {
    // The unit comes from the width alone, so the box is expected to be square, as pixelIcon makes
    // it. At 14 the unit is 1.4 and edges fall between pixels, hence the antialiasing.
    const double u = size.width() / 10;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const PixelRect& r : rects_)
      painter.fillRect(QRectF(r.left * u, r.top * u, r.width * u, r.height * u), r.color);
    painter.restore();
  }
  bool shouldRepaint(const CustomPainter&) const override { return false; }

 private:
  std::vector<PixelRect> rects_;
};

ui::WidgetPtr pixelIcon(std::vector<PixelRect> rects, double size) {
  return ui::CustomPaint::make({.painter = std::make_shared<PixelRectsPainter>(std::move(rects)),
                                .size = QSizeF(size, size)});
}
}  // namespace

ui::WidgetPtr PixelCheckIcon(double size, QColor color) {
  return pixelIcon(pixelCheckRects(color), size);
}
ui::WidgetPtr PixelPlusIcon() {
  return pixelIcon(pixelPlusRects(), 14);
}
ui::WidgetPtr PixelMinusIcon() {
  return pixelIcon(pixelMinusRects(), 14);
}
ui::WidgetPtr PixelPencilIcon() {
  return pixelIcon(pixelPencilRects(), 16);
}

ui::WidgetPtr NotificationBadge(int count) {
  // Counts below 1 take no space. Otherwise the constraints keep at least 24 × 20, so a single
  // digit still fills a proper badge and longer numbers widen it.
  if (count < 1) return ui::SizedBox::shrink();
  return PixelFrame::make(
      {.decoration = {.color = QColor(0xFF2E7D32),
                      .border = {1, 6, QColor(0xFF4CAF50), 2},
                      .shadows = {{.color = QColor::fromRgba(0x8A000000), .offset = {2, 2}}}},
       .padding = ui::EdgeInsets::symmetric(6, 4),
       .padByBorder = true,
       .constraints = ui::BoxConstraints{24, ui::kInfinity, 20, ui::kInfinity},
       .child =
           ui::Text::make({.text = QString::number(count),
                           .style = {.fontFamily = QString::fromLatin1(ui::Fonts::kPixelFamily),
                                     .fontSize = 8,
                                     .color = QColor(Qt::white)},
                           .textAlign = ui::TextAlign::Center})});
}

namespace {

// The raw image's box, its picture drawn through the device-pixel cache: a backdrop a new screen
// shows again at the same size is copied, not stretched again. Under a slanted clip, which that
// cache cannot take, a picture that has come to rest is written from its own layer.
class RenderKeptImage final : public ui::RenderImage {
 public:
  void paint(ui::PaintContext& context, QPointF offset) override {
    // Smooth scaling, a missing image and an empty box are left to the base class; the code below
    // handles nearest-pixel drawing only.
    if (smooth || image.isNull() || size().isEmpty()) {
      RenderImage::paint(context, offset);
      return;
    }
    const QRectF src = sourceRect.isEmpty() ? QRectF(image.rect()) : sourceRect;
    // The fit comes back as a scale for each axis. A 100 × 50 source contained in a 200 × 200 box
    // scales by 2 to 200 × 100, and the alignment then decides where the spare 100 of height goes.
    const QSizeF scale = ui::applyBoxFit(fit, src.size(), size());
    const QSizeF dest(src.width() * scale.width(), src.height() * scale.height());
    const QPointF at = offset + alignment.inscribe(size(), dest);
    QPainter& p = context.painter();
    p.save();
    // These two fits can make the picture larger than its box, so it is cut at the box edge,
    // within any clip already set.
    if (fit == ui::BoxFit::Cover || fit == ui::BoxFit::None) {
      p.setClipRect(QRectF(offset, size()), Qt::IntersectClip);
    } else if (ui::paintingUnderShapedClip(p)) {
      p.setRenderHint(QPainter::SmoothPixmapTransform, false);
      // When the layer cache declines to draw, control falls through to the ordinary nearest-pixel
      // drawing below, so the picture still appears.
      if (shaped_.draw(p, QRectF(at, dest), image, src)) {
        p.restore();
        return;
      }
    }
    drawImageNearest(p, QRectF(at, dest), image, src);
    p.restore();
  }

 private:
  // Belongs to the render object, which outlives widget rebuilds, so a kept layer isn't lost each
  // time the parent builds again.
  ui::ShapedClipImageCache shaped_;
};

class KeptImage final : public ui::LeafRenderObjectWidget {
 public:
  explicit KeptImage(ui::RawImage::Args a) : LeafRenderObjectWidget(a.key), args(std::move(a)) {}
  std::unique_ptr<ui::RenderBox> createRenderObject(ui::BuildContext&) const override {
    return std::make_unique<RenderKeptImage>();
  }
  // The new render object starts without args and gets them here. The cast holds because
  // createRenderObject makes no other type.
  void updateRenderObject(ui::BuildContext&, ui::RenderBox& b) const override {
    ui::RawImage::apply(args, static_cast<RenderKeptImage&>(b));
  }
  ui::RawImage::Args args;
};

}  // namespace

ui::WidgetPtr PixelImage::build(ui::BuildContext& context) const {
  const QImage img = KitImages::get(args.assetPath);
  // A missing asset yields the caller's replacement or, without one, a box of size zero. Further
  // down, a height of -1 stands for no height given.
  if (img.isNull()) return args.errorBuilder ? args.errorBuilder(context) : ui::SizedBox::shrink();
  return std::make_shared<KeptImage>(ui::RawImage::Args{.image = img,
                                                        .fit = args.fit,
                                                        .alignment = args.alignment,
                                                        .height = args.height.value_or(-1)});
}

}  // namespace grivvet::kit
