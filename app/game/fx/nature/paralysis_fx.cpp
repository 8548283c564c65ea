#include "fx/nature/paralysis_fx.h"

#include "simulation/protective_effects.h"

namespace grivvet::fx {

QCoro::Task<> playParalysis(Component&, PositionComponent*, PositionComponent*,
                            std::function<void(const QString&)>, const fx::PaletteRef&, double,
                            std::function<void()> onLock) {
  // Without its timeline the lock comes at once.
  if (onLock) onLock();
  co_return;
}

int paralysisTurnsShown(const std::vector<BattleLog>&, const BattleLog&, const std::string&,
                        const BattleAction& action) {
  for (const auto& e : action.targetEffects)
    if (e && e->is<StunEffect>() && e->id == "paralysis") return int(e->duration());
  return 0;
}

void spawnParalysisTurnsCallout(Component&, PositionComponent*, PositionComponent*,
                                const fx::PaletteRef&, int) {}

}  // namespace grivvet::fx
