#pragma once
// Screen-wide radial speed lines converging on a point that follows a host, drawn at a coarse
// texel size into one image. The iris snaps inward at the start and opens at the end; the current
// frames of chosen fighters are cut out of the lines.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QSizeF>

#include <array>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "canvas/colour_runs.h"
#include "engine/component.h"
#include "fx/character/cinematic_random.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

struct FocusLinesOptions {
  double fadeOut = 0;
  std::optional<QColor> accent;
  double accentShare = 0.5;
  // The fighters whose silhouettes are cut out of the lines, asked again on every rebuild.
  std::function<std::vector<PositionComponent*>()> occluders;
};

struct FocusRay {
  double angle = 0;
  int colorIndex = 0;  // 0 second colour, 1 main colour, 2 accent
  bool strong = false;
  double thickness = 0;
  double startFactor = 1;
};

class AnimeFocusLines : public Component, public TransientFx, public ScreenSpaceFx {
 public:
  AnimeFocusLines(QColor main, QColor second, QPointF focus, PositionComponent* host,
                  double duration, double scale, FocusLinesOptions options = {});
  // Warm lines on the host's feet point at a scale of 3 texels.
  AnimeFocusLines(PositionComponent* host, double seconds);

  static constexpr int kRayCount = 108;
  static constexpr double kClearShare = 0.23;

  struct Iris {
    double factor;
    double alpha;
  };
  // The iris factor and alpha at an age: snapping in over the first 15 % of the duration, and
  // opening over its last 7 % (or over fadeOut after the duration when fadeOut is set).
  static Iris irisAt(double age, double duration, double fadeOut);

  double seconds() const { return duration_; }
  double scale() const { return scale_; }
  QColor mainColor() const { return main_; }
  QColor secondColor() const { return second_; }
  const FocusLinesOptions& options() const { return options_; }
  const std::vector<FocusRay>& rays() const { return rays_; }
  // The lines at texel resolution as last built (null before the first drawn frame).
  const QImage& image() const { return image_; }
  int rebuilds() const { return rebuilds_; }
  // The focus on the screen: the host's point under the stage's zoom and offset.
  QPointF screenFocus() const;

  // Makes ready (memory touched) the two images lines of this texel size draw into, so that the
  // first lines of a battle do not wait on fresh memory; lines that leave hand theirs back.
  static void reserveImages(QSize texels);
  static int spareImages();       // tests
  static void dropSpareImages();  // tests

  void onMount() override;
  void onRemove() override;
  void update(double dt) override;
  void render(QPainter& painter) override;

 private:
  // Where an occluder's current frame lands, in texels: the lines are cut again only when one
  // of these changes.
  struct CutOut {
    QImage image;
    QRectF source;
    QPointF a, b;
    bool operator==(const CutOut& o) const {
      return image.cacheKey() == o.image.cacheKey() && source == o.source && a == o.a && b == o.b;
    }
  };

  void reroll();
  void drawRays(QSizeF view, QPointF focus, double iris);
  std::vector<CutOut> cutOuts() const;
  void compose(std::vector<CutOut> cuts);

  QColor main_, second_;
  Component::Ref<PositionComponent> host_;
  QPointF focusOffset_;
  double duration_, scale_;
  FocusLinesOptions options_;
  std::mt19937 rng_{nextCinematicSeed()};
  std::vector<FocusRay> rays_;
  double age_ = 0, rerollClock_ = 0;
  QImage lines_;  // the rays alone; image_ is these with the occluders cut out
  QImage image_;
  std::vector<CutOut> cuts_;
  ColourRuns runs_;       // of image_
  ColourRuns linesRuns_;  // of lines_
  // The pixels each colour's fill laid, kept from one build of the rays to the next.
  std::array<AliasedPolygonFill::Spans, 3> raySpans_;
  bool linesRunsStale_ = true;
  double cachedIris_ = -1;
  QSizeF cachedView_{-1, -1};
  QPointF cachedFocus_;
  bool dirty_ = true;
  int rebuilds_ = 0;
  // The premultiplied colours of the second, main and accent rays, as a solid fill lays them.
  std::array<QRgb, 3> solidColours_{};
  bool solidColoursSet_ = false;
};

}  // namespace grivvet::game
