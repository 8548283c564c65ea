#pragma once
// The venom glob: a liquid ball that follows a carrier and splashes on arrival; poison trails and
// explosions of the poison choreography. Drawing comes with the poison effects.

#include <QPointF>
#include <QString>

#include <optional>

#include "engine/component.h"
#include "engine/position_component.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

struct VenomGlobOptions {
  bool arcBoxes = false;
  bool charge = false;
  double chargeScale = 1;
  double growSeconds = 0.22;
  int priority = 100;
  bool splashOnArrival = true;
};

class VenomGlob : public PositionComponent, public TransientFx {
 public:
  VenomGlob(PositionComponent* carrier, QPointF from, QPointF to, double width,
            VenomGlobOptions options = {});
  void update(double dt) override;
  const VenomGlobOptions& options() const { return options_; }

 private:
  Component::Ref<PositionComponent> carrier_;
  VenomGlobOptions options_;
};

// "poison_dash_foot_timeline" following the feet while the fighter moves (with bubbles).
void spawnPoisonTrail(BattleGame& scene, FighterComponent* fighter, bool bubbles,
                      const QString& abilityId, double seconds);

struct PoisonExplosionOptions {
  std::optional<QPointF> feet;
  PositionComponent* host = nullptr;
  int priorityRel = -1;
  std::optional<double> width;
};
// "poison_explosion_timeline" on a host or at feet; nothing when the timeline is missing.
void spawnPoisonExplosion(Component& parent, const PoisonExplosionOptions& options);

}  // namespace grivvet::game
