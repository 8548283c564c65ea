#pragma once
// Floating battle text: FighterTextRowComponent draws one row in the pixel font (ordinary rows
// tinted, with an optional accent ring, fallback sign shapes and a stat icon; legendary rows slam
// word by word, fill with a colour ramp and burn away). FighterTextStack keeps a fighter's column
// of rows above its head: pops in, slides, fades, at most six rows, tag replacement, kept inside
// its lane and below a top margin. FighterTextCallout is a tilted screen-space group of legendary
// words beside a fighter.

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "canvas/color_filter.h"
#include "canvas/sprite_batch.h"
#include "components/battle_text_language.h"
#include "engine/position_component.h"
#include "scene_visuals.h"

namespace grivvet::game {

class FighterComponent;
class BattleGame;

// The colour filter of a row's glyphs.
ColorFilter rowTintFilter(QColor color);
// One glyph of the display font through a row's filter: its box with a margin of the atlas around
// it (a draw that reads a pixel past the glyph's edge reads what it read in the whole atlas), and
// the atlas position of the image's corner. Made on first use and kept until the battle ends: a
// whole tinted atlas a colour held mostly glyphs no row of that colour draws.
struct TintedGlyph {
  QImage image;
  QPoint corner;
};
const TintedGlyph& rowGlyphTint(const QImage& atlas, const SpriteGlyph& glyph,
                                const ColorFilter& filter);
bool rowGlyphTinted(const QImage& atlas, const SpriteGlyph& glyph, const ColorFilter& filter);
// ((v * 31153) mod 65536) / 65535.
double glyphHash(long long v);

class FighterTextRowComponent : public PositionComponent {
 public:
  FighterTextRowComponent(QString text, QColor color, std::optional<std::vector<QColor>> fill,
                          const BitmapFont* font, std::optional<int> icon, double height,
                          double duration, double width, QImage iconSheet, bool legendary,
                          std::optional<QColor> accent, std::optional<double> fighterBox = {});
  ~FighterTextRowComponent() override;
  QString text() const { return text_; }
  QColor color() const { return color_; }
  bool legendary() const { return legendary_; }
  double age = 0;
  double opacity() const { return opacity_; }
  void setOpacity(double o);
  void setIconSheet(QImage sheet) { iconSheet_ = std::move(sheet); }
  const QImage& iconSheet() const { return iconSheet_; }
  // Legendary rows: the slam bursts and text embers (the container advances the age).
  void update(double dt) override;
  void render(QPainter& painter) override;

  static double slamScale(double t);
  // Legendary timing: the burn factor at the row's age, and whether glyph k is shown.
  double burnFactor() const;
  bool glyphShown(int k, double burn) const;
  // The size reference of the row's embers.
  double fighterBox() const;
  // Every atlas filter a legendary row draws with (white, ink), whatever its colours, for warming
  // before the first row shows.
  static std::vector<ColorFilter> legendaryFilters();
  // Tests: whether a legendary row's outline may reuse the strips its layer already holds (the
  // same pixels either way).
  static void setOutlineFromLayerAllowed(bool allowed);
  // Tests: whether the outline's eight copies may go straight into the frame in one pass (the same
  // pixels either way).
  static void setOutlineStampsAllowed(bool allowed);
  // Tests: how many images the outline's own silhouette has taken (one kept for every row).
  static int outlineSilhouettesMade();

  // What the last legendary render drew: glyph strips, band quads and the white flashes of
  // newly slammed words (first strip, end strip, alpha).
  struct Flash {
    int first;
    int end;
    double alpha;
  };
  int lastStrips() const { return int(strips_.size()); }
  int lastBands() const { return int(bands_.size()); }
  const std::vector<Flash>& lastFlashes() const { return flashes_; }
  // Ramp index of each band quad of the last render.
  const std::vector<int>& lastBandIndices() const { return bandIndex_; }
  int emberCount() const;
  int emberTick() const { return emberTick_; }
  int slammedWords() const { return int(slammed_.size()); }
  const std::vector<std::uint32_t>& fillArgb() const { return fillArgb_; }

 private:
  struct RowEmber;
  struct Band {
    QRectF rect;
    QRgb color;
  };
  double drawText(QPainter& painter, const ColorFilter& filter, bool withFallback);
  void drawFallback(QPainter& painter, QChar c, double x0);
  void renderLegendary(QPainter& painter);
  void drawEmbers(QPainter& painter, QPointF shake);
  QPointF shakeOffset() const;
  void measureWords();
  int wordEnd(std::size_t word) const;

  QString text_;
  QColor color_;
  std::vector<QColor> fill_;
  const BitmapFont* font_;
  std::optional<int> icon_;
  double duration_;
  QImage iconSheet_;
  bool legendary_;
  std::optional<QColor> accent_;
  std::optional<double> fighterBox_;
  double opacity_ = 1.0;
  ColorFilter tint_;
  std::vector<std::uint32_t> fillArgb_;
  std::vector<std::uint32_t> emberTones_;
  struct Word {
    int first;
    double startX;
    double endX;
  };
  std::vector<Word> words_;
  std::vector<double> charX_;
  bool measured_ = false;
  std::set<int> slammed_;
  int emberTick_ = 0;
  std::vector<RowEmber> embers_;
  // Work arrays kept for the row's life.
  std::vector<SpriteCell> strips_;
  std::vector<Band> bands_;
  std::vector<int> bandIndex_;
  std::vector<Flash> flashes_;
  std::vector<float> emberX_, emberY_, emberAngle_, emberSize_;
  std::vector<std::uint8_t> emberRow_, emberFrame_;
  std::vector<std::uint32_t> emberTint_;
};

struct FighterTextRow {
  double scale = 0;
  double duration = 1;
  std::optional<QString> tag;
  double width = 0;
  double height = 0;
  FighterTextRowComponent* component = nullptr;
  double headroom = 0;
  double age = 0;
  double fittedScale = 0;
  double targetY = 0;
  double offsetX = 0;
  bool placed = false;
  double fromY = 0;
  double slideTime = 0.15;
};

class FighterTextStack : public PositionComponent {
 public:
  // The stat icon sheet, under its image cache key.
  static constexpr const char* kIconSheet = "ui/stats_icons.png";
  static constexpr int kMaxRows = 6;
  explicit FighterTextStack(FighterComponent* owner);
  FighterComponent* owner() const { return owner_.get(); }
  std::optional<double> minTop;
  std::optional<std::pair<double, double>> lane;
  const std::vector<FighterTextRow>& rows() const { return rows_; }
  std::optional<QPointF> heldAnchor() const { return heldAnchor_; }

  const FighterTextRow& show(const BattleTextSpec& spec);
  const FighterTextRow& push(const QString& text, QColor color,
                             std::optional<std::vector<QColor>> fill = {},
                             std::optional<int> icon = {}, bool legendary = false,
                             double headroom = 0, double duration = 1.0, double scale = 0.13,
                             std::optional<QColor> accent = {}, std::optional<QString> tag = {});
  // (width, height) of a row in font units.
  static std::pair<double, double> measureRow(const QString& text, std::optional<int> icon,
                                              const BitmapFont* font);
  static double measureText(const QString& text, double lineHeight, const BitmapFont* font);
  double anchorY() const;
  void onMount() override;
  void update(double dt) override;

  // Builds a callout of legendary words over this stack's fighter (the caller adds it).
  struct CalloutWord {
    QString text;
    double height;
    double delay;
  };
  std::unique_ptr<class FighterTextCallout> callout(QColor color, std::vector<QColor> fill,
                                                    QPointF startPoint,
                                                    std::optional<QColor> accent, QPointF restPoint,
                                                    double restAngle, double swing, double gap,
                                                    const std::vector<CalloutWord>& words);

 private:
  void removeRowAt(std::size_t index);
  double fitScale(const FighterTextRow& row) const;
  void layout();

  Component::Ref<FighterComponent> owner_;
  QImage iconSheet_;
  std::vector<FighterTextRow> rows_;
  std::optional<QPointF> heldAnchor_;
};

class FighterTextCallout : public PositionComponent, public ScreenSpaceFx {
 public:
  FighterTextCallout(std::vector<std::unique_ptr<FighterTextRowComponent>> rows,
                     std::vector<double> delays, QPointF startPoint, QPointF restPoint,
                     double restAngle, double swing, QSizeF size);
  double age = 0;
  static constexpr double kEntry = 0.08;
  static constexpr double kLife = 1.6;
  void update(double dt) override;
  void renderTree(QPainter& painter) override;

 private:
  void place();
  std::vector<FighterTextRowComponent*> rows_;
  std::vector<double> delays_;
  QPointF start_;
  QPointF rest_;
  double restAngle_;
  double swing_;
};

}  // namespace grivvet::game
