// The reward pages and the dashboard's playback of a record: card places, the claim's record
// (for the fighter that fought, with gold before taken from that fighter), the sequence's steps
// on a driven clock with its skips, and the dashboard's start values.

#include "app_core_test_support.h"
#include "core/services/api_service.h"
#include "core/state/game_controller.h"
#include "services/preferences.h"
#include "simulation/fighter_archetype.h"
#include "ui/screens/dashboard/fighter_dashboard.h"
#include "ui/screens/dashboard/reward_sequence.h"
#include "ui/screens/rewards/reward_selection_screen.h"

#include <gmock/gmock.h>

namespace grivvet::app {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Checks a reward from the choice page through to the dashboard. Claim tests run a real
// GameController over a transport made for tests and inspect the record that claimReward returns.
// The sequence tests build such records by hand and move RewardSequence forward with advance, in
// milliseconds, reading the state it shows after each step; nothing moves until advance or a skip
// is called. The dashboard tests cover the values shown before a record plays, when live changes
// may replace them, and the gate that admits one fight request at a time.
Fighter fighter(const std::string& id, std::int64_t level = 1, std::int64_t xp = 0,
                std::int64_t gold = 0) {
  Fighter f({.id = id, .name = "F" + id, .baseStats = Stats{100, 10, 10, 10, 100}, .level = level});
  f.xp = xp;
  f.gold = gold;
  return f;
}

TEST(RewardChoice, CardPlaces) {
  // Up to three cards use fixed quarter steps from the left, so one card stands at 0.25 and not in
  // the middle. Four cards no longer fit that and use steps of 1 / (4 + 1) = 0.2.
  EXPECT_THAT(rewardCardCentres(1), ElementsAre(0.25));
  EXPECT_THAT(rewardCardCentres(2), ElementsAre(0.25, 0.5));  // not centred
  EXPECT_THAT(rewardCardCentres(3), ElementsAre(0.25, 0.5, 0.75));
  EXPECT_THAT(rewardCardCentres(4), ElementsAre(0.2, 0.4, 0.6, 0.8));  // all placed, even steps
  EXPECT_TRUE(rewardCardCentres(0).empty());
  // The figures fit a fifth of the page width held between 240 and 600: 1280 gives 256, 800 would
  // give 160 and is raised, 4000 would give 800 and is lowered.
  EXPECT_EQ(rewardChoiceCardWidth(3, 1280), 256);
  EXPECT_EQ(rewardChoiceCardWidth(1, 800), 240);
  EXPECT_EQ(rewardChoiceCardWidth(3, 4000), 600);
  // Five cards on 1280: 213 apart, so narrower than 240 and not overlapping.
  EXPECT_LT(rewardChoiceCardWidth(5, 1280), 1280.0 / 6);
}

TEST(RewardChoice, OptionsTheirIndexTheirLoopCopyAndStatGains) {
  std::vector<RewardOption> options(3);
  options[0].id = "a";
  options[0].title = "Gold";
  options[0].rarity = RewardRarity::rare;
  options[1].id = "b";
  options[1].title = "Fireball";
  options[2].id = "c";
  options[2].title = "Shield";
  // The second and third options never set a rarity, so their [common] is the default value.
  EXPECT_EQ(rewardChoiceLogLine(options).toStdString(),
            "REWARD FLOW: RewardSelectionScreen init with 3 rewards: [rare] Gold, [common] "
            "Fireball, [common] Shield");
  EXPECT_EQ(rewardIndexOf(options, options[2]), 2);
  RewardOption stranger;
  stranger.id = "zz";
  // An option that is not in the list gives index 0, not -1, so callers get a valid index but
  // cannot tell a miss from the first card.
  EXPECT_EQ(rewardIndexOf(options, stranger), 0);

  const auto& fireball = BattleAction::fireball();
  RewardOption ability;
  ability.action = fireball;
  Fighter inLoop(
      {.id = "x",
       .baseStats = Stats{100, 10, 10, 10, 100},
       .slots = {EntrySlot{.slotType = SlotType::loop, .slotIndex = 0, .action = fireball}}});
  Fighter inInventory(
      {.id = "y",
       .baseStats = Stats{100, 10, 10, 10, 100},
       .slots = {EntrySlot{.slotType = SlotType::inventory, .slotIndex = 0, .action = fireball}}});
  EXPECT_EQ(currentAbilityFor(inLoop, ability)->id, fireball->id);
  // Only a copy in a loop slot counts as the current ability. The same action in the inventory
  // gives null, as does having no fighter.
  EXPECT_EQ(currentAbilityFor(inInventory, ability), nullptr);
  EXPECT_EQ(currentAbilityFor(std::nullopt, ability), nullptr);

  // Only gains are listed: the zeros and the -2 are dropped. The result comes in name order, so
  // defense precedes health although health is the first field of Stats.
  EXPECT_THAT(statChangesOf(Stats{5, 0, 3, -2, 0}),
              ElementsAre(Pair("defense", 3), Pair("health", 5)));
  EXPECT_TRUE(statChangesOf(std::nullopt).empty());
}

// Gives each test its own controller, preferences and service, with a transport that hands its
// calls to the shared HeldCalls object. The member initializers run before the constructor body,
// so calls and prefs already exist when the body uses them. The controller is declared last and
// therefore destroyed first, while the service and preferences it was given are still there.
class Claim : public ::testing::Test {
 protected:
  Claim() {
    testing::ensureApp();
    ApiDependencies deps;
    deps.config = AppConfig::forServer("http://127.0.0.1:9");
    deps.secrets = std::make_shared<testing::MemorySecrets>();
    // The factory copies the shared pointer instead of capturing the fixture, so the held calls
    // live as long as either owner needs them.
    deps.transportFactory = [calls = calls] {
      return std::make_unique<testing::HoldingTransport>(calls);
    };
    api = ApiService::create(std::move(deps));
    controller = std::make_shared<GameController>([this] { return api; }, prefs);
  }
  std::shared_ptr<testing::HeldCalls> calls = std::make_shared<testing::HeldCalls>();
  std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
  std::shared_ptr<ApiService> api;
  std::shared_ptr<GameController> controller;
};

TEST_F(Claim, AWonBattleWithAGoldRewardRecordsBothAmounts) {
  controller->addFighter(fighter("me", 1, 50, 100));
  BattleOutcome outcome;
  outcome.playerId = "me";
  outcome.goldReward = 40;
  outcome.xpReward = 60;
  RewardOption gold;
  gold.id = "g";
  gold.type = RewardType::gold;
  gold.goldValue = 100;
  outcome.itemRewards = {gold};
  const auto record = claimReward(*controller, outcome, gold, 0, false);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->goldBefore, 100);
  // 100 held, plus 40 from the battle, plus 100 from the chosen option. The record keeps the two
  // sources apart as battleGold and rewardGold, because the sequence plays them as separate steps.
  EXPECT_EQ(record->goldAfter, 240);
  EXPECT_EQ(record->xpBefore, 50);
  EXPECT_EQ(record->levelAfter, 2);  // 50 + 60 passes 100
  // Level 1 needs 100 experience: 50 + 60 = 110 raises the level and carries 10 over.
  EXPECT_EQ(record->xpAfter, 10);
  EXPECT_EQ(record->battleGold, 40);
  EXPECT_EQ(record->battleXp, 60);
  EXPECT_EQ(record->rewardGold, 100);
  EXPECT_EQ(record->rewardXp, 0);
  EXPECT_FALSE(controller->state().pendingOutcome);
}

TEST_F(Claim, AChestGrantsNoBattleAmountsAndOnlyTheOption) {
  controller->addFighter(fighter("me", 2, 10, 5));
  BattleOutcome chest;
  chest.playerId = "me";
  // Non-zero amounts on purpose: the final true passed to claimReward marks a chest, and the
  // checks below show that neither 300 reaches the fighter or the record.
  chest.goldReward = 300;
  chest.xpReward = 300;
  RewardOption stat;
  stat.id = "s";
  stat.type = RewardType::stat;
  stat.stats = Stats{0, 5, 0, 0, 0};
  const auto record = claimReward(*controller, chest, stat, 0, true);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->battleGold, 0);
  EXPECT_EQ(record->battleXp, 0);
  EXPECT_EQ(record->goldAfter, 5);
  EXPECT_EQ(record->xpAfter, 10);
  EXPECT_THAT(record->statChanges, ElementsAre(Pair("attack", 5)));
}

// The fighter is looked up by outcome.playerId, not by whichever one is active. The two gold
// values are far apart, so taking the wrong fighter would show at once in goldBefore.
TEST_F(Claim, TheFighterThatFoughtIsClaimedForAndMadeActive) {
  controller->addFighter(fighter("fought", 1, 0, 70));
  controller->addFighter(fighter("other", 4, 0, 999));
  BattleOutcome outcome;
  outcome.playerId = "fought";
  outcome.goldReward = 30;
  const auto record = claimReward(*controller, outcome, std::nullopt, 0, false);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->goldBefore, 70);  // not the other fighter's 999
  // No option was chosen, so only the battle's gold is added: 70 + 30.
  EXPECT_EQ(record->goldAfter, 100);
  EXPECT_EQ(record->levelBefore, 1);
  EXPECT_EQ(controller->state().activeFighter->id, "fought");
}

// The roster is empty, so "ghost" matches nobody and the result is an empty record, not a record
// of zeros.
TEST_F(Claim, NoFighterLeftKeepsThePageOpen) {
  BattleOutcome outcome;
  outcome.playerId = "ghost";
  EXPECT_FALSE(claimReward(*controller, outcome, std::nullopt, 0, false));
}

// Makes a record whose level and experience are the same before and after. Tests then set just the
// amounts they play, and must set the after values themselves where they matter.
RewardAnimationData record(std::int64_t goldBefore, std::int64_t goldAfter, std::int64_t level,
                           std::int64_t xp) {
  RewardAnimationData r;
  r.goldBefore = goldBefore;
  r.goldAfter = goldAfter;
  r.levelBefore = r.levelAfter = level;
  r.xpBefore = r.xpAfter = xp;
  return r;
}

// The times add up from the start: battle gold at 0, the gold pop-up at 600, its amount at 1100,
// experience at 1700, finished at 2500 and the highlight at 3000. Gold goes 10, then 10 + 40 = 50,
// then 150.
TEST(RewardSequence, GoldPopupThenExperienceOnTheClock) {
  auto r = record(10, 150, 3, 10);
  r.battleGold = 40;
  r.rewardGold = 100;
  r.battleXp = 60;
  r.xpAfter = 70;
  RewardSequence seq(r);
  // Advancing by 0 runs the step due at once, so the battle gold is already counted before time
  // passes.
  seq.advance(0);
  EXPECT_EQ(seq.shown().gold, 50);
  EXPECT_FALSE(seq.shown().popup);
  seq.advance(600);
  ASSERT_TRUE(seq.shown().popup);
  EXPECT_EQ(seq.shown().popup->title, "100 GOLD");
  EXPECT_EQ(seq.shown().popup->sheetIndex, 5);
  // The pop-up appears before its amount is added; the gold rises 500 ms later.
  EXPECT_EQ(seq.shown().gold, 50);
  seq.advance(500);
  EXPECT_EQ(seq.shown().gold, 150);
  // Stopping 1 ms short and then adding it pins the wait at exactly 600 ms.
  seq.advance(599);
  EXPECT_EQ(seq.shown().xp, 10);
  seq.advance(1);
  EXPECT_EQ(seq.shown().xp, 70);
  EXPECT_EQ(seq.shown().level, 3);
  EXPECT_FALSE(seq.shown().finished);
  seq.advance(800);
  EXPECT_TRUE(seq.shown().finished);
  EXPECT_FALSE(seq.shown().highlight);
  // Finished and done are different moments: the values are final first, and the highlight comes
  // 500 ms later.
  seq.advance(500);
  EXPECT_TRUE(seq.shown().highlight);
  EXPECT_TRUE(seq.done());
}

TEST(RewardSequence, LevelUpsFillTheBarOneLevelAtATime) {
  struct Case {
    std::int64_t level, xp, gain;
    std::vector<std::pair<std::int64_t, std::int64_t>> steps;  // (level, xp) after each step
    int levelUps;
  };
  // The bar holds level * 100. From level 1 with 50, a gain of 300 spends 50 to fill 100, then 200
  // to fill level 2, and leaves 50 in level 3. In the second case 150 + 50 reaches 200 exactly,
  // which already counts as a level-up and leaves 0.
  const Case cases[] = {
      {1, 50, 300, {{1, 100}, {2, 0}, {2, 0}, {2, 200}, {3, 0}, {3, 0}, {3, 50}}, 2},
      {2, 150, 50, {{2, 200}, {3, 0}, {3, 0}}, 1},
      {3, 10, 60, {{3, 70}}, 0},
  };
  for (const auto& c : cases) {
    auto r = record(0, 0, c.level, c.xp);
    // The record's levelAfter and xpAfter stay at the starting values, so the levels reached come
    // from the gain alone.
    r.battleXp = c.gain;
    RewardSequence seq(r);
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    seq.advance(0);
    seen.emplace_back(seq.shown().level, seq.shown().xp);
    // Steps come 800 ms (bar) and 600 ms (level-up) apart; the level-up's end at once.
    while (!seq.shown().finished) {
      const auto before = std::make_pair(seq.shown().level, seq.shown().xp);
      // Read before advancing, because the phase now running decides how long the next wait is.
      const bool levelling = seq.shown().levellingUp;
      seq.advance(levelling ? 600 : 800);
      if (seq.shown().finished) break;
      seen.emplace_back(seq.shown().level, seq.shown().xp);
      (void)before;
    }
    EXPECT_EQ(seq.shown().levelUps, c.levelUps) << c.level << "+" << c.gain;
    EXPECT_EQ(seq.shown().level, c.steps.back().first);
    EXPECT_EQ(seq.shown().xp, c.steps.back().second);
    EXPECT_FALSE(seq.shown().levellingUp);
  }
}

TEST(RewardSequence, SkipsEndTheirPhaseButKeepItsPopups) {
  auto r = record(0, 140, 1, 0);
  r.battleGold = 40;
  r.rewardGold = 100;
  r.battleXp = 250;
  r.rewardXp = 20;
  r.levelAfter = 2;
  r.xpAfter = 170;
  RewardSequence seq(r);
  seq.advance(0);
  EXPECT_EQ(seq.shown().gold, 40);
  seq.skipGold();  // during the battle gold
  // The skip adds the gold still to come, 40 + 100, at once.
  EXPECT_EQ(seq.shown().gold, 140);
  ASSERT_TRUE(seq.shown().popup);  // the reward-gold pop-up still shows
  EXPECT_EQ(seq.shown().popup->id, "gold_reward");
  // The experience phase started without waiting: the bar is already filling.
  EXPECT_EQ(seq.shown().level, 1);
  // The 250 battle experience does not fit in level 1, so the bar first stops at that level's 100.
  EXPECT_EQ(seq.shown().xp, 100);
  seq.skipXp();
  EXPECT_EQ(seq.shown().level, 2);
  // Both gains are applied together: 250 + 20 = 270, less 100 for level 1, leaves 170, which is
  // below the 200 that level 2 needs.
  EXPECT_EQ(seq.shown().xp, 170);
  EXPECT_FALSE(seq.shown().levellingUp);
  // levelUps counts level-ups that were played, so one passed over by a skip is not in it although
  // the level did rise.
  EXPECT_EQ(seq.shown().levelUps, 0);
  ASSERT_TRUE(seq.shown().popup);
  EXPECT_EQ(seq.shown().popup->id, "xp_reward");  // replaces the content, same pop-up run
  // Without stat gains the end follows at once; its own pause is not skipped.
  EXPECT_TRUE(seq.shown().finished);
  EXPECT_FALSE(seq.shown().highlight);
  seq.advance(499);
  EXPECT_FALSE(seq.shown().highlight);
  seq.advance(1);
  EXPECT_TRUE(seq.shown().highlight);
}

TEST(RewardSequence, StatPopupsCountUpAndZeroGainsShowNothing) {
  auto r = record(0, 0, 1, 0);
  r.statChanges = {{"attack", 3}, {"speed", 0}};
  RewardSequence seq(r);
  // Stat gains alone do not count as a change here; gold, level and experience are the same before
  // and after.
  EXPECT_FALSE(seq.changesSomething());
  seq.skipGold();  // a record that changes nothing ignores skips
  seq.advance(0);
  ASSERT_TRUE(seq.shown().popup);
  EXPECT_EQ(seq.shown().popup->title, "3 ATK");
  EXPECT_EQ(seq.shown().popup->sheetIndex, 2);
  // As with gold, the pop-up comes first and the gain is added 500 ms later.
  EXPECT_TRUE(seq.shown().statsAdded.empty());
  seq.advance(500);
  EXPECT_THAT(seq.shown().statsAdded, ElementsAre(Pair("attack", 3)));
  // The end comes 500 ms after the attack gain. The zero speed entry takes no time of its own,
  // otherwise the sequence would still be running.
  seq.advance(500);
  EXPECT_TRUE(seq.shown().finished);
  seq.advance(1000);
  EXPECT_FALSE(seq.shown().popup);  // 1.5 s after it appeared
}

// What the dashboard readies ahead: every pop-up the record shows, once, in order; a card is
// built at one frame's step and painted hidden at the next.
TEST(RewardSequence, PopUpsToReadyAheadAndTheirSteps) {
  auto r = record(10, 150, 3, 10);
  r.rewardGold = 100;
  r.rewardXp = 20;
  r.xpAfter = 30;
  r.statChanges = {{"attack", 3}, {"speed", 0}, {"health", 5}};
  std::vector<std::string> ids;
  for (const auto& o : RewardSequence(r).popups()) ids.push_back(o.id);
  // Only reward gold, reward experience and stat gains have pop-ups, in that order. The zero speed
  // gain is left out here just as it is during play.
  EXPECT_THAT(ids, ElementsAre("gold_reward", "xp_reward", "stat_attack", "stat_health"));
  EXPECT_TRUE(RewardSequence(record(1, 1, 1, 0)).popups().empty());

  struct Case {
    int step;
    std::size_t built;
    std::optional<std::size_t> paint;
    bool done;
  };
  // Odd steps build one more card, and the even step after each paints the newest: step 3 builds
  // the second card, step 4 paints index 1. Done comes one step after the last paint, at 2 * 2 + 1
  // = 5, and with no cards at step 1.
  for (const Case& c : {Case{0, 0, std::nullopt, false}, Case{1, 1, std::nullopt, false},
                        Case{2, 1, 0, false}, Case{3, 2, std::nullopt, false}, Case{4, 2, 1, false},
                        Case{5, 2, std::nullopt, true}, Case{6, 2, std::nullopt, true}}) {
    const PopupWarmStep w = popupWarmStep(c.step, 2);
    EXPECT_EQ(w.built, c.built) << c.step;
    EXPECT_EQ(w.paint, c.paint) << c.step;
    EXPECT_EQ(w.done, c.done) << c.step;
  }
  EXPECT_TRUE(popupWarmStep(1, 0).done);
}

TEST(Dashboard, StartValuesAndTheShownFighterRule) {
  Fighter f = fighter("me", 3, 70, 150);
  auto r = record(10, 150, 2, 90);
  r.statChanges = {{"attack", 5}, {"luck", 9}};
  // The dashboard opens on the stats from before the reward, so the sequence can count them up:
  // the live total less the 5 gained. Health has no gain in the record and stays at its total.
  EXPECT_EQ(dashboardStartStats(f, r).attack, f.totalStats().attack - 5);
  EXPECT_EQ(dashboardStartStats(f, r).health, f.totalStats().health);
  EXPECT_EQ(dashboardStartStats(f, std::nullopt).attack, f.totalStats().attack);
  // Gold, level and experience come from the record's before values, not from the live fighter's
  // 150, 3 and 70.
  const Fighter start = dashboardStartFighter(f, r);
  EXPECT_EQ(start.gold, 10);
  EXPECT_EQ(start.level, 2);
  EXPECT_EQ(start.xp, 90);

  // Another live fighter: shown at once and the record dropped, even mid-sequence.
  const auto other = shownFighterAfter(fighter("you"), std::string("me"), start, true);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->dropRewardData);
  // The same fighter while a record plays: left to the sequence.
  EXPECT_FALSE(shownFighterAfter(f, std::string("me"), start, true));
  // After the sequence (or without one) the shown values follow the live ones.
  const auto follow = shownFighterAfter(f, std::string("me"), start, false);
  ASSERT_TRUE(follow);
  EXPECT_FALSE(follow->dropRewardData);
  EXPECT_EQ(follow->fighter.gold, 150);
  // The shown fighter already equals the live one, so there is nothing to update and the result is
  // empty.
  EXPECT_FALSE(shownFighterAfter(f, std::string("me"), f, false));
  // A free rename (no gold spent) shows at once; mid-sequence it waits for the sequence.
  const Fighter renamed = f.copyWith({.name = "Bramble"});
  const auto rename = shownFighterAfter(renamed, std::string("me"), f, false);
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename->fighter.name, "Bramble");
  EXPECT_FALSE(shownFighterAfter(renamed, std::string("me"), f, true));
}

TEST(Dashboard, WeeklyReminderRankBubbleAndDefaultNames) {
  const qint64 day = 86'400'000;
  const qint64 now = 1'700'000'000'000;
  EXPECT_TRUE(weeklyReminderDue(std::nullopt, now));
  // Times are in milliseconds. Six days is too soon, while exactly seven days is already due.
  EXPECT_FALSE(weeklyReminderDue(now - 6 * day, now));
  EXPECT_TRUE(weeklyReminderDue(now - 7 * day, now));
  EXPECT_EQ(nameReminderKey("abc"), "fighter_name_reminder_shown_at_abc");

  // A smaller rank is better, so 12 to 9 is a rise of 3. No earlier rank, the same rank or a worse
  // one gives an empty result, not zero or a negative number.
  EXPECT_EQ(rankUpPlaces(12, 9), 3);
  EXPECT_FALSE(rankUpPlaces(std::nullopt, 9));
  EXPECT_FALSE(rankUpPlaces(9, 9));
  EXPECT_FALSE(rankUpPlaces(8, 9));

  Fighter named = fighter("n");
  named.name = GrivvetConfig::allArchetypes().front().name;
  EXPECT_TRUE(hasDefaultArchetypeName(named));
  // The match is exact: one trailing space already makes it a name of the player's own.
  named.name += " ";
  EXPECT_FALSE(hasDefaultArchetypeName(named));
}

TEST(Dashboard, FightRequestsAreSingleFlightAndRetryReusesTheKey) {
  int made = 0;
  // The counter is captured by reference, so the test can see how many keys were drawn.
  FightRequestGate gate([&] { return "key-" + std::to_string(++made); });
  const auto first = gate.begin();
  ASSERT_TRUE(first);
  EXPECT_FALSE(gate.begin());  // the second tap of a double tap
  // The gate stays shut until end is called, whether the request succeeded or not; without this
  // the retry would be refused like the second tap.
  gate.end();
  // The time-out's Retry sends the same key; a fresh tap gets a new one.
  EXPECT_EQ(gate.begin(first), first);
  gate.end();
  // key-2 shows that neither the refused tap nor the retry drew a key, or this would be a later
  // number.
  EXPECT_EQ(gate.begin(), "key-2");
  EXPECT_EQ(made, 2);
}

TEST(Dashboard, LayoutSizes) {
  const auto l = dashboardLayout(QSizeF(1280, 720));
  EXPECT_DOUBLE_EQ(l.contentWidth, 1280);
  // 21.6 is 3% of the height 720, and the inventory's 409.6 is 32% of the width 1280.
  EXPECT_DOUBLE_EQ(l.gap, 21.6);
  EXPECT_DOUBLE_EQ(l.bottomHeight, 150);
  EXPECT_DOUBLE_EQ(l.statsWidth, 220);
  EXPECT_DOUBLE_EQ(l.inventoryWidth, 409.6);
  EXPECT_EQ(l.inventoryColumns, 4);
  EXPECT_EQ(dashboardLayout(QSizeF(900, 900)).inventoryColumns, 3);
  // At the same height a wider page gets no wider content: it stays at 1280.
  EXPECT_DOUBLE_EQ(dashboardLayout(QSizeF(2000, 720)).contentWidth, 1280);
}

}  // namespace
}  // namespace grivvet::app
