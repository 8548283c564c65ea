#include "fx/poison/venom_glob.h"

#include "battle_game.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game {

VenomGlob::VenomGlob(PositionComponent* carrier, QPointF from, QPointF, double width,
                     VenomGlobOptions options)
    : PositionComponent(from, QSizeF(width * 0.25, width * 0.25), Anchor::center),
      carrier_(carrier),
      options_(options) {
  setPriority(options_.priority);
}

void VenomGlob::update(double) {
  auto* carrier = carrier_.get();
  if (!carrier) {
    removeFromParent();
    return;
  }
  setPosition(carrier->absolutePosition());
}

void spawnPoisonTrail(BattleGame&, FighterComponent*, bool, const QString&, double) {}

void spawnPoisonExplosion(Component& parent, const PoisonExplosionOptions& options) {
  fx::SpawnFxOptions o;
  o.feet = options.feet;
  o.host = options.host;
  o.priorityRel = options.priorityRel;
  if (options.width) o.width = *options.width;
  fx::spawnFxTimeline(&parent, "poison_explosion_timeline", o);
}

}  // namespace grivvet::game
