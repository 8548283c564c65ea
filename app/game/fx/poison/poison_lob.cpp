/*
 * Adapts the ability playback's separate callbacks to the lob's Callbacks struct and starts the
 * lob.
 */
#include "fx/poison/poison_lob.h"

#include "components/fighter_component.h"

namespace grivvet::game {

void spawnPoisonLob(Component& scene, FighterComponent* caster,
                    std::function<void(const QString&)> cue, QPointF launchOffset,
                    std::function<void()> onSpawn, std::function<void(PoisonPool&)> onPool,
                    FighterComponent* target, std::function<bool()> alive) {
  fx::PoisonLob::Callbacks callbacks;
  callbacks.onPhase = std::move(cue);
  callbacks.onLand = std::move(onSpawn);
  // The lob hands on a pointer while the playback takes a reference, so a null pool or an empty
  // onPool ends here.
  callbacks.onPool = [onPool](PoisonPool* pool) {
    if (pool && onPool) onPool(*pool);
  };
  callbacks.alive = std::move(alive);
  fx::spawnPoisonLob(scene, caster, launchOffset, target, std::move(callbacks));
}

}  // namespace grivvet::game
