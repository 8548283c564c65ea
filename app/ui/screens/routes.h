#pragma once
// How a screen reaches another: through these builders, never through another screen's header, so
// a screen can be rebuilt without touching its callers. Each builder is defined in the folder of
// the screen it builds (named in the comment above it).

#include "grivvet/ui/framework.h"
#include "models/battle_outcome.h"
#include "models/reward_option.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace grivvet {
class Fighter;
}
namespace grivvet::game {
class BattleGame;
}
namespace grivvet::state {
class ProviderContainer;
}
namespace grivvet::ui {
class Route;
}

namespace grivvet::app {

// home/: a fresh home page (its root screen chosen from the game state).
ui::WidgetPtr homePage();

// first_run/: the first-run character selection.
ui::WidgetPtr characterSelectionScreen();

// roster/: the player's fighters: the content of a plain modal dialog, or of the home page when
// no fighter is active (selecting then keeps the home page).
ui::WidgetPtr rosterScreen(bool asDialog = true);

// recruit/: the RECRUIT tab of the roster.
ui::WidgetPtr recruitScreen();

// dashboard/: the hub of a fighter. The pending reward record of the state, if any, is played
// by the first dashboard made after it was stored and then forgotten.
ui::WidgetPtr fighterDashboard(const Fighter& fighter);

// fight_road/: the versus page before a battle: both fighters and FIGHT, which calls onFight.
// The seed picks its themes, patterns and confetti (a fresh random one when absent).
ui::WidgetPtr matchIntroScreen(const Fighter& player, const Fighter& enemy,
                               std::function<void()> onFight,
                               std::optional<std::uint32_t> seed = std::nullopt);

// battle_hud/: the heads-up overlay of a battle page ("hud") on the scene's notifiers; an exit
// action adds an EXIT button under the turn counter.
ui::WidgetPtr battleHudFor(game::BattleGame& scene, std::function<void()> onExit = {});

// battle_hud/: the overlays of a page that plays a server outcome on `scene`: the HUD, and the
// victory overlay, whose exit runs `onExit` and whose chest hands a won battle to
// `rewardSelection` (without one, to `onExit`).
struct BattlePageOverlays;
BattlePageOverlays outcomeBattleOverlays(
    game::BattleGame& scene, state::ProviderContainer& container, std::function<void()> onExit,
    std::function<ui::WidgetPtr(const BattleOutcome&)> rewardSelection = {});

// leaderboard/: the leaderboard dialog's content; it closes with a Fighter to fight, or nothing.
ui::WidgetPtr leaderboardScreen();

// social_hub/: the social hub dialog's content; it closes with no result.
ui::WidgetPtr socialHubScreen();

// social_hub/: the battle page of a battle report or an offline battle. A replay plays the rebuilt
// log without intro words or victory overlay, shows EXIT and closes itself after the last entry;
// otherwise the match intro's FIGHT leads to a battle that ends like any fought battle.
std::shared_ptr<ui::Route> reportBattleRoute(const Fighter& player, const Fighter& opponent,
                                             std::int64_t seed, const BattleOutcome& outcome,
                                             bool isReplay);

// social_hub/: the pages the offline battles dialog opens (replays and reward choices).
struct OfflineDialogRoutes;
OfflineDialogRoutes offlineDialogRoutes();

// shop/: the chest shop dialog's content (opened with showBounceDialog).
ui::WidgetPtr shopScreen();

// home/: a route to a fresh home page; pushed in place of every page when a battle or a claim
// returns to the hub (its dashboard takes the stored reward record, so it plays once).
std::shared_ptr<ui::Route> homeRoute();

// rewards/: the reward choice for an outcome. With onConfirm the caller claims (option, index);
// without, CLAIM applies the outcome and returns to the hub. onLater adds a LATER button.
struct RewardChoice {
  BattleOutcome outcome;
  std::function<QCoro::Task<void>(RewardOption, std::int64_t)> onConfirm;
  std::function<QCoro::Task<void>()> onLater;
  bool outcomeAlreadyApplied = false;
  // Over a battle: a see-through page fading in over 600 ms; else a plain page.
  bool overBattle = false;
};
std::shared_ptr<ui::Route> rewardSelectionRoute(RewardChoice choice);
// The choice page itself, for callers that push it their own way (the battle's result overlay).
ui::WidgetPtr rewardSelectionScreen(RewardChoice choice);

}  // namespace grivvet::app
