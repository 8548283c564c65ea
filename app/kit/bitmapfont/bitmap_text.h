#pragma once
// The hand-painted display font: its glyph atlas and table, the measuring rule, the UI text
// element BitmapText, the scene's BitmapTextComponent and the hue-shifting bitmapTintFilter.

#include "canvas/color_filter.h"
#include "engine/paint.h"
#include "engine/position_component.h"
#include "grivvet/ui/basic.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace grivvet::kit {

struct SpriteGlyph {
  double x = 0, y = 0, width = 0, height = 0, yOffset = 0;
};

class BitmapFont {
 public:
  static constexpr double kLineHeight = 170;
  static constexpr const char* kAtlasPath = "assets/images/ui/font_grid_fancy.png";
  static constexpr const char* kCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?+-";

  // A font over an atlas image with the fixed glyph table.
  explicit BitmapFont(QImage atlas);

  // Reads and decodes the atlas from the asset bundle and makes it the process-wide font.
  // Throws std::runtime_error("Required asset unavailable: <path>") when it cannot be read.
  static QCoro::Task<> load();
  // The process-wide font; null until a load has succeeded.
  static std::shared_ptr<const BitmapFont> shared();
  static void setShared(std::shared_ptr<const BitmapFont> font);

  const QImage& image() const { return image_; }
  double lineHeight() const { return kLineHeight; }
  // The glyph of the character, else of its upper-case form, else null.
  const SpriteGlyph* getGlyph(QChar c) const;
  // The size the text takes; maxWidth absent (or infinite) means no wrapping.
  QSizeF measureText(const QString& text, double scale, double letterSpacing = 0,
                     std::optional<double> maxWidth = std::nullopt) const;
  // Walks the text as measuring does, calling draw for every glyph at its pen position.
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
// The filter BitmapText draws a colour with: the hue rotation from gold to the colour's hue,
// shading kept; low-saturation colours multiply as bitmapTintFilter does, so white stays white.
ColorFilter bitmapTextFilter(const QColor& color);

class BitmapText final : public ui::StatelessWidget {
 public:
  struct Args {
    QString text;
    double scale = 1;
    std::optional<QColor> color;
    double letterSpacing = 0;
    std::optional<double> maxWidth;
    bool fitToWidth = false;
    ui::Key key;
  };
  explicit BitmapText(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<BitmapText>(std::move(a)); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  // The scale actually drawn at and the wrapping width (after fitting).
  struct Resolved {
    double scale;
    std::optional<double> wrapWidth;
    QSizeF size;
  };
  static Resolved resolve(const BitmapFont& font, const Args& a);
  Args args;
};

// Scene text in the display font. Its size is the measured size of the text (letter spacing 0,
// no wrapping); drawing uses half-line spaces and one atlas pixel between letters.
class BitmapTextComponent : public PositionComponent, public HasPaint {
 public:
  BitmapTextComponent(QString text, double scaleFactor, Anchor anchor = Anchor::topLeft,
                      QPointF position = {}, int priority = 0);
  QString text() const { return text_; }
  void setText(const QString& text);
  double scaleFactor() const { return scaleFactor_; }
  void setScaleFactor(double f);
  Paint& paint() override { return paint_; }
  void onMount() override;
  void render(QPainter& painter) override;

 private:
  void measure();
  QString text_;
  double scaleFactor_;
  Paint paint_;
};

}  // namespace grivvet::kit
