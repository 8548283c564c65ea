/*
 * Maps the two mine action names to a sound and a detonation effect on the fighter; other names do
 * nothing.
 */
#include "fx/tech/tech_wave_fx.h"

#include "components/fighter_component.h"
#include "fx/fx_host.h"
#include "fx/tech/tech_strike_fx.h"

namespace grivvet::game {

void playMineDetonation(fx::FxHost& scene, FighterComponent* actor, const QString& name) {
  if (name != QLatin1String("Rune-Trap") && name != QLatin1String("Sigil Mine")) return;
  // The sound slot goes by ability id, so Rune-Trap plays proximity_mine; after the guard, the
  // other branch can only be Sigil Mine.
  scene.playAbilitySlotSfx(name == QLatin1String("Rune-Trap") ? QStringLiteral("proximity_mine")
                                                              : QStringLiteral("sigil_mine"),
                           QStringLiteral("detonate"), QStringLiteral("cast_area.mp3"), 0.5);
  fx::spawnTechDetonation(scene, actor, fx::techDetonationKit());
}

}  // namespace grivvet::game
