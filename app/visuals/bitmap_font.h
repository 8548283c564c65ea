#pragma once
// The hand-painted display font: its glyph atlas and table and the measuring rule every text in
// it (the kit's BitmapText, the scene's BitmapTextComponent) sizes itself by; and bitmapTintFilter,
// which shifts the atlas's gold, or an effect's art, towards a colour.

#include "canvas/color_filter.h"

#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace grivvet::visuals {

struct SpriteGlyph {
  double x = 0, y = 0, width = 0, height = 0, yOffset = 0;
};

class BitmapFont {
 public:
  static constexpr double kLineHeight = 170;
  static constexpr const char* kAtlasPath = "assets/images/ui/font_grid_fancy.png";
  static constexpr const char* kCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?+-.";

  // A font over an atlas image with the fixed glyph table.
  explicit BitmapFont(QImage atlas);

  // Reads and decodes the atlas through the app's asset delivery and makes it the process-wide
  // font. Throws std::runtime_error("Required asset unavailable: <path>") when it cannot be read.
  static QCoro::Task<> load();
  // The process-wide font; null until a load has succeeded.
  static std::shared_ptr<const BitmapFont> shared();
  // Replaces the process-wide font. A replaced font stays alive for the run: scene texts keep a
  // plain pointer to the font they were made with.
  static void setShared(std::shared_ptr<const BitmapFont> font);

  const QImage& image() const { return image_; }
  double lineHeight() const { return kLineHeight; }
  // The glyph of the character, else of its upper-case form, else null.
  const SpriteGlyph* getGlyph(QChar c) const;
  // The size the text takes; maxWidth absent (or infinite) means no wrapping.
  QSizeF measureText(const QString& text, double scale, double letterSpacing = 0,
                     std::optional<double> maxWidth = std::nullopt) const;
  // Walks the text as measuring does, calling visit for every glyph at its pen position.
  using GlyphVisitor = std::function<void(const SpriteGlyph&, QPointF pen)>;
  QSizeF layoutText(const QString& text, double scale, double letterSpacing,
                    std::optional<double> maxWidth, const GlyphVisitor& visit) const;

 private:
  QImage image_;
  QHash<QChar, SpriteGlyph> glyphs_;
};

// Recolours art whose dominant hue is sourceHue towards `color`: a hue rotation with the rows
// scaled by the colour's components; greys, white and black (saturation below 0.2) multiply.
ColorFilter bitmapTintFilter(const QColor& color, double sourceHue = 45);
// The hue of a colour in degrees; 0 for colours without one (greys).
double hueDegrees(const QColor& color);

}  // namespace grivvet::visuals
