#pragma once
// The registry of named character effects that effect clips fire by id.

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

// In registration order; searched for the first entry of an id.
std::vector<CharacterFxEntry>& characterFxRegistry();
const CharacterFxEntry* findCharacterFx(const std::string& id);

}  // namespace grivvet::fx
