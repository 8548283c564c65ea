#pragma once
// Tuning of the tech strikes: the size of the cast burst, the hit, glyphs, plating, focus lines,
// shake and cinema of an ability, and whether its projectile leaves a glyph trail.

#include <optional>
#include <string>
#include <string_view>

namespace grivvet::fx::ability {

struct TechKit {
  double chargeScale = 0;  // no charge at 0 or less
  double hitScale = 0;
  int count = 1;
  int glyphCount = 0;
  double platingScale = 0;
  double focusLines = 0;
  double cameraShake = 0;
  std::optional<std::string> cinemaTimeline;
  bool projectileTrail = false;
};

// The strike kit of an ability, or null without a row.
const TechKit* techStrikeKitFor(std::string_view abilityId);
// The kit used when an ability has none: the "raccoon_smack" row.
const TechKit& defaultTechKit();

}  // namespace grivvet::fx::ability
