#pragma once
// Animated pattern backgrounds: six colour themes, eight scrolling patterns and the control that
// animates them on a 30 s loop. The painters do not clip; users place them inside a clip.

#include "canvas/blend_mode.h"
#include "grivvet/ui/animation.h"

#include <QColor>

#include <functional>
#include <optional>
#include <vector>

class QPainterPath;

namespace grivvet::kit {

struct BackgroundTheme {
  QColor base, primary, secondary;
};
const std::vector<BackgroundTheme>& backgroundThemes();

enum class BackgroundPattern { checker, diamond, sunburst, circles, stars, bamboo, scales, swirl };
inline constexpr int kBackgroundPatternCount = 8;

// Paints a pattern over an area; offset is the clock value times the direction (wrapped inside).
// Patterns that repeat under translation are copied from a cached tile of one period; diamonds,
// sunburst and stars are filled by our own coverage raster.
void paintBackgroundPattern(QPainter& painter, QSizeF size, BackgroundPattern pattern,
                            const BackgroundTheme& theme, double offset,
                            std::optional<BlendMode> blend);

// The opaque ground of the theme with the pattern over it (normal painting), in one pass where
// the pattern allows it: as filling the base colour, then paintBackgroundPattern.
void paintBackgroundOnGround(QPainter& painter, QSizeF size, BackgroundPattern pattern,
                             const BackgroundTheme& theme, double offset);

// Off: every pattern is painted directly (tests compare the two drawings).
inline bool backgroundPatternTiles = true;

class SunburstPainter final : public ui::CustomPainter {
 public:
  SunburstPainter(QColor color, double angle, int rays = 12,
                  std::optional<BlendMode> blend = std::nullopt)
      : color_(color), angle_(angle), rays_(rays), blend_(blend) {}
  void paint(QPainter& painter, QSizeF size) override;
  bool shouldRepaint(const CustomPainter& old) const override;

 private:
  QColor color_;
  double angle_;
  int rays_;
  std::optional<BlendMode> blend_;
};

class AnimatedBackground final : public ui::StatefulWidget {
 public:
  struct Args {
    BackgroundTheme theme;
    BackgroundPattern pattern = BackgroundPattern::checker;
    double direction = 1;
    bool paintBase = true;
    std::optional<BlendMode> blendMode;
    // Painted and hit only inside this shape of its box, as under Clip::path. An opaque ground
    // in a tiled or rasterized pattern is then written straight into the shape's device pixels
    // (rows kept once the same shape lands twice in the same place, one cut shared with a
    // Clip::path of that shape painted there) instead of through a clip;
    // circles are drawn inside the shape's kept soft clip instead of one cut every frame.
    std::function<QPainterPath(QSizeF)> clipper;
    ui::Key key;
  };
  explicit AnimatedBackground(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<AnimatedBackground>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

}  // namespace grivvet::kit
