#include "fx/fx_host.h"

#include "engine/component.h"
#include "engine/game.h"

namespace grivvet::fx {

namespace {

// The fighter state names in their own order.
constexpr std::pair<const char*, FxPose> kPoseNames[] = {
    {"idle", FxPose::Idle},     {"attack", FxPose::Attack}, {"jump", FxPose::Jump},
    {"block", FxPose::Defend},  {"win", FxPose::Win},       {"lose", FxPose::Defeated},
    {"damage", FxPose::Hurt},   {"cast", FxPose::Cast},     {"charge", FxPose::Charge},
    {"crouch", FxPose::Crouch}, {"lunge", FxPose::Lunge},   {"abilityPose", FxPose::AbilityPose}};

}  // namespace

std::optional<FxPose> fxPoseFromName(const QString& name) {
  for (const auto& [n, pose] : kPoseNames)
    if (name == QLatin1String(n)) return pose;
  return std::nullopt;
}

QString fxPoseName(FxPose pose) {
  for (const auto& [n, p] : kPoseNames)
    if (p == pose) return QLatin1String(n);
  return {};
}

FxHost* fxHostOf(Game* game) {
  return dynamic_cast<FxHost*>(game);
}

FxHost* fxHostOf(const Component* component) {
  return component ? fxHostOf(component->findGame()) : nullptr;
}

FxFighter* asFxFighter(Component* component) {
  return dynamic_cast<FxFighter*>(component);
}

}  // namespace grivvet::fx
