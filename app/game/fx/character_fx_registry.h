#pragma once
// The registry of named character effects that effect clips fire by id. The engine only looks
// entries up; the scene library builds the list (it plays on the scene) and installs its builder
// at start-up, and the list is built on its first use after that.

#include <QPointF>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fx/ability_palette.h"

namespace grivvet {
class Game;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

struct CharacterFxContext {
  Game* game = nullptr;
  PositionComponent* host = nullptr;  // the fighter the effect acts on
  QPointF position;                   // world point
  PositionComponent* other = nullptr;
  std::optional<AbilityPalette> palette;
  double duration = 0;
};

struct CharacterFxEntry {
  std::string id;
  std::function<void(const CharacterFxContext&)> build;
};

using CharacterFxRegistryInit = std::function<std::vector<CharacterFxEntry>()>;
// The first installed builder wins; later calls change nothing.
void installCharacterFxRegistry(CharacterFxRegistryInit init);
// In registration order; searched for the first entry of an id.
std::vector<CharacterFxEntry>& characterFxRegistry();
const CharacterFxEntry* findCharacterFx(const std::string& id);

}  // namespace grivvet::fx
