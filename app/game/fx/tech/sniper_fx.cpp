/*
 * Times two props by summing dt until each removes itself: the reticle lives for the hit time plus
 * the follow time, the rifle for the hit time plus 0.3 s. The rifle's unnamed constructor
 * arguments have no effect.
 */
#include "fx/tech/sniper_fx.h"

namespace grivvet::game {

SniperReticleFx::SniperReticleFx(double fighterBox, QPointF target, double followSeconds,
                                 double hitSeconds, double scale)
    : PositionComponent(target, QSizeF(fighterBox, fighterBox), Anchor::center),
      life_(hitSeconds + followSeconds),
      scale_(scale) {
  setPriority(900);
}

void SniperReticleFx::update(double dt) {
  t_ += dt;
  if (t_ >= life_) removeFromParent();
}

SniperRifleFx::SniperRifleFx(QPointF muzzle, QPointF, double, double fighterBox, double hitSeconds)
    : PositionComponent(muzzle, QSizeF(fighterBox, fighterBox), Anchor::center),
      life_(hitSeconds + 0.3) {
  setPriority(901);
}

void SniperRifleFx::update(double dt) {
  t_ += dt;
  if (t_ >= life_) removeFromParent();
}

}  // namespace grivvet::game
