/*
 * Matches a species and ability pair exactly to its special pose; other pairs give an empty
 * optional.
 */
#include "fx/ability/ability_poses.h"

namespace grivvet::fx::ability {

std::optional<AbilityPose> abilityPoseFor(std::string_view species, std::string_view abilityId) {
  if (species == "chameleon" && abilityId == "chameleon_snap")
    return AbilityPose{"attack_tongue_snap.png", 175, 107};
  return std::nullopt;
}

}  // namespace grivvet::fx::ability
