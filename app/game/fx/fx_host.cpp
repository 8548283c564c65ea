/*
 * Finds the effect services of a game by dynamic_cast and supplies the longer defaults of FxHost.
 * A component leads to its game through findGame, and the game to its FxHost if it is one; a
 * failed step answers null, which lets effects fall back.
 */
#include "fx/fx_host.h"

#include <cmath>

#include "core/wall_timers.h"
#include "engine/component.h"
#include "engine/game.h"
#include "engine/position_component.h"
#include "engine/visual_random.h"

namespace grivvet::fx {

namespace {

// The fighter state names in their own order.
constexpr std::pair<const char*, FxPose> kPoseNames[] = {
    {"idle", FxPose::Idle},     {"attack", FxPose::Attack}, {"jump", FxPose::Jump},
    {"block", FxPose::Defend},  {"win", FxPose::Win},       {"lose", FxPose::Defeated},
    {"damage", FxPose::Hurt},   {"cast", FxPose::Cast},     {"charge", FxPose::Charge},
    {"crouch", FxPose::Crouch}, {"lunge", FxPose::Lunge},   {"abilityPose", FxPose::AbilityPose}};

}  // namespace

// Names and enumerators differ in places, such as "block" for Defend and "damage" for Hurt, so the
// table is the only link between them.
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

// FxHost does not derive from Component, so this succeeds only for an object that is both.
Component* sceneComponent(FxHost& host) {
  return dynamic_cast<Component*>(&host);
}

FxHost* fxHostOf(const Component* component) {
  return component ? fxHostOf(component->findGame()) : nullptr;
}

// Stays open when the scene goes first, since the callback then never runs.
Completion FxHost::gameDelay(double seconds) {
  Completion done;
  addGameDelayed(seconds, [done]() mutable { done.complete(); });
  return done;
}

// Static because the caller gets a reference.
const std::optional<BattleResult>& FxHost::result() const {
  static const std::optional<BattleResult> none;
  return none;
}

WallTimers& FxHost::wallTimers() const {
  return WallTimers::system();
}

VisualRandom& FxHost::sceneRandom() {
  // A game without its own generator shares this one; only visuals draw from it.
  static VisualRandom random;
  return random;
}

QPointF FxHost::getHomePosition(PositionComponent* fighter) const {
  return fighter ? fighter->position().value() : QPointF();
}

FxFighter* asFxFighter(Component* component) {
  return dynamic_cast<FxFighter*>(component);
}

// Zoom 2 gives 0.5; zero, negative, infinite and NaN zooms give 1.
double zoomCompensation(const FxHost* host) {
  if (!host) return 1;
  const double zoom = host->stageZoom();
  return zoom > 0 && std::isfinite(zoom) ? 1 / zoom : 1;
}

double zoomCompensationOf(const Component* component) {
  return zoomCompensation(fxHostOf(component));
}

}  // namespace grivvet::fx
