#pragma once
// The sniper's lock-on dressing: the reticle around the target and the rifle with its muzzle
// glint and shot. Screen-space effects that leave after their shot's follow-through.
// Bodies kept quiet for now (timing only); their art comes with the tech effects.

#include <QPointF>

#include "engine/component.h"
#include "engine/position_component.h"

namespace grivvet::game {

class SniperReticleFx : public PositionComponent, public TransientFx {
 public:
  SniperReticleFx(double fighterBox, QPointF target, double followSeconds, double hitSeconds,
                  double scale);
  double reticleScale() const { return scale_; }
  void update(double dt) override;

 private:
  double life_;
  double scale_;
  double t_ = 0;
};

class SniperRifleFx : public PositionComponent, public TransientFx {
 public:
  SniperRifleFx(QPointF muzzle, QPointF target, double dir, double fighterBox, double hitSeconds);
  void update(double dt) override;

 private:
  double life_;
  double t_ = 0;
};

}  // namespace grivvet::game
