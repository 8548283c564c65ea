#include "fx/impacts/spike_burst.h"

#include <optional>

#include "battle_game.h"
#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "fx/impacts/hit_fx.h"

namespace grivvet::game {

void spawnSpikedReflexesBurst(BattleGame&, FighterComponent*) {}

void spawnSpikeReflectShares(BattleGame& scene, Component::Ref<FighterComponent> attacker,
                             long long reflected) {
  spawnSharesOverTime(scene, int(reflected), 4, 0.1, [&scene, attacker](int, int share) {
    scene.playAbilitySlotSfx(QStringLiteral("fox_reflex"), QStringLiteral("cast"),
                             QStringLiteral("combat_reflect.mp3"), 0.3);
    if (auto* c = attacker.get()) {
      scene.showCharacterText(
          c, BattleTextLanguage::damage(share, std::nullopt, false, std::nullopt, 0.11));
      c->takeDamageVisual();
    }
  });
}

}  // namespace grivvet::game
