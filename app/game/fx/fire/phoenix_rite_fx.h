#pragma once
// The phoenix rite: the rebirth entry the scene lets a fallen fighter wait for.

#include <string>

namespace grivvet::game {

// The log entry of a phoenix rebirth (the fighter rises again after it).
bool isPhoenixRebirth(const std::string& actionName);

}  // namespace grivvet::game
