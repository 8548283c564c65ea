#pragma once
// The tidal mend: a shallow pool under its user that pulses once per heal tick and drains when
// the ticks are spent or the pool has gone quiet. One pool per fighter.

#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/component.h"
#include "simulation/battle_action.h"

namespace grivvet {
class PositionComponent;
}
namespace grivvet::fx {
class TimelinePlayer;
struct FloorPin;
}  // namespace grivvet::fx

namespace grivvet::game {

// Catalogue look-up for the tick tests (the registry in the game; a table in tests).
using ActionLookup = std::function<ActionPtr(std::string_view)>;
ActionPtr catalogueAction(std::string_view id);

struct Tide {
  Component::Ref<fx::TimelinePlayer> player;
  int ticks = 0;
  // Seconds since the pool was laid, topped up or last pulsed.
  double idle = 0;
  QPointF castAt;
  std::shared_ptr<fx::FloorPin> pin;
  std::optional<double> drain;
  // Where the pool lies now: its floor point when pinned, else where it was laid.
  QPointF anchorNow() const;
};

// Ends the pool once its tide is replaced or drained, or its player is gone.
class TideWatch : public Component, public TransientFx {
 public:
  TideWatch(PositionComponent* fighter, std::shared_ptr<Tide> tide);
  void update(double dt) override;

 private:
  Component::Ref<PositionComponent> fighter_;
  std::shared_ptr<Tide> tide_;
};

// The pool's player, or null when none was laid (no timeline). A second cast on a standing pool
// adds its ticks, resets the idle time and cancels a pending drain.
fx::TimelinePlayer* spawnTidalMend(Component& game, PositionComponent* fighter, int ticks);
// The fighter's pool while its player is in the scene; stale entries are dropped.
fx::TimelinePlayer* tidalMendPoolOf(const PositionComponent* fighter);
// The fighter's tide, when it has one (tests and the pulse).
std::shared_ptr<Tide> tideOf(const PositionComponent* fighter);
// The longest heal-over-time duration among the ability's self effects (0 without one).
int tidalMendTicks(const BattleAction& action);
// Forgets the fighter's tide and plays its pool's drain.
void drainTide(const PositionComponent* fighter);
void resetTides();

// A heal tick (a buff with negative damage) of the tidal mend's own heal over time.
bool isTidalMendTick(long long damageDealt, bool isBuff, const QString& actionName,
                     const ActionLookup& lookup = catalogueAction);
// The pulse at the fighter's pool (at its feet without one); counts the tide down and starts the
// drain after the last tick. Null when the pulse timeline is missing.
fx::TimelinePlayer* tidalMendTick(Component& game, PositionComponent* fighter);

}  // namespace grivvet::game
