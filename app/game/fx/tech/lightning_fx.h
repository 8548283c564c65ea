#pragma once
// The procedural lightning bolt: a jagged path with two branches, drawn as three nested strokes,
// that grows over six frames, strikes with a white flash, crackles and ends after fourteen. It
// counts update calls, not seconds.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/position_component.h"
#include "fx/ability/ability_palette.h"

namespace grivvet::fx {

struct LightningBranch {
  int index = 0;
  std::vector<QPointF> points;
};

std::vector<QPointF> lightningPath(QPointF from, QPointF to, QRectF bounds, std::int64_t seed,
                                   double jitter = 0.09, int levels = 6);
std::vector<LightningBranch> lightningBranches(const std::vector<QPointF>& path, QRectF bounds,
                                               std::int64_t seed);
double polylineLength(const std::vector<QPointF>& points);
// The leading part of the polyline up to that share of its length.
std::vector<QPointF> lightningPrefix(const std::vector<QPointF>& points, double fraction);
// The viewport inset by 12 px on each side.
QRectF lightningBounds(QSizeF viewport);

class LightningBolt : public PositionComponent, public TransientFx {
 public:
  LightningBolt(QRectF bounds, QPointF from, QPointF to, std::function<void()> strike,
                std::function<void()> done, PaletteRef palette, int priority, std::int64_t seed);
  void onMount() override;
  void update(double dt) override;
  void render(QPainter& painter) override;
  int frames() const { return frame_; }
  double reveal() const { return reveal_; }
  bool lastFrame() const { return lastFrame_; }
  const std::vector<QPointF>& path() const { return path_; }
  const std::vector<LightningBranch>& branches() const { return branches_; }

 private:
  void regenerate(int frame);
  QRectF bounds_;
  QPointF from_, to_;
  std::function<void()> strike_, done_;
  PaletteRef palette_;
  std::int64_t seed_;
  int frame_ = 0;
  double reveal_ = 0;
  bool struck_ = false;
  bool lastFrame_ = false;
  std::vector<QPointF> path_;
  std::vector<LightningBranch> branches_;
};

// A white full-view flash for three updates, drawn in screen pixels.
class LightningFlash : public PositionComponent, public ScreenSpaceFx, public TransientFx {
 public:
  LightningFlash(QSizeF viewport, int priority);
  void update(double dt) override;
  void render(QPainter& painter) override;

 private:
  int updates_ = 0;
};

LightningBolt* spawnLightningBolt(Component& scene, int flashPriority, QPointF start,
                                  std::function<void()> strike, std::function<void()> done,
                                  const PaletteRef& palette, int boltPriority, QPointF end);

}  // namespace grivvet::fx
