#pragma once
// Species' special poses for single abilities: the pose image under the species' sprite folder and
// the point of the 256 x 256 pose frame where the ability's effect attaches.

#include <optional>
#include <string>
#include <string_view>

namespace grivvet::fx::ability {

struct AbilityPose {
  std::string image;
  double anchorX = 0;
  double anchorY = 0;
};

std::optional<AbilityPose> abilityPoseFor(std::string_view species, std::string_view abilityId);

}  // namespace grivvet::fx::ability
