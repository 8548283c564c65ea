#include "fx/character/cutin_sequence.h"

namespace grivvet::game {

bool cutInPlaysFor(const Fighter&, const BattleLog&) {
  return false;
}

}  // namespace grivvet::game

#include "fx/character/cutin_sequence.h"

namespace grivvet::fx {

std::shared_ptr<const CombinedBattleAction> comboForLog(const Fighter& fighter,
                                                        const BattleLog& log) {
  if (!log.comboId) return nullptr;
  for (const auto& slot : fighter.slots) {
    if (!slot.action) continue;
    if (const auto* combo = slot.action->asCombined(); combo && combo->id == *log.comboId)
      return std::static_pointer_cast<const CombinedBattleAction>(slot.action);
  }
  return nullptr;
}

QCoro::Task<bool> playCutInSequence(PositionComponent*, const CombinedBattleAction&,
                                    PositionComponent*, Component&, bool, std::function<void()>,
                                    QString, long long, int) {
  // No species has a cut-in timeline yet.
  co_return false;
}

}  // namespace grivvet::fx
