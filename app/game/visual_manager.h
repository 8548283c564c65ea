#pragma once
// Visual profiles by visual key: whether the melee lunge of an ability becomes a jump attack.

#include <optional>
#include <string>

namespace grivvet::game {

struct VisualProfile {
  bool leap = false;
};

class VisualManager {
 public:
  // The profile of a key; none for no key or an unknown one (logged, except "flying").
  static std::optional<VisualProfile> resolve(const std::optional<std::string>& key);
};

}  // namespace grivvet::game
