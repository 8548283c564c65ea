// The first-run selection's options, paging and entrance timeline, and the first battle's start:
// recruit once per name, one idempotency key reused by every attempt and by Retry, 400 ms and
// 800 ms between attempts.

#include "ui/screens/first_run/character_selection_screen.h"

#include "models/battle_outcome.h"
#include "simulation/fighter_archetype.h"

#include <gmock/gmock.h>

#include <chrono>

namespace grivvet::app {
namespace {

using namespace std::chrono_literals;
using Result = FirstBattleStarter::Result;

// Keeps the order and any duplicates, so comparing the result checks both.
std::vector<Species> speciesOf(const std::vector<Fighter>& fighters) {
  std::vector<Species> out;
  for (const auto& f : fighters) out.push_back(f.species);
  return out;
}

// The unlocked names are read from last to first and the starters bear, lizard and fox follow,
// skipping any species already listed. For {"fox", "owl"} that gives owl, fox, bear, lizard: fox
// keeps its earlier place and isn't repeated.
TEST(FirstRunOptions, UnlockedLastFirstThenStartersEachSpeciesOnce) {
  using S = Species;
  struct Case {
    std::vector<std::string> unlocked;
    std::vector<Species> expected;
  };
  // Letter case is ignored but spaces are not: "OWL" finds the owl, while "Owl " with its trailing
  // space is dropped just like "dragon".
  const Case cases[] = {
      {{}, {S::bear, S::lizard, S::fox}},
      {{"frog", "owl"}, {S::owl, S::frog, S::bear, S::lizard, S::fox}},
      {{"frog", "dragon", "Owl "}, {S::frog, S::bear, S::lizard, S::fox}},  // no such species
      {{"OWL"}, {S::owl, S::bear, S::lizard, S::fox}},                      // upper case is fine
      {{"fox", "owl"}, {S::owl, S::fox, S::bear, S::lizard}},  // an unlocked starter once
      {{"owl", "owl"}, {S::owl, S::bear, S::lizard, S::fox}},
  };
  for (const auto& c : cases) {
    const auto options = firstRunOptions(c.unlocked);
    EXPECT_EQ(speciesOf(options), c.expected) << ::testing::PrintToString(c.unlocked);
    for (const auto& f : options) {
      EXPECT_EQ(f.level, 1);
      EXPECT_EQ(f.name, GrivvetConfig::getArchetypeBySpecies(f.species)->name);
    }
  }
}

// The first two numbers are a half-open range of options, followed by whether there is a page
// before and after. Page 1 of 5 options covers 3 and 4. With 6 the page is exactly full and still
// shows no arrow onward; a seventh option brings it.
TEST(FirstRunOptions, PagesOfThreeWithArrowsOnlyWhereAPageExists) {
  EXPECT_EQ(firstRunPage(0, 3), (FirstRunPage{0, 3, false, false}));
  EXPECT_EQ(firstRunPage(0, 5), (FirstRunPage{0, 3, false, true}));
  EXPECT_EQ(firstRunPage(1, 5), (FirstRunPage{3, 5, true, false}));
  EXPECT_EQ(firstRunPage(1, 6), (FirstRunPage{3, 6, true, false}));
  EXPECT_EQ(firstRunPage(1, 7), (FirstRunPage{3, 6, true, true}));
}

// At 0 nothing may be visible and the cards stand half a turn back; at 1 everything must rest in
// its final place with no shake left over.
TEST(FirstRunEntrance, HiddenUntilTheClockRunsThenSettled) {
  const auto start = firstRunEntranceAt(0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(start.wordOpacity[i], 0);
    EXPECT_EQ(start.cardScale[i], 0);
    EXPECT_DOUBLE_EQ(start.cardTurns[i], -0.5);
    EXPECT_EQ(start.cardFlash[i], 0);
  }
  const auto end = firstRunEntranceAt(1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(end.wordOpacity[i], 1);
    EXPECT_NEAR(end.wordScale[i], 1, 1e-9);
    EXPECT_EQ(end.wordShake[i], QPointF(0, 0));
    EXPECT_NEAR(end.cardScale[i], 1, 1e-9);
    EXPECT_NEAR(end.cardTurns[i], 0, 1e-9);
  }
  EXPECT_EQ(end.backgroundShake, QPointF(0, 0));
  EXPECT_EQ(end.contentShake, QPointF(0, 0));
  // Every flash is over, the last one (0.94 … 1.00) just at the clock's end.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(end.cardFlash[i], 0, 1e-9);
  // 0.95 is a sixth of the way into the last flash (0.01 of 0.06), where it must already be more
  // than half bright.
  EXPECT_GT(firstRunEntranceAt(0.95).cardFlash[2], 0.5);
}

TEST(FirstRunEntrance, WindowsOfWordsCardsFlashesAndShakes) {
  // Word 1 has not begun at 0.1 and is done at 0.3; card 1 runs 0.52 … 0.87.
  EXPECT_EQ(firstRunEntranceAt(0.1).wordOpacity[1], 0);
  EXPECT_DOUBLE_EQ(firstRunEntranceAt(0.3).wordOpacity[1], 1);
  // The exact start of a window still belongs to the state before it, so the scale is 0 here and
  // reaches 1 at 0.87.
  EXPECT_EQ(firstRunEntranceAt(0.52).cardScale[1], 0);
  EXPECT_NEAR(firstRunEntranceAt(0.87).cardScale[1], 1, 1e-9);
  // Card 0 flashes 0.70 … 0.85: full at a fifth of its eased window, gone at its end.
  EXPECT_EQ(firstRunEntranceAt(0.70).cardFlash[0], 0);
  // 0.72 is 0.02 into a window of 0.15, about 13 percent, and the eased flash is already past
  // half.
  EXPECT_GT(firstRunEntranceAt(0.72).cardFlash[0], 0.5);
  EXPECT_NEAR(firstRunEntranceAt(0.85).cardFlash[0], 0, 1e-9);
  // Word shake: the first of three linear steps ends at (4, 2).
  EXPECT_NEAR(firstRunEntranceAt(0.2 / 3).wordShake[0].x(), 4, 1e-9);
  // The content shakes only from 0.85 on; its first step ends at (15, 8).
  EXPECT_EQ(firstRunEntranceAt(0.85).contentShake, QPointF(0, 0));
  // 0.88 is where the first step ends, 0.03 after the shake begins.
  EXPECT_NEAR(firstRunEntranceAt(0.88).contentShake.x(), 15, 1e-9);
  EXPECT_NEAR(firstRunEntranceAt(0.88).contentShake.y(), 8, 1e-9);
}

// Server calls that answer at once as told; every call is written down.
class StarterFixture : public ::testing::Test {
 protected:
  // One record per attempt. atMicros comes from the fake clock, so differences between records are
  // exact waits.
  struct StartCall {
    std::string fighterId, key, code;
    std::int64_t atMicros;
  };

  // The callbacks capture this, so the fixture has to outlive any run still in progress. shown is
  // read at the moment of the call, not when the callbacks are made.
  FirstBattleStarter::Calls calls() {
    return {.recruit = [this](std::string name, Species s) -> QCoro::Task<std::optional<Fighter>> {
              recruits.push_back(name);
              if (!recruitAnswers) co_return std::nullopt;
              Fighter f = GrivvetConfig::getArchetypeBySpecies(s)->createFighter();
              // Ids follow the order of recruiting, "f1" and then "f2", which lets a test tell a
              // reused fighter from a new one.
              f.id = "f" + std::to_string(recruits.size());
              f.name = name;
              co_return f;
            },
            .start = [this](Fighter f, std::string key) { return answer(f, key, ""); },
            .startChallenge = [this](Fighter f, std::string code,
                                     std::string key) { return answer(f, key, code); },
            .logStep = [this](const QString& step) { steps.push_back(step); },
            .shown = [this] { return shown; }};
  }

  QCoro::Task<std::optional<BattleStart>> answer(Fighter f, std::string key, std::string code) {
    starts.push_back({f.id, key, code, timers.nowMicros()});
    // Counts the attempts of the whole test, not of one run. With startsUntilEnemy at 2 the first
    // call answers nothing and the second brings the enemy; at 0 no call ever does.
    if (int(starts.size()) < startsUntilEnemy || startsUntilEnemy == 0) co_return std::nullopt;
    BattleStart s;
    s.outcome = std::make_shared<BattleOutcome>();
    s.enemy = std::make_shared<Fighter>(GrivvetConfig::wolf().createFighter());
    co_return s;
  }

  void run(const std::string& name, Species species,
           std::optional<std::string> code = std::nullopt) {
    // Cleared first, so a set result belongs to a run that ended after this point. It stays unset
    // while a run is waiting between attempts.
    result.reset();
    // Takes everything as parameters and captures nothing: a coroutine keeps copies of its
    // parameters, whereas captures would be gone with the lambda once run() returns.
    auto go = [](StarterFixture* self, std::string n, Species s,
                 std::optional<std::string> c) -> QCoro::Task<void> {
      self->result = co_await self->starter->run(self->calls(), n, s, c);
    };
    tasks.push_back(go(this, name, species, std::move(code)));
  }

  // Declared ahead of starter, whose initializer is handed these timers.
  FakeWallTimers timers;
  std::shared_ptr<FirstBattleStarter> starter = FirstBattleStarter::create(timers);
  std::vector<QCoro::Task<void>> tasks;
  std::optional<FirstBattleStarter::Outcome> result;
  std::vector<std::string> recruits;
  std::vector<StartCall> starts;
  std::vector<QString> steps;
  bool recruitAnswers = true;
  bool shown = true;
  int startsUntilEnemy = 1;  // 0: never
};

TEST_F(StarterFixture, AttemptsWait400Then800MsUnderOneKey) {
  startsUntilEnemy = 2;
  run("Bear", Species::bear);
  ASSERT_EQ(starts.size(), 1u);
  // One millisecond short of the wait there must be no second attempt; the next millisecond brings
  // it.
  timers.advance(399ms);
  EXPECT_EQ(starts.size(), 1u);
  timers.advance(1ms);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->result, Result::Started);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].atMicros - starts[0].atMicros, 400'000);
  EXPECT_EQ(starts[0].key, starts[1].key);
  EXPECT_FALSE(starts[0].key.empty());
  EXPECT_EQ(recruits, std::vector<std::string>{"Bear"});
  EXPECT_EQ(steps, std::vector<QString>{"ftue_character_selected"});
  // A started battle forgets the fighter and its key.
  EXPECT_FALSE(starter->remembered());
  EXPECT_FALSE(starter->key());
  // The argument is the number of the attempt that just failed. After the third there is nothing
  // left to wait for.
  EXPECT_EQ(FirstBattleStarter::waitAfter(1), 400ms);
  EXPECT_EQ(FirstBattleStarter::waitAfter(2), 800ms);
  EXPECT_EQ(FirstBattleStarter::waitAfter(3), 0ms);
}

TEST_F(StarterFixture, RetryAndASecondTapReuseTheFighterAndKeyAnotherCardRecruitsAgain) {
  startsUntilEnemy = 0;
  run("Bear", Species::bear);
  // 400 + 800 ms covers both waits, so all three attempts have been made and have failed.
  timers.advance(1200ms);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->result, Result::BattleFailed);
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[2].atMicros - starts[0].atMicros, 1'200'000);
  EXPECT_EQ(timers.pendingCount(), 0);  // no wait after the third attempt
  const auto key = starts[0].key;

  // The same name after a failure: no second recruit, and attempts four to six carry the old key
  // and fighter "f1".
  run("Bear", Species::bear);  // Retry
  timers.advance(1200ms);
  EXPECT_EQ(recruits.size(), 1u);
  ASSERT_EQ(starts.size(), 6u);
  for (const auto& s : starts) EXPECT_EQ(s.key, key);
  EXPECT_EQ(starts[5].fighterId, "f1");

  // Another name drops what was remembered, so the seventh attempt has a new fighter and a new
  // key.
  run("Fox", Species::fox);  // another card
  timers.advance(1200ms);
  EXPECT_EQ(recruits, (std::vector<std::string>{"Bear", "Fox"}));
  ASSERT_EQ(starts.size(), 9u);
  EXPECT_NE(starts[6].key, key);
  EXPECT_EQ(starts[6].fighterId, "f2");
}

TEST_F(StarterFixture, ATapWhileAStartRunsIsRefused) {
  startsUntilEnemy = 0;
  run("Bear", Species::bear);
  // The first run is still in its 400 ms wait, so this one ends at once as Busy without an
  // attempt. The first goes on undisturbed and later overwrites the result with BattleFailed.
  run("Bear", Species::bear);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->result, Result::Busy);
  EXPECT_EQ(starts.size(), 1u);
  timers.advance(1200ms);
  EXPECT_EQ(result->result, Result::BattleFailed);
  EXPECT_EQ(recruits.size(), 1u);
  EXPECT_EQ(starts.size(), 3u);
  EXPECT_FALSE(starter->busy());
}

TEST_F(StarterFixture, FailedRecruitRemembersNothingAndAGonePageStops) {
  recruitAnswers = false;
  run("Bear", Species::bear);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->result, Result::RecruitFailed);
  EXPECT_FALSE(starter->remembered());
  EXPECT_TRUE(starts.empty());
  EXPECT_TRUE(steps.empty());

  recruitAnswers = true;
  // Here the recruit would succeed, but the page is no longer shown, so the run ends before any
  // battle is requested.
  shown = false;
  run("Bear", Species::bear);
  EXPECT_EQ(result->result, Result::Gone);
  EXPECT_TRUE(starts.empty());
}

TEST_F(StarterFixture, AChallengeCodeGoesToEveryAttempt) {
  // The enemy comes with the third attempt, so the code has to survive both waits, 1200 ms in
  // total.
  startsUntilEnemy = 3;
  run("Lizard", Species::lizard, std::string("ABC123"));
  timers.advance(1200ms);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->result, Result::Started);
  ASSERT_EQ(starts.size(), 3u);
  for (const auto& s : starts) EXPECT_EQ(s.code, "ABC123");
  EXPECT_EQ(starts[2].atMicros - starts[0].atMicros, 1'200'000);
}

}  // namespace
}  // namespace grivvet::app
