// Complete battles between level-20 fighters carrying six loop abilities (one of them a combo),
// four ranked-passive items at slot levels 4 to 10 and a stocked inventory; then the same fighters
// with health enough to last to the turn limit, the longest a battle can run.

#include <benchmark/benchmark.h>

#include <vector>

#include "models/item.h"
#include "simulation/battle_action.h"
#include "simulation/battle_simulator.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fighter.h"
#include "simulation/item_passive.h"

namespace grivvet {
namespace {

// One ranked passive is enough: an item that also has passives of other kinds still qualifies.
bool hasRankedPassive(const Item& item) {
  for (const EffectTemplate& e : item.passives)
    if (isItemPassiveKind(e->kind())) return true;
  return false;
}

// Picks the n-th catalogue item of a gear place that carries a ranked passive.
ItemPtr gearFor(ItemSlot place, size_t n) {
  // Matches keep catalogue order and n wraps around their count, so with 3 matches n = 8 picks
  // index 2. At least one item must match, since the count is the divisor.
  std::vector<ItemPtr> matches;
  for (const ItemPtr& item : Item::allItems())
    if (item->slot == place && hasRankedPassive(*item)) matches.push_back(item);
  return matches[n % matches.size()];
}

// Core actions are left out. The result may be empty, so a caller must check it before taking an
// index modulo its size.
std::vector<ActionPtr> abilitiesOf(ActionType type, ItemRarity rarity) {
  std::vector<ActionPtr> out;
  for (const ActionPtr& a : BattleAction::allActionsList())
    if (a->type == type && a->rarity == rarity && !a->isCore) out.push_back(a);
  return out;
}

// The variant alone decides the loadout: equal variants give equal slots, whatever the id or base
// stats.
Fighter makeFighter(const std::string& id, size_t variant,
                    Stats baseStats = Stats{140, 14, 8, 10, 100}) {
  std::vector<EntrySlot> slots;
  const ActionType types[] = {ActionType::attack, ActionType::zone, ActionType::buff,
                              ActionType::deploy, ActionType::heal};
  int64_t index = 0;
  for (size_t k = 0; k < 5; ++k) {
    // Even k (attack, buff, heal) asks for rare abilities, odd k (zone, deploy) for common ones.
    // Epic is the fallback, and a type with neither is skipped without using up an index, so loop
    // indexes stay contiguous.
    auto pool = abilitiesOf(types[k], k % 2 == 0 ? ItemRarity::rare : ItemRarity::common);
    if (pool.empty()) pool = abilitiesOf(types[k], ItemRarity::epic);
    if (pool.empty()) continue;
    // Variant 1 takes pool positions 3 to 7 at levels 2, 3, 4, 5, 1; variant 4 takes 12 to 16 at
    // levels 5, 1, 2, 3, 4. Positions wrap at the pool's size.
    slots.push_back(EntrySlot{.slotType = SlotType::loop,
                              .slotIndex = index++,
                              .action = pool[(variant * 3 + k) % pool.size()],
                              .level = static_cast<int64_t>(1 + (variant + k) % 5)});
  }
  const auto attacks = abilitiesOf(ActionType::attack, ItemRarity::common);
  // Variant 1 joins attacks 1 and 6, variant 4 attacks 4 and 9, each wrapped at the list's size.
  auto combo = CombinedBattleAction::make(
      {attacks[variant % attacks.size()], attacks[(variant + 5) % attacks.size()]});
  slots.push_back(
      EntrySlot{.slotType = SlotType::loop, .slotIndex = index++, .action = combo, .level = 1});
  const ItemSlot places[] = {ItemSlot::head, ItemSlot::body, ItemSlot::mainHand,
                             ItemSlot::secondary};
  // Variant 1 asks for matches 2 to 5 and variant 4 for 8 to 11, one per place, at levels 4, 6, 8
  // and 10.
  for (int64_t g = 0; g < 4; ++g)
    slots.push_back(EntrySlot{.slotType = SlotType::gear,
                              .slotIndex = g,
                              .item = gearFor(places[g], variant * 2 + static_cast<size_t>(g)),
                              .level = 4 + 2 * g});
  // A catalogue of fewer than 40 items repeats from its start.
  for (int64_t i = 0; i < 40; ++i)
    slots.push_back(
        EntrySlot{.slotType = SlotType::inventory,
                  .slotIndex = i,
                  .item = Item::allItems()[static_cast<size_t>(i) % Item::allItems().size()]});
  return Fighter(Fighter::Init{.id = id,
                               .name = id,
                               .species = Species::fox,
                               .baseStats = baseStats,
                               .slots = std::move(slots),
                               .level = 20});
}

void BM_CompleteBattle(benchmark::State& state) {
  // Built before the loop, so the catalogue searches stay out of the measured time.
  const Fighter a = makeFighter("fighter-a", 1);
  const Fighter b = makeFighter("fighter-b", 4);
  int64_t seed = 1;
  int64_t entries = 0;
  for (auto _ : state) {
    // A new seed per iteration averages over different battles, and starting from 1 makes each run
    // repeat the same sequence.
    BattleResult result = BattleSimulator(a, b, seed++).simulate();
    entries += static_cast<int64_t>(result.logs.size());
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["entries/battle"] =
      benchmark::Counter(static_cast<double>(entries) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CompleteBattle)->Unit(benchmark::kMicrosecond);

void BM_TurnLimitBattle(benchmark::State& state) {
  // Only the first stat differs from the default, so loadouts and seeds match those of the
  // benchmark above.
  const Stats durable{20000, 14, 8, 10, 100};
  const Fighter a = makeFighter("fighter-a", 1, durable);
  const Fighter b = makeFighter("fighter-b", 4, durable);
  int64_t seed = 1;
  int64_t entries = 0;
  int64_t timeouts = 0;
  for (auto _ : state) {
    BattleResult result = BattleSimulator(a, b, seed++).simulate();
    entries += static_cast<int64_t>(result.logs.size());
    timeouts += result.isTimeout ? 1 : 0;
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  const double n = static_cast<double>(state.iterations());
  state.counters["entries/battle"] = benchmark::Counter(static_cast<double>(entries) / n);
  // The share of battles that timed out, from 0 to 1; below 1, some ended before the limit.
  state.counters["timeouts"] = benchmark::Counter(static_cast<double>(timeouts) / n);
}
BENCHMARK(BM_TurnLimitBattle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grivvet

BENCHMARK_MAIN();
