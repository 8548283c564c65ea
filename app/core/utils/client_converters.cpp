/*
 * Turns a server fighter record into the client's own Fighter in one pass, keeping no state
 * between calls. Each slot row goes through convertSlot, which tries the combo JSON first and then
 * the catalogue. The battle rows become a list of wins and losses, oldest first.
 */
#include "core/utils/client_converters.h"

#include "utils/json_text.h"

#include "protocol/battle_record.h"
#include "protocol/entry_slot.h"
#include "protocol/fighter.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fighter.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace grivvet::app {

namespace {

// Null means "no usable combo", whether the JSON is absent, malformed or not an array; convertSlot
// then looks the ability up by its id.
ActionPtr comboOf(const protocol::EntrySlot& row) {
  if (!row.componentsJson) return nullptr;
  try {
    const auto list = grivvet::parseJson(*row.componentsJson);
    if (!list.is_array()) return nullptr;
    return CombinedBattleAction::fromComponentsJson(list);
  } catch (...) {
    return nullptr;
  }
}

std::optional<EntrySlot> convertSlot(const protocol::EntrySlot& row) {
  const auto type = slotTypeFromIndex(row.slotType);
  if (!type) return std::nullopt;
  EntrySlot slot;
  slot.slotType = *type;
  slot.slotIndex = row.slotIndex;
  slot.level = row.level;
  if (row.isAction) {
    ActionPtr action = comboOf(row);
    if (!action) {
      const ActionPtr base = BattleAction::getById(row.itemId);
      if (!base) return std::nullopt;
      // The row's level is applied here only to a plain ability; a combo stays as its JSON built
      // it.
      action = BattleAction::atLevel(base, row.level);
    }
    slot.action = std::move(action);
  } else {
    const ItemPtr item = Item::getById(row.itemId);
    if (!item) return std::nullopt;
    slot.item = item->copyWith(row.level);
  }
  return slot;
}

}  // namespace

Fighter ClientConverters::toShared(const protocol::Fighter& record) {
  // Absent stats are read as an empty object, while malformed text throws out of the conversion.
  const Stats stats = Stats::fromJson(grivvet::parseJson(record.baseStats.value_or("{}")));

  std::vector<EntrySlot> slots;
  if (record.slotRows) {
    for (const auto& row : *record.slotRows)
      if (auto slot = convertSlot(row)) slots.push_back(std::move(*slot));
  }

  std::vector<bool> history;
  if (record.battleHistory) {
    // The record is const, so a copy is sorted. The stable sort keeps battles with equal
    // timestamps in their row order.
    auto battles = *record.battleHistory;
    std::stable_sort(battles.begin(), battles.end(),
                     [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
    // True is a win; any other winner id counts as false.
    for (const auto& b : battles) history.push_back(b.winnerId == record.uuid);
  }

  return Fighter({
      .id = record.uuid,
      .name = record.name,
      .species = toShared(record.species),
      .baseStats = stats,
      .slots = std::move(slots),
      .level = record.level,
      .xp = record.xp,
      .gold = record.gold,
      .score = record.score.value_or(0),
      .league = record.league.value_or("Rookie"),
      .countryCode = record.countryCode,
      .battleHistory = std::move(history),
  });
}

Species ClientConverters::toShared(protocol::Species species) {
  const int index = static_cast<int>(species);
  // The index is checked before the cast, so an index equal to kSpeciesCount already gives the
  // bear.
  return index >= 0 && index < kSpeciesCount ? static_cast<Species>(index) : Species::bear;
}

}  // namespace grivvet::app
