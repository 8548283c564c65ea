#pragma once
// The sniper's screen-wide lock-on overlay: a ring closing onto the target with converging rays,
// crosshair arms and a dimmed screen, then a flash and a ring bursting open at the hit. Drawn in
// chunky texels into a small image rebuilt only at its 30 Hz stamps (or when the view or the
// target's screen place changes) and stretched over the screen without smoothing.

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/position_component.h"

class QColor;
class QPainter;

namespace grivvet::fx {

struct SniperReticleState {
  double ringScale = 0;
  double rayReach = 0;
  double rayAlpha = 0;
  double armH = 0;
  double armV = 0;
  bool brackets = false;
  double dim = 0;
  bool dot = false;
  bool hot = false;
  double flash = 0;
  double burst = 0;
  int jitterX = 0;
  int jitterY = 0;
};

// The reticle's texel size for a caster width (256 when there is none).
double sniperReticleTexel(std::optional<double> fighterBox);

// The reticle's arcs stroked as the painter strokes them (flat caps, no antialiasing), angles
// growing clockwise. An arc about a whole-texel centre that the last rebuild stroked too (the
// ring holds its radius through the lock while the view pans under it) is kept as its pixels'
// runs about that centre and laid again from them wherever it lies wholly inside the image; the
// painter rasterises such an arc the same about any whole-pixel centre.
class ReticleArcs {
 public:
  // Strokes the arc into `image` through `painter`, active on it without a transform, a clip
  // or antialiasing, in source-over at opacity 1; sets the painter's pen and brush as it would.
  void stroke(QPainter& painter, QImage& image, QPointF centre, double radius, double start,
              double sweep, const QColor& colour, double width);
  // Ends a rebuild: arcs it did not stroke are forgotten.
  void endRebuild();
  // Arcs held as runs (tests).
  int keptRuns() const;

 private:
  struct Arc {
    double radius, width;
    int start16, sweep16;
    bool used = true;
    bool kept = false;
    QRect bounds;                          // of the runs, about the centre
    std::vector<std::array<int, 3>> runs;  // row, first and end column, about the centre
  };
  Arc* find(double radius, double width, int start16, int sweep16);
  static void keep(Arc& arc, QSize most);
  std::vector<Arc> arcs_;
};

class SniperReticleFx : public PositionComponent, public ScreenSpaceFx, public TransientFx {
 public:
  SniperReticleFx(std::optional<double> fighterBox, QPointF target, double afterTime,
                  double hitTime, double texel);

  static SniperReticleState stateAt(double t, double farRatio, double afterTime, double hitTime);
  // x clamped to 0..1 and cut down to n steps.
  static double _st(int n, double x);

  void onMount() override;
  void update(double dt) override;
  void render(QPainter& painter) override;
  void onRemove() override;

  double texel() const { return texel_; }
  double hitTime() const { return hitTime_; }
  // The target on the screen, in screen px (reads the stage zoom and offset).
  QPointF _screenFocus();
  // A new image for the focus, stamp and viewport.
  void _rebuild(QPointF focus, int stamp, int viewW, int viewH);
  const QImage& image() const { return image_; }
  // Texel sizes of the last image: base radius and the drawing centre.
  int baseRadius() const { return rr_; }
  int rebuilds() const { return rebuilds_; }
  const ReticleArcs& arcs() const { return arcs_; }
  // The runs of the background texel found in the last image (tests).
  int backgroundRuns() const { return int(runs_.size()); }

 private:
  struct Ray {
    double angle = 0;
    double jitter = 0;
    int layer = 0;
  };

  std::optional<double> fighterBox_;
  QPointF target_;
  double afterTime_;
  double hitTime_;
  double texel_;
  double elapsed_ = 0;
  bool removing_ = false;
  std::vector<Ray> rays_;
  QImage buffer_;  // image_ lies in it
  QImage image_;
  // The dim covers most of the screen in one texel value: its runs are blended as that colour
  // straight into the frame, and the overlay (the image with them cleared) goes through the blit.
  void _splitBackground(std::uint32_t background);
  bool _drawSplit(QPainter& painter, const QRectF& screen);
  std::uint32_t background_ = 0;
  QImage overlayBuffer_;  // overlay_ lies in it
  QImage overlay_;
  std::vector<std::pair<int, int>> runs_;  // [first, end) texel columns, row by row
  std::vector<int> rowRuns_;               // row y's runs: runs_[rowRuns_[y] .. rowRuns_[y + 1])
  std::vector<std::pair<int, int>> overlaySpans_;  // per row: [first, end) of its visible texels
  std::vector<std::pair<int, int>> shownSpans_;    // those of rows the frame still shows
  int stamp_ = -1;
  int viewW_ = -1, viewH_ = -1;
  QPointF focus_{0, 0};
  double stageScale_ = 1;
  int rr_ = 0;
  int rebuilds_ = 0;
  ReticleArcs arcs_;
};

}  // namespace grivvet::fx
