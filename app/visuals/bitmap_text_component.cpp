/*
 * Draws a string as one row of glyphs from the shared font. The component's size is measured again
 * whenever the text or scale changes, while render walks the characters with its own pen. Until a
 * font is set, the size is zero and nothing is drawn.
 */
#include "visuals/bitmap_text_component.h"

#include "visuals/bitmap_font.h"

#include <QPainter>

namespace grivvet::visuals {

BitmapTextComponent::BitmapTextComponent(QString text, double scaleFactor, Anchor anchor,
                                         QPointF position, int priority)
    : PositionComponent(position, QSizeF(), anchor),
      text_(std::move(text)),
      scaleFactor_(scaleFactor) {
  setPriority(priority);
  measure();
}

void BitmapTextComponent::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  measure();
}

void BitmapTextComponent::setScaleFactor(double f) {
  if (f == scaleFactor_) return;
  scaleFactor_ = f;
  measure();
}

void BitmapTextComponent::onMount() {
  // The font may have been set since the constructor measured.
  measure();
  paint_.color = Qt::white;
}

void BitmapTextComponent::measure() {
  const auto font = BitmapFont::shared();
  setSize(font ? font->measureText(text_, scaleFactor_) : QSizeF(0, 0));
}

void BitmapTextComponent::render(QPainter& painter) {
  const auto font = BitmapFont::shared();
  if (!font) return;
  const double s = scaleFactor_;
  painter.save();
  // Multiplying keeps any fade already set on the painter.
  painter.setOpacity(painter.opacity() * paint_.clampedOpacity());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  double x = 0;
  for (QChar c : text_) {
    // The font has no glyph for a space, so the lookup below would skip it without moving the pen.
    if (c == QLatin1Char(' ')) {
      x += 0.5 * BitmapFont::kLineHeight * s;
      continue;
    }
    const SpriteGlyph* g = font->getGlyph(c);
    if (!g) continue;
    painter.drawImage(QRectF(x, g->yOffset * s, g->width * s, g->height * s), font->image(),
                      QRectF(g->x, g->y, g->width, g->height));
    x += (g->width + 1) * s;
  }
  painter.restore();
}

}  // namespace grivvet::visuals
