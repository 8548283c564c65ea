// Recruit milestones: progress and next task, the rewards of a recruit and of a milestone, the
// chest odds, the marker positions, and the milestone dialog's CLAIM.

#include <gtest/gtest.h>

#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "ui/views/social/recruit_milestones.h"
#include "ui_test_support.h"

using namespace grivvet;
using namespace grivvet::app;
using ui::testing::UiHarness;

// Covers the milestone rules as plain functions first, then the dialog that uses them. The
// function tests fix the bar and next task, the milestone table, the filtering of rewards by
// recruit and milestone, the chest odds and the marker places. The dialog tests open it over a
// page through DialogRig, look for the claim button by its key and tap it, noting which rewards
// reach the claim callback.
TEST(RecruitMilestones, ProgressAndNextTask) {
  using Ids = std::vector<std::string>;
  struct Case {
    Ids completed;
    double progress;
    const char* next;
  };
  const Ids all = {"seed_planted", "named", "registered", "first_win", "level_20", "level_50"};
  // Progress is the number of known ids done, over six. The next task belongs to the first
  // milestone missing in table order, not to the one after the furthest: with only "named" done,
  // the first task is still asked for.
  for (const Case& c : {
           Case{{}, 0, "Complete challenge battle"},
           Case{{"seed_planted", "named"}, 1.0 / 3, "Link Google account"},
           Case{{"named"}, 1.0 / 6, "Complete challenge battle"},
           // Ids outside the six neither fill the bar nor move the next task.
           Case{{"seed_planted", "invited_friend", "daily_login"}, 1.0 / 6, "Name their fighter"},
           Case{{"level_50", "level_20"}, 2.0 / 6, "Complete challenge battle"},
           Case{all, 1, "All milestones complete! \U0001F389"},
       }) {
    EXPECT_NEAR(recruitProgress(c.completed), c.progress, 1e-9) << c.next;
    EXPECT_EQ(nextMilestoneTask(c.completed), QString::fromUtf8(c.next));
  }
  // Repeated ids never carry the bar past full.
  Ids twice = all;
  // Twelve ids would give 12 / 6 = 2, so the value has to be held at 1.
  twice.insert(twice.end(), all.begin(), all.end());
  EXPECT_EQ(recruitProgress(twice), 1.0);
}

TEST(RecruitMilestones, TableAndUnknownIds) {
  ASSERT_EQ(recruitMilestones().size(), 6u);
  struct Case {
    const char* id;
    std::int64_t gold;
    int tier;
  };
  // A milestone pays either gold or a chest: those with gold have tier -1, and those with a chest
  // have no gold. Tier 0 is a real chest, so the test for none must be -1.
  for (const Case& c :
       {Case{"seed_planted", 100, -1}, Case{"named", 150, -1}, Case{"registered", 100, -1},
        Case{"first_win", 0, 0}, Case{"level_20", 0, 1}, Case{"level_50", 0, 2}}) {
    const RecruitMilestone m = recruitMilestone(c.id);
    EXPECT_EQ(m.gold, c.gold) << c.id;
    EXPECT_EQ(m.chestTier, c.tier) << c.id;
  }
  // An unknown id still gives a usable entry, with the id standing in for name and task and with
  // nothing to pay.
  const RecruitMilestone odd = recruitMilestone("mystery");
  EXPECT_EQ(odd.name, "mystery");
  EXPECT_EQ(odd.nextTask, "mystery");
  EXPECT_TRUE(odd.description.isEmpty());
  EXPECT_EQ(odd.gold, 0);
  EXPECT_EQ(odd.chestTier, -1);
}

namespace {

// The reward is unclaimed unless told otherwise; name and species together tie it to a recruit.
protocol::ClaimableReward reward(std::int64_t id, std::string name, std::string species,
                                 std::string milestone, bool claimed = false) {
  protocol::ClaimableReward r;
  r.rewardId = id;
  r.recruitName = std::move(name);
  r.recruitSpecies = std::move(species);
  r.milestoneType = std::move(milestone);
  r.claimed = claimed;
  return r;
}

protocol::RecruitSummary recruit(std::string name, std::string species) {
  protocol::RecruitSummary r;
  r.recruitName = std::move(name);
  r.recruitSpecies = std::move(species);
  return r;
}

// Keeps the order of the rewards, so comparing ids also checks that filtering did not reorder
// them.
std::vector<std::int64_t> ids(const std::vector<protocol::ClaimableReward>& rewards) {
  std::vector<std::int64_t> out;
  for (const auto& r : rewards) out.push_back(r.rewardId);
  return out;
}

}  // namespace

TEST(RecruitMilestones, RewardsByNameAndSpeciesAndByMilestone) {
  protocol::ReferralStats stats;
  stats.claimableRewards = {reward(1, "Max", "wolf", "seed_planted"),
                            reward(2, "Max", "owl", "seed_planted"),
                            reward(3, "Max", "wolf", "named", true),
                            reward(4, "Max", "wolf", "named"), reward(5, "Ann", "wolf", "named")};
  using V = std::vector<std::int64_t>;
  // Of the five, 2 is for an owl, 3 is already claimed and 5 belongs to another name, which leaves
  // 1 and 4.
  EXPECT_EQ(ids(recruitRewards(stats, recruit("Max", "wolf"))), (V{1, 4}));
  EXPECT_EQ(ids(recruitRewards(stats, recruit("Max", "owl"))), (V{2}));
  // Missing stats count as no rewards.
  EXPECT_TRUE(recruitRewards(std::nullopt, recruit("Max", "wolf")).empty());

  const auto mine = recruitRewards(stats, recruit("Max", "wolf"));
  EXPECT_EQ(ids(claimableFor(mine, "named")), (V{4}));
  EXPECT_TRUE(claimableFor(mine, "registered").empty());
  // Claimed rewards are dropped here as well, so the function doesn't rely on a list already
  // filtered by recruitRewards.
  EXPECT_TRUE(claimableFor({reward(9, "Max", "wolf", "named", true)}, "named").empty());
}

TEST(RecruitMilestones, ChestOddsAndRarityColours) {
  const ChestOdds legendary = chestOdds(2);
  EXPECT_EQ(legendary.name, "Legendary");
  ASSERT_EQ(legendary.rows.size(), 6u);
  EXPECT_EQ(legendary.rows[0].first, "GUARANTEED");
  EXPECT_EQ(legendary.rows[0].second, "1 x Legendary");
  // The label of the guaranteed row is no rarity name, so it gets the plain white that "Common"
  // has too.
  EXPECT_EQ(rarityColor(legendary.rows[0].first), QColor(Qt::white));
  EXPECT_EQ(chestOdds(1).name, "Rare");
  EXPECT_EQ(chestOdds(1).color, QColor(0xFFADD8E6));
  // Tiers outside the table, here 3 and -1, fall back to the common chest, which has no colour of
  // its own.
  for (int tier : {0, 3, -1}) {
    const ChestOdds common = chestOdds(tier);
    EXPECT_EQ(common.name, "Common") << tier;
    EXPECT_FALSE(common.color.has_value());
    EXPECT_EQ(common.rows.back().second, "75%");
  }
  EXPECT_EQ(rarityColor("Uncommon"), QColor(0xFF69F0AE));
  EXPECT_EQ(rarityColor("Rare"), QColor(0xFF448AFF));
  EXPECT_EQ(rarityColor("Epic"), QColor(0xFFE040FB));
  EXPECT_EQ(rarityColor("Legendary"), QColor(0xFFFFD700));
  EXPECT_EQ(rarityColor("Common"), QColor(Qt::white));
}

TEST(RecruitMilestones, MarkersSpreadToTheRightEdge) {
  // With 48 kept for the marker, 300 remain of the 348 and each of six markers takes a sixth: 50
  // for the first, 150 for the third and 300 for the last, whose right edge then meets the end.
  EXPECT_DOUBLE_EQ(milestoneMarkerLeft(0, 348, 6), 50);
  EXPECT_DOUBLE_EQ(milestoneMarkerLeft(2, 348, 6), 150);
  EXPECT_DOUBLE_EQ(milestoneMarkerLeft(5, 348, 6) + 48, 348);
}

namespace {

// A page to open the dialog from, with the ids passed to the claim callback collected in claimed.
// The lambdas hold a pointer to the rig, so it must not move and must outlive the dialog.
struct DialogRig {
  ui::BuildContext* page = nullptr;
  ui::GlobalKey navKey;
  std::unique_ptr<UiHarness> ui;
  std::vector<std::int64_t> claimed;

  DialogRig() {
    auto route = ui::PageRoute::make({.builder = [this](ui::BuildContext& c) {
      page = &c;
      return ui::ColoredBox(Qt::darkGreen);
    }});
    ui = std::make_unique<UiHarness>(
        ui::ScaffoldMessenger::make(ui::Navigator::make({.initialRoute = route, .key = navKey})),
        QSize(800, 700));
    // The route's builder sets page, so one frame has to run before open() may read it.
    ui->pump();
  }
  ui::NavigatorState& nav() { return *dynamic_cast<ui::NavigatorState*>(navKey.currentState()); }
  void open(const std::string& id, bool completed,
            const std::vector<protocol::ClaimableReward>& rewards) {
    showMilestoneDetails(*page, id, completed, rewards,
                         [this](protocol::ClaimableReward r) { claimed.push_back(r.rewardId); });
    // Gives the dialog frames to build and finish opening, so the tests look at it and tap it in
    // its final place.
    for (int i = 0; i < 20; ++i) ui->pump();
  }
  // Walks the whole tree below the navigator and returns null if no element has the key. The
  // pointer is good only while the dialog is up, so it has to be looked up again after each
  // opening.
  ui::Element* findClaim() {
    ui::Element* found = nullptr;
    // The lambda calls itself for the children, which needs a declared std::function type.
    std::function<void(ui::Element&)> walk = [&](ui::Element& e) {
      if (e.widget() && e.widget()->key() == ui::Key("milestone_claim")) found = &e;
      e.visitChildren(walk);
    };
    walk(nav().context());
    return found;
  }
};

}  // namespace

TEST(MilestoneDialog, ClaimOnlyForAWaitingRewardOfThatMilestone) {
  const std::vector<protocol::ClaimableReward> rewards = {reward(7, "Max", "wolf", "seed_planted"),
                                                          reward(8, "Max", "wolf", "seed_planted"),
                                                          reward(9, "Max", "wolf", "named", true)};
  struct Case {
    const char* id;
    bool completed, claim;
  };
  // Completion alone is not enough: the reward for "named" is already claimed, and "first_win" has
  // none in the list.
  for (const Case& c : {Case{"seed_planted", true, true}, Case{"named", true, false},
                        Case{"registered", false, false}, Case{"first_win", true, false}}) {
    DialogRig rig;
    rig.open(c.id, c.completed, rewards);
    // The page and the dialog; it opens whether or not there is something to claim.
    EXPECT_EQ(rig.nav().routes().size(), 2u) << c.id;
    EXPECT_EQ(rig.findClaim() != nullptr, c.claim) << c.id;
  }
}

TEST(MilestoneDialog, ClaimClosesTheDialogAndClaimsTheFirstReward) {
  DialogRig rig;
  rig.open("seed_planted", true,
           {reward(7, "Max", "wolf", "seed_planted"), reward(8, "Max", "wolf", "seed_planted")});
  ui::Element* claim = rig.findClaim();
  ASSERT_NE(claim, nullptr);
  // The tap goes to the middle of the button as laid out, so the test doesn't depend on the
  // dialog's measures.
  rig.ui->tap(claim->findRenderBox()->globalRect().center());
  rig.ui->pump();
  // Two rewards wait for this milestone, but one tap claims only the first, 7, and leaves 8.
  EXPECT_EQ(rig.claimed, (std::vector<std::int64_t>{7}));
  EXPECT_EQ(rig.nav().routes().size(), 1u);

  // A tap outside the panel closes it without a claim.
  rig.open("seed_planted", true, {reward(7, "Max", "wolf", "seed_planted")});
  rig.ui->tap(QPointF(10, 10));
  rig.ui->pump();
  EXPECT_EQ(rig.nav().routes().size(), 1u);
  // The one claim is still that of the first opening, since both openings share the rig.
  EXPECT_EQ(rig.claimed.size(), 1u);
}
