#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>

#include "assets/asset_bundle.h"
#include "battle_warmup.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "engine/image_cache.h"
#include "fx/character/cutin_cards.h"
#include "fx/character/cutin_sequence.h"
#include "fx/impacts/status_zones.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "tests/scene_test_support.h"

namespace grivvet::game {
namespace {
using namespace testing;

// A cut-in of 1 s (so the aftermath waits 0.4 s), and a beam strike of 3 s whose component
// track for "FIREPAW" lands on its shake.
constexpr const char* kCutIn = R"({"id": "cutin_badger_timeline", "duration": 1, "tracks": []})";
constexpr const char* kBeam = R"({"id": "combo_beam_strike_timeline", "duration": 3, "tracks": [
    {"name": "main", "clips": [{"type": "shake", "start": 0.4, "duration": 0.2}]},
    {"name": "FIREPAW · flames", "clips": [{"type": "shake", "start": 0.3, "duration": 0.2}]}]})";

// A badger against an otter whose own log waits behind its intro, with the test's timelines as
// the only ones loaded.
struct CutInScene {
  QTemporaryDir work;
  std::unique_ptr<fxtest::ScopedCurrentDir> cwd;
  std::unique_ptr<SceneRig> rig;
  std::optional<bool> answer;
  int resolved = 0;
  double resolvedAt = -1;
  double t = 0;

  explicit CutInScene(bool withBeam = true) {
    cwd = std::make_unique<fxtest::ScopedCurrentDir>(work.path());
    fxtest::writeLooseTimeline("cutin.json", kCutIn);
    if (withBeam) fxtest::writeLooseTimeline("beam.json", kBeam);
    rig = std::make_unique<SceneRig>(fighterOf(Species::badger, "left"),
                                     fighterOf(Species::otter, "right"), onePunchBattle(), 7,
                                     /*skipIntro=*/false);
    AssetBundle bundle{QStringList{}};
    ImageCache cache{bundle};
    fxtest::finish(fx::FxTimelineStore::load(cache, bundle));
  }
  ~CutInScene() {
    rig.reset();
    fx::FxTimelineStore::reset();
  }
  BattleGame& g() { return *rig->game; }
  FighterComponent* attacker() { return g().p1View(); }
  FighterComponent* target() { return g().p2View(); }
  int gateDepth() const { return *rig->audio.designedDepth; }

  void start(bool hit, long long damage = 100, int burns = 0,
             std::shared_ptr<const CombinedBattleAction> combination =
                 fx::cutInRigCombination(Species::badger)) {
    std::function<void()> onResolve = [this] {
      ++resolved;
      resolvedAt = t;
    };
    task = run(fx::playCutInSequence(attacker(), combination, target(), g(), hit, onResolve,
                                     QStringLiteral("badger"), damage, burns));
  }
  QCoro::Task<> run(QCoro::Task<bool> sequence) { answer = co_await std::move(sequence); }
  void frame() {
    rig->frame();
    t += 1.0 / 60;
    for (const auto& row : g().textStackFor(target()).rows())
      if (row.component) seen.insert(row.component->text());
  }
  // The time until the sequence answers, or -1 past the limit.
  double runUntilAnswered(double limit = 10) {
    while (!answer) {
      if (t > limit) return -1;
      frame();
    }
    return t;
  }
  // Every row the target's text stack showed.
  std::set<QString> seen;
  std::optional<QCoro::Task<>> task;
};

TEST(CutInPlayback, AStrikeLandsEachComponentOnItsBeatAndShowsTheSplitAndTheTotal) {
  CutInScene s;
  ASSERT_EQ(fx::cutInRigCombination(Species::badger)->components.size(), 3u);
  s.start(/*hit=*/true, 100);
  EXPECT_EQ(s.gateDepth(), 1) << "stray sounds wait while the sequence runs";
  // cut-in 1 - 0.6, aftermath gap 0.25, then 0.4 into the strike.
  const double done = s.runUntilAnswered();
  ASSERT_GT(done, 0);
  EXPECT_EQ(s.resolved, 1);
  EXPECT_NEAR(s.resolvedAt, 1.05, 0.05);
  // Beats 0.05, 0.8, 0.75, then 0.7 and 0.5; the settle is 3 - 3.2 + 0.15, held at 0.15.
  EXPECT_NEAR(done, 1.05 + 1.6 + 1.2 + 0.15, 0.1);
  EXPECT_TRUE(*s.answer);
  EXPECT_EQ(s.gateDepth(), 0);

  const std::vector<long long> parts =
      cutInSplitDamage(*fx::cutInRigCombination(Species::badger), 100);
  const QStringList names = cutInPartNames(*fx::cutInRigCombination(Species::badger));
  for (int i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(s.seen.count(names[i])) << names[i].toStdString();
    if (parts[std::size_t(i)] > 0) {
      EXPECT_TRUE(s.seen.count(QStringLiteral("-%1").arg(parts[std::size_t(i)]))) << i;
    }
  }
  EXPECT_TRUE(std::any_of(s.seen.begin(), s.seen.end(),
                          [](const QString& r) { return r.contains("100"); }));
}

TEST(CutInPlayback, AMissLeavesOutTheRowsButStillResolves) {
  CutInScene s;
  s.start(/*hit=*/false, 0);
  const double done = s.runUntilAnswered();
  ASSERT_GT(done, 0);
  EXPECT_EQ(s.resolved, 1);
  // 0.4 + 0.05 + 0.7 + 0.5, then the settle of 3 - 1.65 + 0.15.
  EXPECT_NEAR(done, 0.65 + 1.65 + 1.5, 0.1);
  EXPECT_TRUE(std::none_of(s.seen.begin(), s.seen.end(), [](const QString& r) {
    return r.startsWith('-') || r.contains("TOTAL");
  }));
  EXPECT_EQ(s.gateDepth(), 0);
}

TEST(CutInPlayback, WithoutABeamStrikeTheResultIsNeverApplied) {
  CutInScene s(/*withBeam=*/false);
  s.start(true);
  ASSERT_GT(s.runUntilAnswered(), 0);
  EXPECT_TRUE(*s.answer);
  EXPECT_EQ(s.resolved, 0);
}

TEST(CutInPlayback, ASpeciesWithoutAnyCutInPlaysNothing) {
  CutInScene s;
  fx::FxTimelineStore::reset();
  s.start(true);
  s.frame();
  ASSERT_TRUE(s.answer);
  EXPECT_FALSE(*s.answer);
  EXPECT_EQ(s.gateDepth(), 0);
  EXPECT_TRUE(s.g().childrenOfType<fx::TimelinePlayer>().empty());
  EXPECT_TRUE(s.attacker()->childrenOfType<fx::TimelinePlayer>().empty());
}

// Leaving the battle mid-sequence: its waits never resume, but the gate opens with the scene.
TEST(CutInPlayback, LeavingTheBattleMidSequenceOpensTheAudioGate) {
  CutInScene s;
  s.start(true);
  for (int i = 0; i < 30; ++i) s.frame();
  EXPECT_EQ(s.gateDepth(), 1);
  auto depth = s.rig->audio.designedDepth;
  s.rig->game.reset();
  EXPECT_EQ(*depth, 0);
}

// A burn bonus against a target that is not burning lights a zone before the component lands
// and pays one stack out of the component's part; a part smaller than the payout pays nothing
// and is shown whole.
TEST(CutInPlayback, ABurnBonusOnAnUnburntTargetLightsAZoneAndPaysOneStack) {
  const ActionPtr pyre = BattleAction::getById("pyre_burst");
  ASSERT_TRUE(pyre && pyre->damagePerBurn > 0);
  const auto combination = CombinedBattleAction::make({BattleAction::getById("badger_palm"), pyre});
  for (const long long damage : {200LL, 6LL}) {
    SCOPED_TRACE(damage);
    CutInScene s;
    s.start(true, damage, 0, combination);
    bool lit = false;
    while (!s.answer && s.t < 10) {
      s.frame();
      lit = lit || !s.g().childrenOfType<IgniteZone>().empty();
    }
    EXPECT_TRUE(lit);
    const long long part = cutInSplitDamage(*combination, damage)[1];
    const long long shown = part < pyre->damagePerBurn ? part : part - pyre->damagePerBurn;
    if (shown > 0) {
      EXPECT_TRUE(s.seen.count(QStringLiteral("-%1").arg(shown)));
    }
  }
}

// A species without its own cut-in plays the badger's, for the combination its entry names.
TEST(CutInPlayback, ACombinationEntryOfAnySpeciesPlaysACutInWhileTheBadgersIsLoaded) {
  CutInScene s;
  auto otter = fighterOf(Species::otter, "right");
  const auto combination = fx::cutInRigCombination(Species::otter);
  otter->slots.push_back(EntrySlot{SlotType::loop, 9, {}, combination});
  BattleLog entry;
  entry.comboId = combination->id;
  EXPECT_TRUE(cutInPlaysFor(*otter, entry));
  entry.comboId = "no_such_combination";
  EXPECT_FALSE(cutInPlaysFor(*otter, entry));
  entry.comboId.reset();
  EXPECT_FALSE(cutInPlaysFor(*otter, entry));
  entry.comboId = combination->id;
  fx::FxTimelineStore::reset();
  EXPECT_FALSE(cutInPlaysFor(*otter, entry));
}

}  // namespace
}  // namespace grivvet::game
