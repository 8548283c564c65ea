#pragma once
// The character effects that effect clips name by id, in their one fixed order. The scene's
// start-up installs this list as the engine's registry.

#include <QString>

#include <string>
#include <vector>

#include "fx/character_fx_registry.h"

namespace grivvet::game {

std::vector<fx::CharacterFxEntry> initCharacterFxRegistry();

// The impact element of "generic_hit": the palette's element when it is one of the six impact
// elements, else "physical".
QString genericHitElement(const std::string& paletteName);

// Installs the list as the engine's registry (once; later calls change nothing).
void installCharacterFxEntries();

}  // namespace grivvet::game
