/*
 * Keeps one process-wide list of effects and finds an entry by linear search, the first match
 * winning.
 */
#include "fx/character_fx.h"

namespace grivvet::fx {

std::vector<CharacterFxEntry>& characterFxRegistry() {
  static std::vector<CharacterFxEntry> registry;
  return registry;
}

const CharacterFxEntry* findCharacterFx(const std::string& id) {
  for (const auto& e : characterFxRegistry())
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace grivvet::fx
