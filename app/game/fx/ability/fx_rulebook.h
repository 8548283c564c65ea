#pragma once
// Effect families inside an element: which abilities of the nature, poison and fire families play
// as a melee, a ranged shot, a zone, a coat and so on. Constant tables; the derived sets are read
// afresh from the poison table each time.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grivvet::fx::ability {

enum class FxKind {
  melee,
  meleeDot,
  multiHitMelee,
  rangedProjectile,
  zone,
  coat,
  selfCast,
  momentumBuff,
  epicSelfBuff,
  legendary
};

using Rulebook = std::vector<std::pair<std::string, FxKind>>;

const Rulebook& natureRulebook();
const Rulebook& poisonRulebook();
const Rulebook& fireRulebook();

std::optional<FxKind> natureFxKind(std::string_view id);
std::optional<FxKind> poisonFxKind(std::string_view id);
std::optional<FxKind> fireFxKind(std::string_view id);

// Poison abilities that fly as a venom glob, and those that carry a glob in the fist.
std::vector<std::string> venomGlobProjectiles();
std::vector<std::string> fistGlobAbilities();

}  // namespace grivvet::fx::ability
