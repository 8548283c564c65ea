/*
 * Builds, copies, serialises and rewards a fighter, and derives its battle numbers from level,
 * base stats and gear. New fighters, decoded ones and those from copyWith go through the Init
 * constructor, which fills health and energy from the derived totals. Plain and battle copies
 * share a private constructor that takes a ready slot list and cloned effects, then set the battle
 * state themselves. The derived numbers are worked out again on each call, save the total stats of
 * a battle copy. Stat and energy sums use checked arithmetic, so extreme values throw instead of
 * wrapping.
 */
#include "simulation/fighter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "models/json_read.h"
#include "models/reward_option.h"
#include "simulation/arith.h"
#include "simulation/combo_bridge.h"
#include "simulation/over_time_effects.h"

namespace grivvet {
namespace {

// Keeps the order of the effects. clone() may drop battle counters, as the item passives with
// stacks or thorn charges do, so a copied fighter is not an exact snapshot of a running battle.
EffectList cloneAll(const EffectList& effects) {
  EffectList out;
  out.reserve(effects.size());
  for (const StatusEffectPtr& e : effects) out.push_back(e->clone());
  return out;
}

// The gear and loop slots: no rule of a battle reads the inventory.
std::vector<EntrySlot> battleSlots(const std::vector<EntrySlot>& slots) {
  const auto inBattle = [](const EntrySlot& s) { return s.slotType != SlotType::inventory; };
  std::vector<EntrySlot> out;
  // Counting first lets the list be allocated once at its final size.
  out.reserve(static_cast<std::size_t>(std::count_if(slots.begin(), slots.end(), inBattle)));
  for (const EntrySlot& s : slots)
    if (inBattle(s)) out.push_back(s);
  return out;
}

}  // namespace

// The body reads the members and not init, whose strings and lists have been moved away by then.
// It can call totalStats and baseMaxEnergy because base stats, slots and level are already in
// place and no fixed totals exist yet. Huge stats can make it throw std::overflow_error.
Fighter::Fighter(Init init)
    : id(std::move(init.id)),
      name(std::move(init.name)),
      baseStats(init.baseStats),
      slots(std::move(init.slots)),
      species(init.species),
      level(init.level),
      xp(init.xp),
      gold(init.gold),
      score(init.score),
      league(std::move(init.league)),
      countryCode(std::move(init.countryCode)),
      battleHistory(std::move(init.battleHistory)),
      effects(std::move(init.effects)) {
  grownMaxEnergy = 0;
  currentHealth = totalStats().health;
  currentEnergy = baseMaxEnergy() + grownMaxEnergy;
}

// Health, energy and growth stay zero here, so each constructor that delegates to this one has to
// set what it needs. The lists come in by value, which leaves it to the caller which slots to keep
// and how the effects are copied.
Fighter::Fighter(const Fighter& o, std::vector<EntrySlot> slotList, EffectList effectList)
    : id(o.id),
      name(o.name),
      baseStats(o.baseStats),
      slots(std::move(slotList)),
      species(o.species),
      level(o.level),
      xp(o.xp),
      gold(o.gold),
      score(o.score),
      league(o.league),
      countryCode(o.countryCode),
      battleHistory(o.battleHistory),
      effects(std::move(effectList)) {}

// Takes over health, energy and growth as they stand, where copyWith starts full. Fixed totals are
// not taken over, so a copy of a battle copy sums its stats from the slots again.
Fighter::Fighter(const Fighter& o) : Fighter(o, o.slots, cloneAll(o.effects)) {
  currentHealth = o.currentHealth;
  currentEnergy = o.currentEnergy;
  grownMaxEnergy = o.grownMaxEnergy;
}

Fighter::Fighter(const Fighter& o, BattleCopy)
    : Fighter(o, battleSlots(o.slots), cloneAll(o.effects)) {
  // fixedTotals_ is still empty when totalStats runs, so the full sum is made once and later calls
  // return it. Changing level, base stats or gear on this copy afterwards would leave the totals
  // as they are, while baseMaxEnergy would still follow the change.
  fixedTotals_ = totalStats();
  currentHealth = fixedTotals_->health;
  // Growth is zero at this point, so the base maximum is the whole maximum.
  currentEnergy = baseMaxEnergy();
}

// Copies into a temporary first, so an exception while cloning effects leaves this fighter
// untouched. The move then also replaces any fixed totals held here with the temporary's empty
// ones.
Fighter& Fighter::operator=(const Fighter& o) {
  if (this != &o) {
    Fighter copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Fighter::~Fighter() = default;

// Unset changes keep the present value; score, league, country and history cannot be changed this
// way. Battle state is not carried over: a fighter at 30 of 110 health comes back with 110.
Fighter Fighter::copyWith(Changes c) const {
  return Fighter(Init{
      .id = id,
      .name = c.name ? std::move(*c.name) : name,
      .species = species,
      .baseStats = c.baseStats ? *c.baseStats : baseStats,
      .slots = c.slots ? std::move(*c.slots) : slots,
      .level = c.level ? *c.level : level,
      .xp = c.xp ? *c.xp : xp,
      .gold = c.gold ? *c.gold : gold,
      .score = score,
      .league = league,
      .countryCode = countryCode,
      .battleHistory = battleHistory,
      .effects = cloneAll(effects),
  });
}

nlohmann::ordered_json Fighter::toJson() const {
  using J = nlohmann::ordered_json;
  // ordered_json keeps keys in the order of insertion, so the order of these assignments is the
  // order of the output.
  J j = J::object();
  j["id"] = id;
  j["name"] = name;
  j["species"] = nameOf(species);
  j["baseStats"] = baseStats.toJson();
  J slotList = J::array();
  for (const EntrySlot& s : slots) slotList.push_back(s.toJson());
  j["slots"] = std::move(slotList);
  j["level"] = level;
  j["xp"] = xp;
  j["gold"] = gold;
  j["score"] = score;
  j["league"] = league;
  // Writes null instead of leaving the key out, so the set of keys is the same for every fighter.
  j["countryCode"] = countryCode ? J(*countryCode) : J(nullptr);
  J history = J::array();
  for (bool won : battleHistory) history.push_back(won);
  j["battleHistory"] = std::move(history);
  return j;
}

Fighter Fighter::fromJson(const nlohmann::ordered_json& json) {
  using namespace json_read;
  requireObject(json, "fighter");
  Init init;
  init.id = requiredString(json, "id");
  init.name = requiredString(json, "name");
  // A species name that is not known becomes a bear, but the key itself has to be present.
  init.species = speciesFromString(requiredString(json, "species")).value_or(Species::bear);
  const Json* stats = find(json, "baseStats");
  if (!stats) throw DecodeError("type error: \"baseStats\" must be a map");
  init.baseStats = Stats::fromJson(*stats);
  if (const Json* list = find(json, "slots")) {
    if (!list->is_array()) throw DecodeError("type error: \"slots\" must be a list");
    // Checked before any slot is decoded, so an oversized list is refused without the cost of
    // reading it.
    if (list->size() > kMaxSlots)
      throw DecodeError("a fighter holds at most " + std::to_string(kMaxSlots) + " slots");
    std::size_t loopEntries = 0;
    init.slots.reserve(list->size());
    for (const Json& slotJson : *list) {
      init.slots.push_back(EntrySlot::fromJson(slotJson));
      const EntrySlot& s = init.slots.back();
      // Loop slots without an ability do not count. The increment stands last in the condition so
      // that it runs just for real loop abilities; the 64th passes and the 65th throws.
      if (s.slotType == SlotType::loop && s.action && ++loopEntries > kMaxLoopEntries)
        throw DecodeError("a fighter's loop holds at most " + std::to_string(kMaxLoopEntries) +
                          " abilities");
    }
  }
  // These fallbacks equal the defaults of Init, so a record with the optional keys left out
  // decodes like a freshly built fighter.
  init.level = optionalInt(json, "level").value_or(1);
  init.xp = optionalInt(json, "xp").value_or(0);
  init.gold = optionalInt(json, "gold").value_or(0);
  init.score = optionalInt(json, "score").value_or(0);
  init.league = optionalString(json, "league").value_or("Rookie");
  init.countryCode = optionalString(json, "countryCode");
  if (const Json* history = find(json, "battleHistory")) {
    if (!history->is_array()) throw DecodeError("type error: \"battleHistory\" must be a list");
    for (const Json& v : *history) {
      if (!v.is_boolean()) throw DecodeError("type error: \"battleHistory\" must hold booleans");
      init.battleHistory.push_back(v.get<bool>());
    }
  }
  // The constructor computes health and energy, which can overflow with extreme stats. Turning
  // that into DecodeError lets callers treat it like other bad input.
  try {
    return Fighter(std::move(init));
  } catch (const std::overflow_error&) {
    throw DecodeError("fighter stats out of the 64-bit range");
  }
}

// Gear is added after the level scaling and is not multiplied by it. With a factor of 1.5, base
// attack 12 and an item giving 4, the total is 18 + 4 = 22. Gear slots without an item add
// nothing.
Stats Fighter::totalStats() const {
  if (fixedTotals_) return *fixedTotals_;
  Stats total = baseStats.scale(levelFactor());
  for (const EntrySlot& s : slots)
    if (s.slotType == SlotType::gear && s.item) total = total + s.item->stats;
  return total;
}

// Base and gear energy are summed first and then multiplied, so gear energy grows with level here,
// unlike in totalStats. Base 80 plus gear 10 at a factor of 1.2 gives 108.
std::int64_t Fighter::baseMaxEnergy() const {
  // Only the energy of totalStats matters here; it is never level-scaled.
  std::int64_t energy = baseStats.energy;
  for (const EntrySlot& s : slots)
    if (s.slotType == SlotType::gear && s.item) energy = checkedAdd(energy, s.item->stats.energy);
  return roundHalfAway(static_cast<double>(energy) * Stats::sqrtLevelScalingFactor(level));
}

std::int64_t Fighter::maxEnergy() const {
  return checkedAdd(baseMaxEnergy(), grownMaxEnergy);
}

// Divides the level growth back out of the maximum, grown energy included, and keeps the fraction:
// 108 at a factor of 1.2 gives 90.
double Fighter::maxPool() const {
  return static_cast<double>(maxEnergy()) / Stats::sqrtLevelScalingFactor(level);
}

// Speed counts twice, defense once, and 0.4 of the sum is rounded. Total speed 6 and defense 9
// give 21 x 0.4 = 8.4, so 8.
std::int64_t Fighter::energyRegenPerTurn() const {
  const Stats t = totalStats();
  return roundHalfAway(static_cast<double>(checkedAdd(checkedMul(2, t.speed), t.defense)) * 0.4);
}

// The first pass counts the loop abilities and tests whether their indexes already rise. Equal
// indexes count as ordered, and the stable sort keeps their list order, so both ways give the same
// result. Indexes 0, 2, 5 take the short way; 2, 0 are sorted.
std::vector<ActionPtr> Fighter::actions() const {
  const auto inLoop = [](const EntrySlot& s) { return s.slotType == SlotType::loop && s.action; };
  std::size_t count = 0;
  bool inOrder = true;
  const EntrySlot* previous = nullptr;
  for (const EntrySlot& s : slots) {
    if (!inLoop(s)) continue;
    inOrder = inOrder && (!previous || previous->slotIndex <= s.slotIndex);
    previous = &s;
    ++count;
  }
  std::vector<ActionPtr> out;
  out.reserve(count);
  // Loops are mostly stored in slot order: then the abilities are taken as they stand, without
  // the sort's lists.
  if (inOrder) {
    for (const EntrySlot& s : slots)
      if (inLoop(s)) out.push_back(s.action);
    return out;
  }
  // Sorts pointers to the slots, since the index lives in the slot and not in the ability.
  std::vector<const EntrySlot*> loop;
  loop.reserve(count);
  for (const EntrySlot& s : slots)
    if (inLoop(s)) loop.push_back(&s);
  std::stable_sort(loop.begin(), loop.end(), [](const EntrySlot* a, const EntrySlot* b) {
    return a->slotIndex < b->slotIndex;
  });
  for (const EntrySlot* s : loop) out.push_back(s->action);
  return out;
}

// A duration of zero means the zone has run out. A negative one, used for effects without an end,
// still blocks.
bool Fighter::healingBlocked() const {
  for (const StatusEffectPtr& e : effects)
    if (e->is<ZoneEffect>() && e->as<ZoneEffect>().blocksHealing && e->duration() != 0) return true;
  return false;
}

Equipment Fighter::equipment() const {
  Equipment eq;
  for (const EntrySlot& s : slots)
    if (s.slotType == SlotType::gear) eq.slots.push_back(s);
  return eq;
}

Inventory Fighter::inventory() const {
  Inventory inv;
  for (const EntrySlot& s : slots)
    if (s.slotType == SlotType::inventory) inv.slots.push_back(s);
  return inv;
}

// Returns what was really gained, which can be less than asked: at 95 of 100, a gain of 20 sets
// 100 and returns 5. Amounts below 1 do nothing. A sum beyond 64 bits is treated like one above
// the maximum.
std::int64_t Fighter::gainEnergy(std::int64_t amount) {
  if (amount < 1) return 0;
  const std::int64_t before = currentEnergy;
  const std::int64_t max = maxEnergy();
  std::int64_t next = 0;
  if (__builtin_add_overflow(before, amount, &next) || next > max) next = max;
  currentEnergy = next;
  return currentEnergy - before;
}

// Takes no more than is there and returns the part taken: losing 10 with 7 left removes and
// returns 7.
std::int64_t Fighter::loseEnergy(std::int64_t amount) {
  if (amount < 1) return 0;
  const std::int64_t removed = std::min(amount, currentEnergy);
  currentEnergy -= removed;
  return removed;
}

// Total growth is capped at the base maximum, so the maximum can at most double while the base
// stays the same. With base 80, 25 percent adds 20; with 70 already grown, it adds the remaining
// 10. currentEnergy is not raised with it.
std::int64_t Fighter::growMaxEnergy(std::int64_t percent) {
  const std::int64_t b = baseMaxEnergy();
  const std::int64_t room = b - grownMaxEnergy;
  if (room < 1 || percent < 1) return 0;
  std::int64_t g = roundHalfAway(static_cast<double>(percent) * static_cast<double>(b) / 100.0);
  g = std::min(g, room);
  grownMaxEnergy += g;
  return g;
}

// Erasing invalidates iterators into effects, so this must not be called from inside a loop over
// them.
void Fighter::removeExpiredEffects() {
  std::erase_if(effects, [](const StatusEffectPtr& e) { return e->isExpired(); });
}

// Walks the sorted indexes and stops at the first gap: 0, 1, 3 gives 2, and no inventory slots
// gives 0. Duplicate and negative indexes are below n and are passed over.
std::int64_t Fighter::smallestFreeInventoryIndex() const {
  std::vector<std::int64_t> used;
  for (const EntrySlot& s : slots)
    if (s.slotType == SlotType::inventory) used.push_back(s.slotIndex);
  std::sort(used.begin(), used.end());
  std::int64_t n = 0;
  for (std::int64_t u : used) {
    if (u == n)
      ++n;
    else if (u > n)
      break;
  }
  return n;
}

// Callers should go on with the returned fighter. Item and ability rewards change this one and
// return a copy with its current health; stat, gold and experience rewards leave this one alone
// and return a fighter at full health.
Fighter Fighter::applyReward(const RewardOption& option) {
  if (option.type == RewardType::item && option.item) {
    // An owned item is replaced where it lies, so a worn one stays worn and keeps its index. Just
    // the first slot with the same id is changed.
    for (EntrySlot& s : slots) {
      if (s.item && s.item->id == option.item->id) {
        s = EntrySlot{.slotType = s.slotType,
                      .slotIndex = s.slotIndex,
                      .item = option.item,
                      .action = nullptr,
                      .level = option.item->level};
        return *this;
      }
    }
    slots.push_back(EntrySlot{.slotType = SlotType::inventory,
                              .slotIndex = smallestFreeInventoryIndex(),
                              .item = option.item,
                              .action = nullptr,
                              .level = option.item->level});
    return *this;
  }
  if (option.type == RewardType::action && option.action) {
    const ActionPtr& reward = option.action;
    // A slot holding the ability itself is looked for before combos, so a combo is touched only
    // when no such slot exists.
    for (EntrySlot& s : slots) {
      if (s.action && s.action->id == reward->id) {
        s = EntrySlot{.slotType = s.slotType,
                      .slotIndex = s.slotIndex,
                      .item = nullptr,
                      .action = reward,
                      .level = reward->level};
        return *this;
      }
    }
    // The ability may be part of a combo. Then that component is exchanged inside the combo, and
    // the slot keeps its own level instead of taking the reward's.
    for (EntrySlot& s : slots) {
      if (!s.action || !s.action->asCombined()) continue;
      for (const ActionPtr& component : comboComponents(*s.action)) {
        if (component->id == reward->id) {
          s = EntrySlot{.slotType = s.slotType,
                        .slotIndex = s.slotIndex,
                        .item = nullptr,
                        .action = comboWithComponent(*s.action, reward),
                        .level = s.level};
          return *this;
        }
      }
    }
    slots.push_back(EntrySlot{.slotType = SlotType::inventory,
                              .slotIndex = smallestFreeInventoryIndex(),
                              .item = nullptr,
                              .action = reward,
                              .level = reward->level});
    return *this;
  }
  // The reward goes into the base stats, so apart from energy it is scaled by level in totalStats.
  if (option.type == RewardType::stat && option.stats)
    return copyWith({.baseStats = baseStats + *option.stats});
  if (option.type == RewardType::gold && option.goldValue)
    return copyWith({.gold = checkedAdd(gold, *option.goldValue)});
  if (option.type == RewardType::xp && option.xpValue) {
    std::int64_t x = checkedAdd(xp, *option.xpValue);
    std::int64_t l = level;
    // Levels come from outside data; a hostile one must not turn this into an endless loop.
    constexpr int kMaxLevelUps = 1'000'000;
    int levelUps = 0;
    // Leaving level l costs l x 100 experience. Level 1 with 350 pays 100, then 200, and ends at
    // level 3 with 50. checkedMul throws on overflow, so the plain product in the body is known to
    // fit.
    while (x >= checkedMul(l, 100)) {
      if (++levelUps > kMaxLevelUps) throw std::overflow_error("experience reward out of range");
      x -= l * 100;
      l += 1;
    }
    return copyWith({.level = l, .xp = x});
  }
  return *this;
}

}  // namespace grivvet
