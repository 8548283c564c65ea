#include "fx/fire/phoenix_rite_fx.h"

#include "fx/fx_host.h"
#include "log/diagnostic_log.h"

namespace grivvet::game {

bool isPhoenixRebirth(const std::string& actionName) {
  return actionName == "Phoenix Rebirth";
}

// --- Arming and rite: timing only until the rite's art lands ---------------------------------

Completion playPhoenixArming(fx::FxHost& scene, PositionComponent*, PhoenixCue,
                             const fx::AbilityPalette&) {
  Completion done;
  scene.addGameDelayed(1.3, [done]() mutable { done.complete(); });
  return done;
}

Completion playPhoenixRite(fx::FxHost&, PositionComponent*, PhoenixCue, const fx::AbilityPalette&,
                           double, PhoenixRiteCallbacks callbacks) {
  DiagnosticLog::instance().info(
      QStringLiteral("PhoenixRite"),
      QStringLiteral("playPhoenixRite: no phoenix_rite_timeline timeline"));
  if (callbacks.onSettled) callbacks.onSettled();
  Completion done;
  done.complete();
  return done;
}

void endPhoenixArmingSigil(PositionComponent*) {}

}  // namespace grivvet::game
