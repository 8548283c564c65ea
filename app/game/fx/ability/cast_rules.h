#pragma once
// The choices of the cast flow that need no scene: which playback class an entry gets, whether
// the legendary bars open, how long the cast holds, whether the cast is skipped, and which strike
// an entry is routed to. The playback components act on these answers.

#include <string_view>

#include "simulation/battle_action.h"
#include "simulation/battle_log.h"
#include "simulation/fighter.h"

namespace grivvet::fx::ability {

// The ability an entry plays: the fighter's slot abilities in order (a combined ability, then its
// parts, then its fused strike, built on demand), then the catalogue by exact name; null when
// nothing matches.
ActionPtr resolveActionForLog(const Fighter* fighter, std::string_view actionName);

enum class UniquePlayback { none, lightningEmitter, paralysis };

// The strike an entry is routed to after the cast hold, in the order routes are tried.
enum class AbilityRoute {
  deployZone,
  entityTrigger,
  entityOwned,
  summonDestroyed,
  healBuff,
  talonslate,
  propStrike,
  prismLance,
  tongueSnap,
  vineLash,
  thornSeed,
  earthShatter,
  projectile,
  melee
};
std::string_view routeName(AbilityRoute route);

// "lightning_emitter" always, "paralysis" only for an entry logged as a buff.
UniquePlayback uniquePlaybackFor(const BattleAction* action, ActionType entryType);

// Legendary, except the three whose own effects frame the cast.
bool opensLegendaryBars(const BattleAction& action);
// Entries whose script has no cast text, and phoenix rebirths, go straight to their strike.
bool castIsImmediate(const BattleAction* action, std::string_view actionName);
// A legendary cast shows its name in legendary rows (none for the two with their own caption).
enum class CastName { word, legendaryRows, none };
CastName castNameFor(const BattleAction* action);
// The hold between the cast and the strike; `standard` folds the quick lashes and adds the
// special holds (the dedicated classes hold plainly).
double castHoldSeconds(std::string_view abilityId, bool standard);
// When the letterbox closes after the zoom, from the zoom's ease-back time.
double letterboxCloseDelay(double zoomEaseBackSeconds);

// A summoner's entity destroyed by a zone: a zone entry without a loop position or damage, named
// after a zone ability or one of its effects. It replays nothing; it is applied at once.
bool isSummonDestroyedEntry(const BattleLog& log);

struct RouteContext {
  bool entityTriggered = false;  // a deployed entity on the stage claims the entry
  bool tongueArtLoaded = false;
};
AbilityRoute routeForEntry(const BattleLog& log, const BattleAction* action,
                           const RouteContext& context);

}  // namespace grivvet::fx::ability
