#include "fx/nature/leech_fx.h"

#include "fx/ability/ability_palette.h"
#include "simulation/battle_action.h"
#include "simulation/over_time_effects.h"

namespace grivvet::game {

void spawnLeechTick(BattleGame&, FighterComponent*) {}

void spawnLeechTickFor(BattleGame& scene, FighterComponent* fighter, const QString& statusName) {
  if (fx::ability::elementForStatusName(statusName.toStdString()) == "bleed" &&
      statusName != leechBiteDotName())
    spawnLeechTick(scene, fighter);
}

QString leechBiteDotName() {
  static const QString name = [] {
    if (auto a = BattleAction::getById("wolf_bite"))
      for (const auto& e : a->targetEffects)
        if (e->is<DoTEffect>()) return QString::fromStdString(e->name);
    return QString();
  }();
  return name;
}

}  // namespace grivvet::game
