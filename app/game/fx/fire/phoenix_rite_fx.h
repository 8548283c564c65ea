#pragma once
// The phoenix rite: the rebirth entry the scene lets a fallen fighter wait for.

#include <QString>

#include <functional>
#include <string>

#include "engine/completion.h"

namespace grivvet {
class PositionComponent;
}
namespace grivvet::fx {
class FxHost;
struct AbilityPalette;
}  // namespace grivvet::fx

namespace grivvet::game {

// The log entry of a phoenix rebirth (the fighter rises again after it).
bool isPhoenixRebirth(const std::string& actionName);

// --- Arming and rite: timing only until the rite's art lands ---------------------------------
using PhoenixCue = std::function<void(const QString& slot)>;
struct PhoenixRiteCallbacks {
  std::function<void()> onLand;
  std::function<void()> onSettled;
};
// Completes 1.3 s of game time after the call.
Completion playPhoenixArming(fx::FxHost& scene, PositionComponent* fighter, PhoenixCue cue,
                             const fx::AbilityPalette& palette);
// Without its timeline the rite logs, settles and lands at once.
Completion playPhoenixRite(fx::FxHost& scene, PositionComponent* fighter, PhoenixCue cue,
                           const fx::AbilityPalette& palette, double sigilSeconds,
                           PhoenixRiteCallbacks callbacks);
void endPhoenixArmingSigil(PositionComponent* fighter);

}  // namespace grivvet::game
