/*
 * Draws a species' reference picture inside a nine-slice frame over a dark well. The species text
 * is parsed first, and the parsed species' own name then selects both the image file and the crop
 * rectangle. The square's side comes from the size argument or, without one, from the layout
 * constraints.
 */
#include "kit/widgets/fighter_portrait.h"

#include "kit/utils/kit_services.h"
#include "kit/utils/portrait_config.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/slice_box.h"
#include "models/species.h"

#include <QPainter>

namespace grivvet::kit {
namespace {

class PortraitPainter final : public ui::CustomPainter {
 public:
  PortraitPainter(QImage image, QRectF rect, bool mirrored)
      : image_(std::move(image)), rect_(rect), mirrored_(mirrored) {}
  void paint(QPainter& p, QSizeF size) override {
    // A text that names no species ends up here with a null image, so the frame and well show with
    // nothing on top.
    if (image_.isNull()) return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Within whatever clip the parent set (a scrolled list), never in place of it.
    p.setClipRect(QRectF(QPointF(), size), Qt::IntersectClip);
    // Maps x to width - x: in a box 84 wide, a point at 10 lands at 74. The box maps onto itself,
    // so the clip set before still fits.
    if (mirrored_) {
      p.translate(size.width(), 0);
      p.scale(-1, 1);
    }
    p.drawImage(rect_, image_);
    p.restore();
  }
  // Copies of a QImage share a cache key, so a rebuild with the same picture costs no repaint and
  // no pixel comparison.
  bool shouldRepaint(const ui::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const PortraitPainter*>(&old);
    return !o || o->image_.cacheKey() != image_.cacheKey() || o->rect_ != rect_ ||
           o->mirrored_ != mirrored_;
  }

 private:
  QImage image_;
  QRectF rect_;
  bool mirrored_;
};

// The frame's padding takes 8 from each side, so a portrait of 100 has a picture area of 84. The
// crop rectangle must be worked out for that inner side, not the outer one; below 16 it is held at
// 0.
ui::WidgetPtr portraitOf(const QString& species, bool facingRight, double side) {
  const double S = std::max(0.0, side - 16);
  const auto path = FighterPortrait::referencePath(species);
  const QImage image = path ? KitImages::get(*path) : QImage();
  auto picture =
      ui::CustomPaint::make({.painter = std::make_shared<PortraitPainter>(
                                 image, FighterPortrait::pictureRect(species, S), !facingRight)});
  auto well =
      PixelDecoratedBox::make({.decoration = {.color = QColor(0x54, 0x37, 0x29, 100),
                                              .border = {2, 8, QColor(0x1B, 0x11, 0x0C, 200), 3}}});
  return ui::SizedBox::make(
      {.width = side,
       .height = side,
       .child = NineSliceBox::make(
           {.imagePath = QStringLiteral("assets/images/ui/panel_bg.png"),
            .sliceInsets = ui::EdgeInsets::all(75),
            .child = ui::Padding::make(
                {.padding = ui::EdgeInsets::all(8),
                 .child = ui::Stack::make(
                     {.fit = ui::StackFit::Expand,
                      .children = {well, ui::Clip::rect(std::move(picture))}})})})});
}

}  // namespace

// The path is built from the parsed species' name, never from the caller's text, so every spelling
// that parses to one species leads to the same file.
std::optional<QString> FighterPortrait::referencePath(const QString& species) {
  const auto s = speciesFromString(species.toStdString());
  if (!s) return std::nullopt;
  return QStringLiteral("assets/images/characters/%1/reference.png")
      .arg(QString::fromUtf8(nameOf(*s)));
}

QRectF FighterPortrait::pictureRect(const QString& species, double side) {
  const auto s = speciesFromString(species.toStdString());
  const PortraitConfig config =
      s ? portraitConfigFor(QString::fromUtf8(nameOf(*s))) : PortraitConfig{};
  return portraitImageRect(config, side);
}

ui::WidgetPtr FighterPortrait::build(ui::BuildContext&) const {
  if (args.size) return portraitOf(args.species, args.facingRight, *args.size);
  const QString species = args.species;
  const bool right = args.facingRight;
  // The builder captures copies instead of this because it runs later, during layout. The shorter
  // side wins: a space of 120 × 90 gives a portrait of 90.
  return ui::LayoutBuilder::make([species, right](ui::BuildContext&, const ui::BoxConstraints& c) {
    return portraitOf(species, right, std::min(c.maxWidth, c.maxHeight));
  });
}

}  // namespace grivvet::kit
