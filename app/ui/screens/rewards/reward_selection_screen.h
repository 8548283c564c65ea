#pragma once
// The reward choice ("CHOOSE REWARD": one card per option, an optional LATER) and its
// confirmation (the picked card, the outcome's gold and experience, CLAIM). Reached through
// routes.h; the pure parts are here for the tests.

#include "models/battle_outcome.h"
#include "models/reward_animation_data.h"
#include "models/reward_option.h"
#include "simulation/fighter.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::app {

class GameController;

// Where each card's centre stands, as fractions of the screen width: 25 %, 50 %, 75 % from the
// left for up to three options; more options are all placed, evenly spaced.
std::vector<double> rewardCardCentres(std::size_t count);
// The card width for `count` cards on a screen `screenWidth` wide: clamp(20 %, 240, 600), made
// narrower when more than three cards must fit side by side.
double rewardChoiceCardWidth(std::size_t count, double screenWidth);

// "REWARD FLOW: RewardSelectionScreen init with <n> rewards: [rare] Title, ..."
QString rewardChoiceLogLine(const std::vector<RewardOption>& options);
// The option's position among the options (by id), 0 when it is not there.
std::int64_t rewardIndexOf(const std::vector<RewardOption>& options, const RewardOption& picked);
// The loop copy of the option's ability in the fighter's fight loop, to show an upgrade.
ActionPtr currentAbilityFor(const std::optional<Fighter>& fighter, const RewardOption& option);
// Gains above 0 of the option's stats, by stat name.
std::map<std::string, std::int64_t> statChangesOf(const std::optional<Stats>& stats);

// The local part of a claim without a confirm action: applies the outcome (and the option, when
// one is picked) for the fighter that fought, makes that fighter active and returns the record
// its dashboard plays; none when no fighter is left to show it.
std::optional<RewardAnimationData> claimReward(GameController& controller,
                                               const BattleOutcome& outcome,
                                               const std::optional<RewardOption>& option,
                                               std::int64_t index, bool outcomeAlreadyApplied);

}  // namespace grivvet::app
