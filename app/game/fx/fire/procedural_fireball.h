#pragma once
// The procedural pixel fireball riding a carrier from a point to a target, and the flare of a
// target's burns before a hit. The fireball follows its carrier and leaves with it; its drawing
// and explosion come with the fire effects.

#include <QPointF>

#include <functional>

#include "engine/component.h"
#include "engine/position_component.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

struct ProceduralFireballOptions {
  bool charge = false;
  bool chargeGrowByTime = false;
  double chargeScale = 1;
  bool explodeOnArrival = true;
  double gatherBoost = 1;
  double growSeconds = 0.22;
  int priority = 100;
};

class ProceduralFireball : public PositionComponent, public TransientFx {
 public:
  ProceduralFireball(PositionComponent* carrier, QPointF from, QPointF to, double width,
                     ProceduralFireballOptions options = {});
  void update(double dt) override;
  // Explodes the fireball at that scene point now (once).
  void detonateAt(QPointF point);
  bool detonated() const { return detonated_; }
  const ProceduralFireballOptions& options() const { return options_; }

 private:
  Component::Ref<PositionComponent> carrier_;
  QPointF to_;
  ProceduralFireballOptions options_;
  bool detonated_ = false;
};

// Makes the target's burns flare shortly before a hit that is `seconds` away; onFlare at the flare.
void pyreBurstFlareBurns(BattleGame& scene, FighterComponent* target, double seconds,
                         std::function<void()> onFlare = {});

}  // namespace grivvet::game
