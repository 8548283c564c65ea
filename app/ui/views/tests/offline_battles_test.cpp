// The offline battles dialog's rules: which results are claimable, the claim outcome, the picked
// reward id, summaries of a list of results and the count line.

#include <gtest/gtest.h>

#include "protocol/offline_battle_result.h"
#include "ui/views/social/offline_battles_dialog.h"

#include <nlohmann/json.hpp>

using namespace grivvet;
using namespace grivvet::app;

namespace {

// Checks the dialog's plain functions on hand-made results, without building a widget. The helpers
// make a battle result and a reward option in its JSON text form, which is how a result carries
// its options. The tests then follow a result through the dialog: whether it can be claimed, what
// outcome the claim shows, which id the pick sends, and how a list adds up.
protocol::OfflineBattleResult result(std::int64_t id, bool victory, bool claimed,
                                     std::vector<std::string> options, std::int64_t gold = 20,
                                     std::int64_t xp = 30) {
  protocol::OfflineBattleResult r;
  r.id = id;
  r.isVictory = victory;
  r.claimed = claimed;
  r.goldReward = gold;
  r.xpReward = xp;
  // An empty list leaves the field unset, so a list that is present but empty has to be made by
  // hand.
  if (!options.empty()) r.rewardOptions = options;
  return r;
}

std::string goldOption() {
  RewardOption o;
  o.id = "gold_1";
  o.title = "Gold Pouch";
  o.goldValue = 50;
  return o.toJson().dump();
}

}  // namespace

TEST(OfflineBattles, ClaimableRule) {
  struct Case {
    bool victory, claimed, options, claimable;
  };
  // One case passes and each of the others breaks a single condition: already claimed, no options,
  // or not a victory.
  for (const Case c : {Case{true, false, true, true}, Case{true, true, true, false},
                       Case{true, false, false, false}, Case{false, false, true, false}}) {
    const auto r =
        result(1, c.victory, c.claimed,
               c.options ? std::vector<std::string>{goldOption()} : std::vector<std::string>{});
    EXPECT_EQ(offlineResultClaimable(r), c.claimable) << c.victory << c.claimed << c.options;
  }
  auto empty = result(1, true, false, {});
  // A list that is there but empty counts like a missing one.
  empty.rewardOptions = std::vector<std::string>{};
  EXPECT_FALSE(offlineResultClaimable(empty));
}

TEST(OfflineBattles, ClaimOutcomeAndPickedIds) {
  const auto r = result(4, true, false, {goldOption(), "{not json", goldOption()}, 25, 35);
  const BattleOutcome o = offlineClaimOutcome(r, "me");
  EXPECT_EQ(o.seed, 0);
  EXPECT_EQ(o.goldReward, 25);
  EXPECT_EQ(o.xpReward, 35);
  EXPECT_TRUE(o.isVictory);
  EXPECT_EQ(o.playerId, "me");
  EXPECT_TRUE(o.enemyId.empty());
  EXPECT_EQ(o.league, "Rookie");
  EXPECT_FALSE(o.result.has_value());
  EXPECT_EQ(o.itemRewards.size(), 2u);  // the broken option is left out

  RewardOption gold;
  // Gold has neither item nor action, so there is no id to send.
  EXPECT_FALSE(pickedRewardId(gold));
  RewardOption item;
  item.item = Item::ironSword();
  EXPECT_EQ(pickedRewardId(item), Item::ironSword()->id);
  RewardOption ability;
  // With both set, the action's id is taken before the item's.
  ability.action = BattleAction::getById("fireball");
  ability.item = Item::ironSword();
  EXPECT_EQ(pickedRewardId(ability), "fireball");
}

TEST(OfflineBattles, SummariesCountFromTheListedResults) {
  // Claimed and lost battles count too: gold is 10 + 5 + 1 and experience 1 + 2 + 4.
  const auto s =
      offlineSummaryFor({result(1, true, false, {}, 10, 1), result(2, false, false, {}, 5, 2),
                         result(3, true, true, {}, 1, 4)});
  EXPECT_EQ(s.results.size(), 3u);
  EXPECT_EQ(s.totalGoldEarned, 16);
  EXPECT_EQ(s.totalXpEarned, 7);
  EXPECT_EQ(s.wins, 2);
  EXPECT_EQ(s.losses, 1);
  EXPECT_EQ(offlineCountLine(0), "0 BATTLES FOUGHT");
  EXPECT_EQ(offlineCountLine(1), "1 BATTLE FOUGHT");
  EXPECT_EQ(offlineCountLine(2), "2 BATTLES FOUGHT");
}
