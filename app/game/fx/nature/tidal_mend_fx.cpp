/*
 * Keeps at most one healing pool per fighter in a static table, laid on the floor where it was
 * cast. spawnTidalMend starts a pool or tops up the running one, and tidalMendTick plays a pulse
 * at the pool and counts one tick off. A TideWatch in the scene runs the idle and drain clocks and
 * calls drainTide when either is up. Callers should go through the lookup functions, which drop
 * entries whose fighter has gone.
 */
#include "fx/nature/tidal_mend_fx.h"

#include <algorithm>
#include <map>

#include "engine/game.h"
#include "fx/floor_pin.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/timeline/timeline_player.h"
#include "simulation/over_time_effects.h"

namespace grivvet::game {

namespace {

struct TideEntry {
  Component::Ref<PositionComponent> fighter;
  std::shared_ptr<Tide> tide;
};

// Keyed by address; the Ref tells a live fighter from a new one at a reused address.
std::map<const PositionComponent*, TideEntry>& tides() {
  static std::map<const PositionComponent*, TideEntry> table;
  return table;
}

// erase returns the next iterator, so the walk stays valid while entries are removed.
void dropStaleTides() {
  auto& t = tides();
  for (auto it = t.begin(); it != t.end();)
    it = it->second.fighter.get() ? std::next(it) : t.erase(it);
}

std::shared_ptr<Tide> liveTideOf(const PositionComponent* fighter) {
  dropStaleTides();
  auto it = tides().find(fighter);
  return it == tides().end() ? nullptr : it->second.tide;
}

bool playerLive(const fx::TimelinePlayer* p) {
  return p && !p->isRemoving() && !p->isRemoved();
}

// Whether one of the ability's self effects is a heal over time of that name.
bool selfHealNamed(const ActionLookup& lookup, std::string_view id, const QString& name) {
  const ActionPtr a = lookup ? lookup(id) : nullptr;
  if (!a) return false;
  const std::string n = name.toStdString();
  return std::any_of(a->selfEffects.begin(), a->selfEffects.end(), [&](const EffectTemplate& e) {
    return e && e->is<HealOverTimeEffect>() && e->name == n;
  });
}

}  // namespace

ActionPtr catalogueAction(std::string_view id) {
  return BattleAction::getById(id);
}

// Falls back to the cast position when there is no floor pin.
QPointF Tide::anchorNow() const {
  return pin ? pin->world() : castAt;
}

TideWatch::TideWatch(PositionComponent* fighter, std::shared_ptr<Tide> tide)
    : fighter_(fighter), tide_(std::move(tide)) {}

void TideWatch::update(double dt) {
  const PositionComponent* f = fighter_.get();
  // Compares the tide itself, not just the fighter: after a drain and a new cast the table holds a
  // different Tide, so the old watch leaves and the new one takes over.
  if (!f || liveTideOf(f) != tide_ || !playerLive(tide_->player.get())) {
    removeFromParent();
    return;
  }
  tide_->idle += dt;
  if (!tide_->drain) {
    // Catches a pool whose ticks stop coming before the count runs out; each tick or recast sets
    // idle back to 0.
    if (tide_->idle >= 12.5) drainTide(f);
    return;
  }
  *tide_->drain -= dt;
  if (*tide_->drain <= 0) drainTide(f);
}

// Erases the entry when its player has ended, so the next cast lays a new pool instead of topping
// up a dead one.
fx::TimelinePlayer* tidalMendPoolOf(const PositionComponent* fighter) {
  auto tide = liveTideOf(fighter);
  if (!tide) return nullptr;
  auto* player = tide->player.get();
  if (!playerLive(player)) {
    tides().erase(fighter);
    return nullptr;
  }
  return player;
}

std::shared_ptr<Tide> tideOf(const PositionComponent* fighter) {
  return liveTideOf(fighter);
}

// Takes the longest heal, not the sum: durations 3 and 5 give 5. Without a heal over time it gives
// 0.
int tidalMendTicks(const BattleAction& action) {
  std::int64_t ticks = 0;
  for (const auto& e : action.selfEffects)
    if (e && e->is<HealOverTimeEffect>()) ticks = std::max(ticks, e->duration());
  return int(ticks);
}

void drainTide(const PositionComponent* fighter) {
  auto it = tides().find(fighter);
  if (it == tides().end()) return;
  auto tide = it->second.tide;
  // The local shared_ptr keeps the tide alive past the erase, and the entry is gone before the
  // player begins its exit.
  tides().erase(it);
  if (auto* p = tide->player.get(); playerLive(p)) p->endWithExit();
}

// Forgets the pools without ending their players. Each watch finds its tide missing on its next
// update and removes itself.
void resetTides() {
  tides().clear();
}

fx::TimelinePlayer* spawnTidalMend(Component& game, PositionComponent* fighter, int ticks) {
  if (!fighter) return nullptr;
  if (auto* pool = tidalMendPoolOf(fighter)) {
    auto tide = liveTideOf(fighter);
    // A recast adds to what is left, so 5 new ticks on a pool with 2 remaining make 7. Clearing
    // drain cancels an ending already under way.
    tide->ticks += ticks;
    tide->idle = 0;
    tide->drain.reset();
    return pool;
  }
  fx::SpawnFxOptions o;
  o.host = fighter;
  o.width = fighter->width();
  o.seconds = 600;
  auto* player = fx::spawnFxTimeline(&game, "tidal_mend_pool_timeline", o);
  if (!player) return nullptr;
  player->detachFromHost();
  auto tide = std::make_shared<Tide>();
  tide->player = player;
  tide->ticks = ticks;
  tide->castAt = fighter->position().value();
  tide->pin = fx::pinToFloor(gameOf(game), player, fighter->position().value());
  tides()[fighter] = TideEntry{fighter, tide};
  game.add(std::make_unique<TideWatch>(fighter, tide));
  return player;
}

// A heal arrives as negative damage, so -12 can match while 0 cannot. The action name must also
// equal the name of a heal over time among the self effects of "otter_mend".
bool isTidalMendTick(long long damageDealt, bool isBuff, const QString& actionName,
                     const ActionLookup& lookup) {
  if (!isBuff || damageDealt >= 0) return false;
  return selfHealNamed(lookup, "otter_mend", actionName);
}

// Without a tide the pulse plays at the fighter's own position. The tick is counted even if the
// pulse could not be spawned.
fx::TimelinePlayer* tidalMendTick(Component& game, PositionComponent* fighter) {
  if (!fighter) return nullptr;
  auto tide = liveTideOf(fighter);
  const QPointF anchor = tide ? tide->anchorNow() : QPointF(fighter->position().value());
  fx::SpawnFxOptions o;
  o.host = fighter;
  o.width = fighter->width();
  auto* pulse = fx::spawnFxTimeline(&game, "tidal_mend_pulse_timeline", o);
  if (pulse) {
    pulse->detachFromHost();
    // Played at the pool, which stays where it was laid while the fighter moves.
    pulse->shiftWorld(anchor - QPointF(fighter->position().value()));
    fx::pinToFloor(gameOf(game), pulse, anchor);
  }
  if (tide) {
    tide->ticks -= 1;
    tide->idle = 0;
    // The last tick leaves the pool up for another 1.5 s before TideWatch drains it; a further
    // tick in that time starts the wait again.
    if (tide->ticks <= 0) tide->drain = 1.5;
  }
  return pulse;
}

}  // namespace grivvet::game
