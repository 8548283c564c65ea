#include "kit/bitmapfont/bitmap_text.h"

#include <QPainter>

#include <cmath>

namespace grivvet::kit {

ColorFilter bitmapTextFilter(const QColor& color) {
  if (color.toHsv().hsvSaturationF() < 0.2) return ColorFilter::mode(color, BlendMode::Modulate);
  return ColorFilter::matrix(ColorMatrix::hueRotation(visuals::hueDegrees(color) - 45));
}

// ----- BitmapText -------------------------------------------------------------------------------

namespace {

FilteredImageCache& filterCache() {
  static FilteredImageCache cache(64);
  return cache;
}

class BitmapTextPainter final : public ui::CustomPainter {
 public:
  BitmapTextPainter(QString text, std::shared_ptr<const visuals::BitmapFont> font, double scale,
                    std::optional<QColor> color, double letterSpacing, std::optional<double> wrap)
      : text_(std::move(text)),
        font_(std::move(font)),
        scale_(scale),
        color_(color),
        ls_(letterSpacing),
        wrap_(wrap) {}

  void paint(QPainter& painter, QSizeF) override {
    const QImage atlas =
        color_ ? filterCache().get(font_->image(), bitmapTextFilter(*color_)) : font_->image();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double s = scale_;
    font_->layoutText(text_, s, ls_, wrap_, [&](const visuals::SpriteGlyph& g, QPointF pen) {
      painter.drawImage(QRectF(pen.x(), pen.y() + g.yOffset * s, g.width * s, g.height * s), atlas,
                        QRectF(g.x, g.y, g.width, g.height));
    });
    painter.restore();
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const BitmapTextPainter*>(&old);
    return !o || o->text_ != text_ || o->scale_ != scale_ || o->color_ != color_ || o->ls_ != ls_ ||
           o->wrap_ != wrap_;
  }

 private:
  QString text_;
  std::shared_ptr<const visuals::BitmapFont> font_;
  double scale_;
  std::optional<QColor> color_;
  double ls_;
  std::optional<double> wrap_;
};

}  // namespace

void warmBitmapTextColours(const std::vector<QColor>& colours) {
  const auto font = visuals::BitmapFont::shared();
  if (!font || font->image().isNull()) return;
  for (const QColor& c : colours) filterCache().get(font->image(), bitmapTextFilter(c));
}

BitmapText::Resolved BitmapText::resolve(const visuals::BitmapFont& font, const Args& a) {
  double scale = a.scale;
  std::optional<double> wrap = a.maxWidth;
  if (a.fitToWidth && a.maxWidth && std::isfinite(*a.maxWidth)) {
    const double w = font.measureText(a.text, scale, a.letterSpacing).width();
    if (w > *a.maxWidth && w > 0) scale *= *a.maxWidth / w;
    wrap.reset();
  }
  return {scale, wrap, font.measureText(a.text, scale, a.letterSpacing, wrap)};
}

ui::WidgetPtr BitmapText::build(ui::BuildContext&) const {
  const auto font = visuals::BitmapFont::shared();
  if (!font) {
    return ui::Text::make(args.text, {.fontWeight = 700, .color = QColor(Qt::red)});
  }
  const Resolved r = resolve(*font, args);
  return ui::CustomPaint::make(
      {.painter = std::make_shared<BitmapTextPainter>(args.text, font, r.scale, args.color,
                                                      args.letterSpacing, r.wrapWidth),
       .size = r.size});
}

}  // namespace grivvet::kit
