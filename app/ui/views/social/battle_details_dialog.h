#pragma once
// The "BATTLE REPORT" of one row of the active fighter's match history: opponent, date, result,
// score change and the rebuilt combat log, with WATCH (a local replay), REMATCH, SHARE (the replay
// link onto the clipboard) and ADD FRIEND.

#include "grivvet/ui/framework.h"
#include "models/battle_outcome.h"
#include "protocol/match_history_entry.h"
#include "simulation/fighter.h"

#include <functional>
#include <memory>

namespace grivvet::ui {
class Route;
}

namespace grivvet::app {

// The page that plays a battle: a replay plays the rebuilt log and exits by itself; otherwise the
// match intro leads to a fought battle. Screens supply it (views do not reach the intro or HUD).
using BattleRouteBuilder = std::function<std::shared_ptr<ui::Route>(
    const Fighter& player, const Fighter& opponent, std::int64_t seed, const BattleOutcome& outcome,
    bool isReplay)>;

struct BattleDetailsDialogArgs {
  protocol::MatchHistoryEntry entry;
  BattleRouteBuilder battleRoute;
};
ui::WidgetPtr battleDetailsDialog(BattleDetailsDialogArgs args);

// The score change chip's text: "+7", "0", "-5".
QString scoreChangeText(std::int64_t delta);

}  // namespace grivvet::app
