#include "fx/tech/tech_wave_fx.h"

#include "battle_game.h"

namespace grivvet::game {

void spawnTechDetonation(BattleGame&, FighterComponent*) {}

void playMineDetonation(BattleGame& scene, FighterComponent* actor, const QString& name) {
  if (name != QLatin1String("Rune-Trap") && name != QLatin1String("Sigil Mine")) return;
  scene.playAbilitySlotSfx(name == QLatin1String("Rune-Trap") ? QStringLiteral("proximity_mine")
                                                              : QStringLiteral("sigil_mine"),
                           QStringLiteral("detonate"), QStringLiteral("cast_area.mp3"), 0.5);
  spawnTechDetonation(scene, actor);
}

}  // namespace grivvet::game
