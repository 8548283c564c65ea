/*
 * Starts from the archetype's fighter and fills its slots from the action catalogue by fixed
 * strides, not at random, so the load does not vary by chance.
 */
#pragma once
// The hub benches' fighter: a full loop and a packed inventory, as a long-played account has.

#include <string>
#include <vector>

#include "simulation/fighter_archetype.h"

namespace grivvet::bench {

inline Fighter richFighter(Species species, const std::string& id) {
  Fighter f = GrivvetConfig::getArchetypeBySpecies(species)->createFighter();
  f.id = id;
  std::vector<EntrySlot> slots;
  const auto& catalogue = BattleAction::allActionsList();
  // Slot 2 takes entry 14; the modulo wraps the index when the catalogue is shorter, so the
  // catalogue must not be empty.
  for (int i = 0; i < 8; ++i)
    slots.push_back(EntrySlot{.slotType = SlotType::loop,
                              .slotIndex = i,
                              .action = catalogue[std::size_t(i * 7) % catalogue.size()]});
  for (int i = 0; i < 200; ++i)
    slots.push_back(EntrySlot{.slotType = SlotType::inventory,
                              .slotIndex = i,
                              .action = catalogue[std::size_t(i * 3 + 1) % catalogue.size()]});
  return f.copyWith(
      {.gold = 1500, .level = 7, .name = std::string("Hubby"), .slots = slots, .xp = 40});
}

}  // namespace grivvet::bench
