/*
 * Tests the paralysis effect: the turns a victim loses as read from a battle log, the times taken
 * from a timeline, and the running sequence with its cues, lock callback and completion.
 * ParalysisRig loads a small timeline into the shared FxTimelineStore, adds two fighters and steps
 * the game in sixtieths of a second. The sequence tests then compare what the callbacks recorded
 * with the times that timeline implies. The store outlives a test, so the rig resets it on the way
 * out.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../../tests/fx_test_support.h"
#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "fx/nature/paralysis_fx.h"
#include "fx/poison/poison_pool.h"
#include "fx/timeline/fx_timeline_store.h"

namespace {

using namespace grivvet;
using namespace grivvet::fx;

BattleLog entry(const char* fighter, std::int64_t turn, const char* action, bool paralysis) {
  BattleLog l;
  l.fighterId = fighter;
  l.turn = turn;
  l.actionName = action;
  // The paralysis id comes second in the list, so the code under test has to search it rather than
  // read the first entry.
  if (paralysis)
    l.attackerStatusEffectIds = TextList(std::vector<std::string>{"poisoned", "paralysis"});
  return l;
}

TEST(ParalysisTurns, RowsSayTurnOrTurns) {
  EXPECT_EQ(paralysisTurnsRows(1), (std::vector<QString>{"-1", "TURN"}));
  EXPECT_EQ(paralysisTurnsRows(3), (std::vector<QString>{"-3", "TURNS"}));
}

// Entries of other fighters are skipped, so c's Bite on turn 5 does not break v's run. A first
// later turn of v without a paralysis stun gives 0; no later turn of v gives nullopt.
TEST(ParalysisTurns, CountsTheVictimsConsecutiveParalysedTurns) {
  struct Case {
    const char* name;
    std::vector<BattleLog> after;
    std::optional<int> lost;
  };
  const Case cases[] = {
      {"two stunned turns, then an attack",
       {entry("v", 5, "Stunned", true), entry("c", 5, "Bite", false),
        entry("v", 6, "Stunned", true), entry("v", 7, "Bite", false)},
       2},
      {"the log ends after the second",
       {entry("v", 5, "Stunned", true), entry("v", 6, "Stunned", true)},
       2},
      {"a stun from another source ends the count",
       {entry("v", 5, "Stunned", true), entry("v", 6, "Stunned", false),
        entry("v", 7, "Stunned", true)},
       1},
      {"the first later turn is not a paralysis stun", {entry("v", 5, "Bite", false)}, 0},
      {"no later entry of the victim", {entry("c", 5, "Bite", false)}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<BattleLog> logs{entry("c", 4, "Paralysis", false)};
    logs.insert(logs.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(paralysisTurnsLost(logs, logs[0], "v"), c.lost) << c.name;
  }
  std::vector<BattleLog> logs{entry("c", 4, "Paralysis", false), entry("v", 5, "Stunned", true)};
  // Equal content at another address must not be found, so callers have to pass a reference into
  // the log itself.
  const BattleLog copy = logs[0];
  EXPECT_EQ(paralysisTurnsLost(logs, copy, "v"), std::nullopt) << "found by identity only";
}

// --- The sequence
// ----------------------------------------------------------------------------------

TEST(ParalysisSequence, TimesComeFromTheFirstMoveAndEffectClipsElseDefaults) {
  FxTimeline none;
  const ParalysisTimes d = paralysisTimes(&none, 5);
  EXPECT_EQ(d.lift, 0.95);
  EXPECT_EQ(d.land, 2.3);
  EXPECT_EQ(d.lock, 1.45);
  // lock + hold is 1.45 + 5 = 6.45, and the ground stops 0.55 before that, at 5.9.
  EXPECT_NEAR(d.ground, 5 + 0.9, 1e-12) << "ends at lock + hold";
  FxTimeline t;
  FxClip move;
  move.kind = FxClipKind::fighterMove;
  move.start = 1.1;
  move.duration = 1.6;
  FxClip effect;
  effect.kind = FxClipKind::effect;
  effect.start = 1.9;
  t.tracks.push_back({"a", {move}});
  t.tracks.push_back({"b", {effect}});
  const ParalysisTimes c = paralysisTimes(&t, 0.2);
  EXPECT_EQ(c.lift, 1.1);
  EXPECT_NEAR(c.land, 2.7, 1e-12);
  EXPECT_EQ(c.lock, 1.9);
  // Here lock + hold is 1.9 + 0.2 = 2.1, before the landing at 1.1 + 1.6 = 2.7, so the landing
  // counts instead: 2.7 - 0.55 = 2.15.
  EXPECT_NEAR(c.ground + 0.55, c.land, 1e-12) << "a short hold ends the ground at the landing";
}

struct ParalysisRig {
  // Declared before cwd, whose initialiser needs its path; members die in reverse order, so the
  // directory outlives cwd.
  QTemporaryDir work;
  fxtest::ScopedCurrentDir cwd{work.path()};
  fxtest::FakeHostGame game;
  fxtest::FakeFighter* caster;
  fxtest::FakeFighter* victim;
  std::vector<QString> cues;
  int locks = 0;
  std::shared_ptr<Completion> done = std::make_shared<Completion>();

  explicit ParalysisRig(bool withTimeline = true) {
    if (withTimeline) {
      fxtest::writeLooseTimeline("p.json", R"({"id": "paralysis_timeline", "duration": 3,
        "tracks": [{"clips": [{"type": "fighterMove", "start": 0.95, "duration": 1.35}]}]})");
    }
    AssetBundle bundle(QStringList{});
    ImageCache cache(bundle);
    fxtest::finish(FxTimelineStore::load(cache, bundle));
    caster = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(100, 250), QSizeF(90, 100)));
    victim =
        game.add(std::make_unique<fxtest::FakeFighter>(QPointF(400, 250), QSizeF(90, 100), true));
    game.tick(0);
  }
  ~ParalysisRig() { FxTimelineStore::reset(); }
  void start() {
    startParalysis(
        game, caster, victim, [this](const QString& c) { cues.push_back(c); },
        abilityPalette("poison"), 5, [this] { ++locks; }, done);
  }
  void run(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) game.tick(1.0 / 60);
  }
};

TEST(ParalysisSequence, CuesLockOnceAndLandsAfterTheMove) {
  ParalysisRig rig;
  rig.start();
  EXPECT_EQ(rig.cues, (std::vector<QString>{"aura", "text"}));
  // The move ends at 0.95 + 1.35 = 2.3 and, with no effect clip, the lock keeps its default of
  // 1.45: at 2.2 s it has locked but not landed, at 2.4 s it has landed.
  rig.run(2.2);
  EXPECT_EQ(rig.locks, 1);
  EXPECT_FALSE(rig.done->isDone());
  rig.run(0.2);
  EXPECT_TRUE(rig.done->isDone());
  const std::vector<QString> expected{"aura",  "text", "cinema",  "creep",   "seize",
                                      "hover", "lock", "bubbles", "bubbles", "land"};
  EXPECT_EQ(rig.cues, expected);
  ASSERT_NE(PoisonPoolField::last(), nullptr) << "the ground and the caster's foot join the pool";
  rig.run(6);
  EXPECT_EQ(rig.cues.back(), "out");
  EXPECT_EQ(rig.locks, 1);
}

TEST(ParalysisSequence, AVictimThatLeavesStillCompletesByTheScenesGuard) {
  ParalysisRig rig;
  rig.start();
  rig.run(1.0);
  // Gone at 1.0, before the lock at 1.45, so the lock callback does not run. Completion then waits
  // for 2.3 + 0.5 = 2.8, between the checks at 2.75 and 2.85.
  rig.victim->removeFromParent();
  rig.run(1.75);
  EXPECT_FALSE(rig.done->isDone());
  rig.run(0.1);
  EXPECT_TRUE(rig.done->isDone()) << "at land + 0.5";
  EXPECT_EQ(rig.locks, 0) << "the victim's own timers went with it";
}

// The ground's one spot pours wider than a plain spot (62/39), into a pool sized by the fighter,
// and lives until the ground's end.
TEST(ParalysisGround, OneWideSpotInAPoolSizedByTheFighter) {
  fxtest::FakeHostGame game;
  auto* f = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(300, 400), QSizeF(100, 120)));
  game.tick(0);
  int ends = 0;
  Component::Ref<Component> end(spawnParalysisGround(
      game, f, [&] { ++ends; }, 2.0));
  game.tick(0);
  PoisonPoolField* field = PoisonPoolField::last();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->parent(), &game);
  EXPECT_DOUBLE_EQ(field->size(), 800);
  ASSERT_NE(field->pool(), nullptr);
  ASSERT_FALSE(field->pool()->drops().empty());
  for (const auto& d : field->pool()->drops()) {
    ASSERT_TRUE(d.spot);
    EXPECT_DOUBLE_EQ(d.spot->radiusMul, 62.0 / 39.0);
  }
  // 119 frames are 1.983 s, short of the 2.0 s life; three more reach 2.033 s.
  for (int i = 0; i < 119; ++i) game.tick(1.0 / 60);
  EXPECT_EQ(ends, 0);
  for (int i = 0; i < 3; ++i) game.tick(1.0 / 60);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(end);
}

TEST(ParalysisSequence, WithoutItsTimelineTheLockComesAtOnce) {
  ParalysisRig rig(false);
  rig.start();
  // No tick has run since the start: the call itself locks and completes, so a caller waiting on
  // either is not left hanging.
  EXPECT_EQ(rig.locks, 1);
  EXPECT_TRUE(rig.done->isDone());
  EXPECT_TRUE(rig.cues.empty());
}

}  // namespace
