#pragma once
// The sniper's long rifle: held at the caster's hand, swung up onto the target, kicking back at
// the hit with a muzzle blast and a scope glint, then dropping away. A screen-space overlay drawn
// in the fighters' own pixel size, rotated in texel space and blown up without smoothing; its
// look steps at 30 Hz, so the texel raster is redrawn per step (or view change), not per frame.

#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/position_component.h"

namespace grivvet::fx {

struct SniperSheet {
  const char* name;
  int frameWidth, frameHeight, columns, frames;
  double fps;
  double anchorX, anchorY;
};
extern const SniperSheet kSniperShotSheet;
extern const SniperSheet kSniperGlintSheet;

struct SniperRifleState {
  bool visible = false;
  double alpha = 0;
  double tilt = 0;
  double kick = 0;
  double glintTime = -1;
  double shotTime = -1;
};

// The pivot of the rifle for a caster: forward of its centre by 0.22 of its width.
QPointF sniperHand(QPointF feet, QSizeF size, int facing);
// Pivot to muzzle in stage px for a caster width.
double sniperMuzzleReach(double width);

// The rifle's and the reticle's texel rasters (up to a few MB each) live in kept buffers: a fresh
// one per shot faults its pages in during the shot's first frames. A buffer of at least `bytes`
// (kept or new), and one given back when its effect leaves; at most three are kept (the rifle's,
// the reticle's and its overlay's).
QImage takeSniperBuffer(qsizetype bytes);
void keepSniperBuffer(QImage buffer);
// Makes the kept buffers for shots in a view of this size (the battle's warm-up, when a fighter
// can shoot).
void warmSniperBuffers(QSizeF view);
// A raster of `size` over `buffer`, which is first swapped for a kept one when too small.
QImage sniperRasterIn(QImage& buffer, QSize size);
// `source` of an effect sheet drawn at `target` into a texel raster, as
// canvas.drawImage(target, sheet, source) draws it.
void drawSniperSheetFrame(QPainter& canvas, const QImage& sheet, const QRectF& target,
                          const QRectF& source);

class SniperRifleFx : public PositionComponent, public ScreenSpaceFx, public TransientFx {
 public:
  SniperRifleFx(QPointF hand, QPointF target, double facing, double fighterBox, double hitTime);

  static double totalSeconds(double hitTime) { return hitTime + 14.0 / 24 + 1.0 / 30; }
  static SniperRifleState stateAt(double t, double hitTime);
  double aimAngle() const;

  void update(double dt) override;
  void render(QPainter& painter) override;
  void onRemove() override;

  int facing() const { return facing_; }
  // The texel raster of the last render and its top-left texel (empty when nothing was drawn).
  const QImage& raster() const { return raster_; }
  QPoint rasterOrigin() const { return origin_; }
  int rasterBuilds() const { return builds_; }

 private:
  struct Stage {
    double zoom = 1;
    QPointF offset;
  };
  Stage _stage() const;
  // The frame's box on the raster, empty when nothing was drawn.
  QRectF _drawFrame(QPainter& canvas, const SniperSheet& sheet, QPointF at, double time,
                    double opacity) const;
  void _redraw(const SniperRifleState& s, QPointF m, QRect window);

  QPointF hand_;
  QPointF target_;
  int facing_;
  double fighterBox_;
  double hitTime_;
  double elapsed_ = 0;
  bool removing_ = false;
  // What the cached raster was drawn for; it lies in buffer_.
  QImage buffer_;
  QImage raster_;
  QPoint origin_;
  // The raster's part the last redraw touched (the rest is clear) and, per raster row, the
  // columns [first, last) the blit reads: the next redraw clears only that part and the blit
  // reads only the rows it crosses.
  QRect drawn_;
  std::vector<std::pair<int, int>> spans_;
  int step_ = -1;
  Stage drawnStage_;
  QSizeF drawnView_;
  int builds_ = 0;
};

}  // namespace grivvet::fx
