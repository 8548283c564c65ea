/*
 * Builds the inputs of a simulated battle and runs it with random draws fixed in advance. The slot
 * helpers wrap an ability or an item, makeFighter takes those slots, and run hands two fighters to
 * the simulator together with a scripted source. Since the script is consumed in order, a test
 * depends on the exact sequence of draws the engine makes; an added or removed draw shifts every
 * later value.
 */
#pragma once
// Small fighters, abilities and a scripted random source for the battle-simulation tests.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "models/item.h"
#include "simulation/battle_action.h"
#include "simulation/battle_random.h"
#include "simulation/battle_simulator.h"
#include "simulation/fighter.h"

namespace grivvet::testing {

// Returns queued values (0 once the queue is empty) and records every bound asked for.
class ScriptedRandom final : public RandomSource {
 public:
  // The values are copied in, but bounds is a borrowed pointer: the caller's vector must outlive
  // the source. Pass null to skip recording.
  explicit ScriptedRandom(std::vector<int64_t> values = {}, std::vector<int64_t>* bounds = nullptr)
      : values_(values.begin(), values.end()), bounds_(bounds) {}
  int64_t nextInt(int64_t bound) override {
    if (bounds_) bounds_->push_back(bound);
    int64_t v = 0;
    if (!values_.empty()) {
      v = values_.front();
      values_.pop_front();
    }
    // These checks mark the test as failed without stopping it, so the out-of-range value still
    // reaches the engine.
    EXPECT_GE(v, 0);
    EXPECT_LT(v, bound) << "scripted value out of range for bound " << bound;
    return v;
  }

 private:
  std::deque<int64_t> values_;
  std::vector<int64_t>* bounds_;
};

inline std::shared_ptr<BattleAction> makeAbility(std::string id, ActionType type, int64_t power,
                                                 int64_t energyCost,
                                                 std::vector<AbilityTag> tags = {}) {
  auto a = std::make_shared<BattleAction>();
  // The name equals the id, so a test can look up log entries by the id it chose.
  a->id = id;
  a->name = id;
  a->type = type;
  a->power = power;
  a->energyCost = energyCost;
  a->tags = std::move(tags);
  return a;
}

// The level here belongs to the slot and is separate from the level field of the action it holds.
inline EntrySlot loopSlot(int64_t index, ActionPtr action, int64_t level = 1) {
  return EntrySlot{
      .slotType = SlotType::loop, .slotIndex = index, .action = std::move(action), .level = level};
}

inline EntrySlot gearSlot(int64_t index, ItemPtr item, int64_t level = 1) {
  return EntrySlot{
      .slotType = SlotType::gear, .slotIndex = index, .item = std::move(item), .level = level};
}

inline Fighter makeFighter(std::string id, Stats stats, std::vector<EntrySlot> slots = {},
                           int64_t level = 1) {
  return Fighter(Fighter::Init{.id = id,
                               .name = id,
                               .species = Species::bear,
                               .baseStats = stats,
                               .slots = std::move(slots),
                               .level = level});
}

// A level-1 fighter with plain stats: health 100, attack 10, defense 0, speed 0, energy 100.
inline Fighter plainFighter(std::string id) {
  return makeFighter(std::move(id), Stats{100, 10, 0, 0, 100});
}

// A one-seed battle whose random draws are the script's values.
inline BattleResult run(const Fighter& a, const Fighter& b, std::vector<int64_t> script = {},
                        std::vector<int64_t>* bounds = nullptr) {
  // The simulator owns the scripted source, so a caller who wants to see the draws has to pass
  // bounds.
  return BattleSimulator(a, b, 1, std::make_unique<ScriptedRandom>(std::move(script), bounds))
      .simulate();
}

}  // namespace grivvet::testing
