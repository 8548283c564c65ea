/*
 * Derives the battle data of an ability record once and caches it in the record's slot. of() asks
 * the slot, which takes build() as the factory; publish() then installs the result atomically, so
 * threads racing on first use end up sharing one object.
 */
#include "simulation/action_engine_data.h"

#include "simulation/combined_battle_action.h"
#include "simulation/combo_naming.h"
#include "simulation/core_modifier_fusion.h"

namespace grivvet {
namespace {

std::unique_ptr<const ActionEngineData> build(const BattleAction& record) {
  auto data = std::make_unique<ActionEngineData>();
  ActionPtr scaled = record.scaledForLevel();
  if (scaled.get() != &record) data->scaled = scaled;
  std::vector<std::string> names;
  names.reserve(scaled->targetEffects.size());
  for (const EffectTemplate& t : scaled->targetEffects) names.push_back(t->name.str());
  data->targetNames = TextList(std::move(names));
  data->tags = makeSourceTags(scaled->tags);
  data->name = SharedText::interned(scaled->name);
  if (const CombinedBattleAction* combo = record.asCombined()) {
    // Needs at least one component: the first is the core and the rest modify it.
    const std::vector<ActionPtr> modifiers(combo->components.begin() + 1, combo->components.end());
    const ActionPtr fused = CoreModifierFusion::compose(combo->components.front(), modifiers);
    // The strike costs what the combo costs, whatever energy cost the fusion produced.
    const int64_t cost = combo->energyCost;
    data->strike = fused->copyWith([cost](BattleAction& a) { a.energyCost = cost; });
    data->id = SharedText::interned(combo->id);
    data->fxId = SharedText::interned(ComboFx::fxIdFor(combo->components));
  }
  return data;
}

}  // namespace

const ActionEngineData& ActionEngineData::of(const BattleAction& record) {
  return record.engineData().get([&record] { return build(record); });
}

const ActionEngineData& ActionEngineDataSlot::publish(
    std::unique_ptr<const ActionEngineData> fresh) const {
  const ActionEngineData* expected = nullptr;
  // Ownership leaves the unique_ptr only on success; on failure expected holds the winner's
  // pointer.
  if (value_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel))
    return *fresh.release();
  return *expected;  // another thread published first; this copy is dropped
}

// Swapping in null first means each object is deleted once. References obtained from of() dangle
// afterwards.
void ActionEngineDataSlot::reset() noexcept {
  delete value_.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace grivvet
