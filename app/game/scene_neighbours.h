#pragma once
// What the battle scene uses of the widget kit: the pixel font and the species visual
// configuration, in the least form the scene needs. (The effect stand-ins that once lived here
// are in their families' files under fx/.)

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "engine/position_component.h"
#include "simulation/battle_log.h"
#include "simulation/fighter.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// --- Pixel font ----------------------------------------------------------------------------------
// The display font belongs to the widget kit, which sits above the scene: the scene reads it
// through this adapter, which the app fills once the kit's font has loaded
// (BitmapFont::setApp(BitmapFont::adapt(font))). Until then the scene has no font: rows lay out
// with the stand-in measures and draw nothing.
struct SpriteGlyph {
  double srcX = 0, srcY = 0, width = 0, height = 0, yOffset = 0;
};

class BitmapFont {
 public:
  static constexpr double kLineHeight = 170;
  // The app's font, or null before the app has handed one over. A font handed over stays
  // valid for the run (a later one replaces it for new texts only); null changes nothing.
  static const BitmapFont* app();
  static void setApp(std::shared_ptr<const BitmapFont> font);
  // The scene's view of a loaded font: its atlas, line height and the glyph of every character
  // it has (Font: the kit's font type, with kCharacters, image(), lineHeight(), getGlyph()).
  template <class Font>
  static std::shared_ptr<const BitmapFont> adapt(const Font& font);

  BitmapFont(QImage atlas, double lineHeight, QHash<QChar, SpriteGlyph> glyphs);
  const QImage& atlas() const { return atlas_; }
  double lineHeight() const { return lineHeight_; }
  // The glyph of the character, else of its upper-case form, else null.
  const SpriteGlyph* getGlyph(QChar c) const;

 private:
  QImage atlas_;
  double lineHeight_;
  QHash<QChar, SpriteGlyph> glyphs_;
};

template <class Font>
std::shared_ptr<const BitmapFont> BitmapFont::adapt(const Font& font) {
  QHash<QChar, SpriteGlyph> glyphs;
  for (const QChar c : QString::fromLatin1(Font::kCharacters))
    if (const auto* g = font.getGlyph(c))
      glyphs.insert(c, SpriteGlyph{g->x, g->y, g->width, g->height, g->yOffset});
  return std::make_shared<const BitmapFont>(font.image(), font.lineHeight(), std::move(glyphs));
}

// Text in the pixel font, anchored as given; its size follows the text.
class BitmapTextComponent : public PositionComponent {
 public:
  BitmapTextComponent(QString text, double scaleFactor, Anchor anchor, QPointF position,
                      int priority);
  QString text() const { return text_; }
  void setText(QString text);
  double scaleFactor() const { return scaleFactor_; }
  void setScaleFactor(double f);
  void render(QPainter& painter) override;

 private:
  void measure();
  QString text_;
  double scaleFactor_;
};

// --- Species visual configuration ------------------------------------------------------------
struct SpritePositionConfig {
  QPointF offset{0, 0};
  double scale = 1.0;
};
// The "battle" entry of the species' configuration for a pose, or the default.
SpritePositionConfig getBattleAnimConfig(Species species, const QString& pose);
// A named effect anchor of the species as a fraction of the sprite size, or none.
std::optional<QPointF> speciesFxAnchor(Species species, const QString& name);

}  // namespace grivvet::game
