#pragma once
// "WHILE YOU WERE AWAY": the active fighter's pending offline battles, their totals, a replay of
// each stored battle, CLAIM on each won battle that offers rewards (a reward choice, then the
// server claim) and CLAIM ALL (every such choice in turn, then one server claim for the rest).

#include "grivvet/ui/framework.h"
#include "models/battle_outcome.h"
#include "protocol/offline_battle_summary.h"
#include "ui/views/social/battle_details_dialog.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::app {

using OfflineClaimedAction = std::function<QCoro::Task<void>(std::vector<std::string> pickedIds)>;

// The reward choice of the ordinary battle flow for an outcome, with the caller's confirm and
// LATER actions. Screens supply it (views do not reach the reward screen).
using RewardChoiceRouteBuilder = std::function<std::shared_ptr<ui::Route>(
    BattleOutcome outcome, std::function<QCoro::Task<void>(RewardOption, std::int64_t)> onConfirm,
    std::function<QCoro::Task<void>()> onLater)>;

struct OfflineDialogRoutes {
  BattleRouteBuilder battle;
  RewardChoiceRouteBuilder reward;
};

struct OfflineBattlesDialogArgs {
  protocol::OfflineBattleSummary summary;
  OfflineClaimedAction onClaimed;
  OfflineDialogRoutes routes;
};
ui::WidgetPtr offlineBattlesDialog(OfflineBattlesDialogArgs args);

// A won battle, not yet claimed, with reward options.
bool offlineResultClaimable(const protocol::OfflineBattleResult& result);
// The outcome a claim's reward choice shows; options that do not decode are left out.
BattleOutcome offlineClaimOutcome(const protocol::OfflineBattleResult& result,
                                  const std::string& fighterId);
// The ability's id, else the item's, else none.
std::optional<std::string> pickedRewardId(const RewardOption& option);
protocol::OfflineBattleSummary offlineSummaryFor(
    std::vector<protocol::OfflineBattleResult> results);
// "1 BATTLE FOUGHT", "2 BATTLES FOUGHT".
QString offlineCountLine(std::size_t count);

}  // namespace grivvet::app
