#include "fx/fire/wrath_sigil_fx.h"

#include "engine/position_component.h"
#include "fx/fx_host.h"

namespace grivvet::game {

void playWrathSigilJump(fx::FxHost& scene, PositionComponent* fighter, const BattleAction&,
                        std::function<void(const QString& slot)> cue, std::function<void()> onLand,
                        double) {
  if (cue) cue(QStringLiteral("jump"));
  if (auto* f = dynamic_cast<fx::FxFighter*>(fighter)) f->playJumpAttackAnimation(140, 0.8);
  Component::Ref<PositionComponent> ref = fighter;
  scene.addGameDelayed(0.8, [ref, onLand = std::move(onLand)] {
    if (auto* f = ref.get(); f && f->isMounted() && onLand) onLand();
  });
}

}  // namespace grivvet::game
