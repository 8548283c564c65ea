/*
 * Fills a process-wide effect list from an installed builder on the first access after
 * installation, and searches it by id.
 */
#include "fx/character_fx_registry.h"

namespace grivvet::fx {

namespace {
CharacterFxRegistryInit& installedInit() {
  static CharacterFxRegistryInit init;
  return init;
}
}  // namespace

void installCharacterFxRegistry(CharacterFxRegistryInit init) {
  if (!installedInit()) installedInit() = std::move(init);
}

std::vector<CharacterFxEntry>& characterFxRegistry() {
  static std::vector<CharacterFxEntry> registry;
  static bool built = false;
  // Built once the scene has installed its builder; entries added before (tests) stay after.
  if (!built && installedInit()) {
    // Set before the builder runs, so a builder that reads the registry does not start a second
    // build.
    built = true;
    auto entries = installedInit()();
    registry.insert(registry.begin(), std::make_move_iterator(entries.begin()),
                    std::make_move_iterator(entries.end()));
  }
  return registry;
}

// The result points into the vector, so adding entries can invalidate it.
const CharacterFxEntry* findCharacterFx(const std::string& id) {
  for (const auto& e : characterFxRegistry())
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace grivvet::fx
