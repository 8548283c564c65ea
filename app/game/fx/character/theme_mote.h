#pragma once
// Single pieces of a theme kit's sheet: a thrown piece on a spark flight that fades and goes, and
// a piece held in place that spins for as long as its owner keeps it.

#include <QColor>
#include <QImage>
#include <QPointF>
#include "qt_keywords.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/paint.h"
#include "engine/position_component.h"

namespace grivvet {
class VisualRandom;
}
namespace grivvet::fx {
class FireSpark;
}

namespace grivvet::game {

// The sheet's image, or a null image while it is not loaded.
using ThemeImageSource = std::function<QImage()>;
// Drawn width per cell (rows of columns) for a fighter box of 256.
using ThemeCellWidths = std::vector<std::vector<int>>;

class ThemeMote : public PositionComponent, public TransientFx {
 public:
  ThemeMote(QPointF position, int priority, int column, int row, ThemeImageSource image,
            const ThemeCellWidths& rows, std::optional<QColor> tint, double size,
            VisualRandom& random);
  ~ThemeMote() override;
  void update(double dt) override;
  void render(QPainter& painter) override;
  int column() const { return column_; }
  int row() const { return row_; }
  double life() const;
  // Opaque from 0.08 s until 60 % of the life, then fading to 0 at its end.
  double alphaAt(double t) const;

 private:
  int column_, row_;
  ThemeImageSource image_;
  const ThemeCellWidths& rows_;
  std::optional<QColor> tint_;
  double size_;
  QPointF origin_;
  std::unique_ptr<fx::FireSpark> flight_;
  double elapsed_ = 0;
};

// Opacity effects on it fade it.
class ThemePieceSprite : public PositionComponent, public HasPaint {
 public:
  ThemePieceSprite(QPointF position, int priority, int column, int row, ThemeImageSource image,
                   const ThemeCellWidths& rows, std::optional<QColor> tint, double size,
                   double spin, double angle);
  void update(double dt) override;
  void render(QPainter& painter) override;
  int column() const { return column_; }
  int row() const { return row_; }
  double angle() const { return angle_; }
  Paint& paint() override { return paint_; }

 private:
  Paint paint_;
  int column_, row_;
  ThemeImageSource image_;
  const ThemeCellWidths& rows_;
  std::optional<QColor> tint_;
  double size_, spin_, angle_;
};

// The alpha of a thrown piece at t seconds of a life.
double themeMoteAlpha(double t, double life);

}  // namespace grivvet::game
