/*
 * Stretches an image behind a child in pieces, so that corners or end caps need not stretch with
 * the rest. Two functions only compute pairs of image and box rectangles; paintSlicePieces draws
 * such a list, aligned to whole pixels where the painter's transform allows it. The states fetch
 * the image and hand it to a painter, which computes the pieces from its current size at each
 * paint. While the image is null no painter is made and the child stands alone.
 */
#include "kit/widgets/slice_box.h"

#include "kit/utils/kit_services.h"
#include "kit/widgets/device_image_cache.h"

#include <QPainter>

#include <cmath>

namespace grivvet::kit {

namespace {
QSizeF roundedBox(QSizeF box) {
  return {std::round(box.width()), std::round(box.height())};
}

std::vector<SlicePiece> fitWhole(QSize image, QSizeF box) {
  const double W = image.width(), H = image.height();
  if (W <= 0 || H <= 0) return {};
  // The 1.0 keeps a small image from being enlarged. A 40 × 20 image in a 20 × 20 box gets scale
  // 0.5 and lands as 20 × 10 at (0, 5).
  const double scale = std::min({1.0, box.width() / W, box.height() / H});
  const double w = W * scale, h = H * scale;
  return {{QRectF(0, 0, W, H), QRectF((box.width() - w) / 2, (box.height() - h) / 2, w, h)}};
}

QRectF ltrb(double l, double t, double r, double b) {
  return QRectF(QPointF(l, t), QPointF(r, b));
}
}  // namespace

std::vector<SlicePiece> nineSlicePieces(QSize image, const ui::EdgeInsets& s,
                                        const std::optional<ui::EdgeInsets>& dest, QSizeF box) {
  const QSizeF b = roundedBox(box);
  const double W = image.width(), H = image.height(), BW = b.width(), BH = b.height();
  // Such insets would overlap in the image and leave a middle of negative size. Insets that
  // exactly fill it pass, and paintSlicePieces skips the empty middle.
  if (s.left + s.right > W || s.top + s.bottom > H) return fitWhole(image, b);
  ui::EdgeInsets d = dest.value_or(s);
  // Corners too big for the box are squeezed, each axis by itself, while their source rectangles
  // stay whole. With insets of 16 all round and a 100 × 20 box, k is 20 ÷ 32 = 0.625 vertically:
  // top and bottom become 10, ch is 0, and six pieces remain.
  if (d.left + d.right > BW) {
    const double k = BW / (d.left + d.right);
    d.left *= k;
    d.right *= k;
  }
  if (d.top + d.bottom > BH) {
    const double k = BH / (d.top + d.bottom);
    d.top *= k;
    d.bottom *= k;
  }
  std::vector<SlicePiece> out;
  out.push_back({ltrb(0, 0, s.left, s.top), ltrb(0, 0, d.left, d.top)});
  out.push_back({ltrb(W - s.right, 0, W, s.top), ltrb(BW - d.right, 0, BW, d.top)});
  out.push_back({ltrb(0, H - s.bottom, s.left, H), ltrb(0, BH - d.bottom, d.left, BH)});
  out.push_back({ltrb(W - s.right, H - s.bottom, W, H), ltrb(BW - d.right, BH - d.bottom, BW, BH)});
  const double cw = BW - d.left - d.right;
  const double ch = BH - d.top - d.bottom;
  if (cw > 0) {
    out.push_back({ltrb(s.left, 0, W - s.right, s.top), ltrb(d.left, 0, d.left + cw, d.top)});
    out.push_back(
        {ltrb(s.left, H - s.bottom, W - s.right, H), ltrb(d.left, BH - d.bottom, d.left + cw, BH)});
  }
  if (ch > 0) {
    out.push_back({ltrb(0, s.top, s.left, H - s.bottom), ltrb(0, d.top, d.left, d.top + ch)});
    out.push_back(
        {ltrb(W - s.right, s.top, W, H - s.bottom), ltrb(BW - d.right, d.top, BW, d.top + ch)});
  }
  if (cw > 0 && ch > 0) {
    out.push_back({ltrb(s.left, s.top, W - s.right, H - s.bottom),
                   ltrb(d.left, d.top, d.left + cw, d.top + ch)});
  }
  return out;
}

std::vector<SlicePiece> threeSlicePieces(QSize image, double capFraction, QSizeF box) {
  const QSizeF b = roundedBox(box);
  const double W = image.width(), H = image.height(), BW = b.width(), BH = b.height();
  const double cap = std::round(capFraction * W);
  double left = cap, right = cap;
  // Caps that do not fit are cropped, not squeezed, because left and right bound the source as
  // well. With cap 40 and BW 61, left is 30 and right 31; the floor keeps the seam on a whole
  // pixel.
  if (2 * cap > BW) {
    left = std::floor(BW / 2);
    right = BW - left;
  }
  std::vector<SlicePiece> out;
  out.push_back({ltrb(0, 0, left, H), ltrb(0, 0, left, BH)});
  out.push_back({ltrb(W - right, 0, W, H), ltrb(BW - right, 0, BW, BH)});
  const double m = BW - left - right;
  if (m > 0) out.push_back({ltrb(cap, 0, W - cap, H), ltrb(left, 0, left + m, BH)});
  return out;
}

void paintSlicePieces(QPainter& painter, const QImage& image,
                      const std::vector<SlicePiece>& pieces) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Under a non-whole scale each piece would round its own edges, and neighbours can miss a
  // pixel column between them: snap the shared edges to whole pixels instead.
  const QTransform world = painter.worldTransform();
  // Up to TxScale an upright rectangle stays upright, so its edges can be rounded. Rotated or
  // sheared pieces are drawn through the painter's own transform.
  const bool snap = world.type() <= QTransform::TxScale;
  // The targets are mapped by `world` below, so a transform left on the painter would apply twice;
  // restore() brings it back.
  if (snap) painter.resetTransform();
  std::vector<DeviceImageDraw> draws;
  draws.reserve(pieces.size());
  for (const SlicePiece& p : pieces) {
    if (p.target.width() <= 0 || p.target.height() <= 0 || p.source.width() <= 0 ||
        p.source.height() <= 0)
      continue;
    if (!snap) {
      draws.push_back({p.target, p.source});
      continue;
    }
    // Neighbours round a shared edge alike: at scale 1.25 an edge at 10 maps to 12.5 and becomes
    // 13 for both, with no gap or overlap.
    const QRectF d = world.mapRect(p.target);
    const QRectF target(QPointF(std::round(d.left()), std::round(d.top())),
                        QPointF(std::round(d.right()), std::round(d.bottom())));
    // Rounding can close up a thin piece: one from 10.0 to 10.4 becomes empty and is dropped.
    if (!target.isEmpty()) draws.push_back({target, p.source});
  }
  // A plate a new screen paints again is copied from the one kept, not stretched again.
  if (snap && DeviceImageCache::usable(painter)) {
    DeviceImageCache::draw(painter, image, draws);
  } else {
    for (const DeviceImageDraw& d : draws) painter.drawImage(d.target, image, d.source);
  }
  painter.restore();
}

namespace {

class NineSlicePainter final : public ui::CustomPainter {
 public:
  NineSlicePainter(QImage image, ui::EdgeInsets slice, std::optional<ui::EdgeInsets> dest)
      : image_(std::move(image)), slice_(slice), dest_(dest) {}
  void paint(QPainter& painter, QSizeF size) override {
    paintSlicePieces(painter, image_, nineSlicePieces(image_.size(), slice_, dest_, size));
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const NineSlicePainter*>(&old);
    // Copies of a QImage share their cacheKey, so one number stands in for comparing pixels. A
    // painter of another type always causes a repaint.
    return !o || o->image_.cacheKey() != image_.cacheKey() || o->slice_ != slice_ ||
           o->dest_ != dest_;
  }

 private:
  QImage image_;
  ui::EdgeInsets slice_;
  std::optional<ui::EdgeInsets> dest_;
};

class ThreeSlicePainter final : public ui::CustomPainter {
 public:
  ThreeSlicePainter(QImage image, double cap) : image_(std::move(image)), cap_(cap) {}
  void paint(QPainter& painter, QSizeF size) override {
    paintSlicePieces(painter, image_, threeSlicePieces(image_.size(), cap_, size));
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const ThreeSlicePainter*>(&old);
    return !o || o->image_.cacheKey() != image_.cacheKey();
  }

 private:
  QImage image_;
  double cap_;
};

ui::WidgetPtr childOrShrink(const ui::WidgetPtr& child) {
  // A null child becomes an empty box, so build has a widget to return even with no image.
  return child ? child : ui::SizedBox::shrink();
}

class NineSliceState final : public ui::StateOf<NineSliceBox> {
 public:
  void initState() override { image_ = KitImages::get(widget().args.imagePath); }
  void didUpdateWidget(const ui::StatefulWidget& old) override {
    // Only a new path fetches the image again; changed insets reach the painter through build,
    // which reads them from the widget.
    if (static_cast<const NineSliceBox&>(old).args.imagePath != widget().args.imagePath) {
      image_ = KitImages::get(widget().args.imagePath);
    }
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    const auto& a = widget().args;
    if (image_.isNull()) return childOrShrink(a.child);
    return ui::CustomPaint::make(
        {.painter = std::make_shared<NineSlicePainter>(image_, a.sliceInsets, a.destInsets),
         .child = a.child});
  }

 private:
  QImage image_;
};

class ThreeSliceState final : public ui::StateOf<ThreeSliceBox> {
 public:
  void initState() override { image_ = KitImages::get(widget().args.imagePath); }
  ui::WidgetPtr build(ui::BuildContext&) override {
    const auto& a = widget().args;
    if (image_.isNull()) return childOrShrink(a.child);
    return ui::CustomPaint::make(
        {.painter = std::make_shared<ThreeSlicePainter>(image_, a.capFraction), .child = a.child});
  }

 private:
  QImage image_;
};

}  // namespace

std::shared_ptr<ui::State> NineSliceBox::createState() const {
  return std::make_shared<NineSliceState>();
}
std::shared_ptr<ui::State> ThreeSliceBox::createState() const {
  return std::make_shared<ThreeSliceState>();
}

}  // namespace grivvet::kit
