// Aether wave B: log routing, the log line, marks and the shared pieces' numbers.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "fx/aether/aether_wave_b_fx.h"
#include "fx/character/anime_focus_lines.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {
namespace {

// Builds a log entry from the fields the routing tests vary. The three numbers are damage, drained
// and stolen energy, in that order; dodge, gain and remaining energy are set afterwards where a
// test needs them.
BattleLog entry(const char* name, ActionType type, int damage, int drained, int stolen) {
  BattleLog log;
  log.actionName = name;
  log.actionType = type;
  log.damageDealt = damage;
  log.energyDrained = drained;
  log.energyStolen = stolen;
  return log;
}

// A field tick needs one of the two field names, the buff type and no damage; the last three
// checks each break one of these. Moved energy is not required, as the Lodestone entry with zeros
// shows.
TEST(AetherWaveBLog, FieldTicksAndLoggedLines) {
  EXPECT_TRUE(isAetherWaveBFieldTick(entry("Aether Tether", ActionType::buff, 0, 3, 0)));
  EXPECT_TRUE(isAetherWaveBFieldTick(entry("Lodestone Pull", ActionType::buff, 0, 0, 0)));
  EXPECT_FALSE(isAetherWaveBFieldTick(entry("Lodestone Pull", ActionType::buff, 4, 0, 0)));
  EXPECT_FALSE(isAetherWaveBFieldTick(entry("Aether Tether", ActionType::attack, 0, 0, 0)));
  EXPECT_FALSE(isAetherWaveBFieldTick(entry("Pod Burst", ActionType::buff, 0, 0, 0)));

  EXPECT_EQ(aetherWaveBLogLine(entry("Aether Tether", ActionType::buff, 0, 5, 2)),
            "aether wave B log Aether Tether: drained 5, stolen 2");
  EXPECT_EQ(aetherWaveBLogLine(entry("Pod Burst", ActionType::attack, 0, 0, 0)),
            "aether wave B log Pod Burst: drained 0, stolen 0")
      << "a pod burst is always logged";
  EXPECT_TRUE(aetherWaveBLogLine(entry("Lodestone Pull", ActionType::buff, 0, 0, 4)).isEmpty());
  // The name is outside text: terminal escapes and line breaks must not reach the console.
  const QString forged = aetherWaveBLogLine(entry("Zap\x1b[2J\nFAKE", ActionType::attack, 0, 1, 0));
  // Checks just that neither character survives, not what takes its place, so the cleaning may
  // drop or replace them.
  EXPECT_FALSE(forged.contains(QChar(0x1b)));
  EXPECT_FALSE(forged.contains('\n'));
}

TEST(AetherWaveBPieces, PulsesAndFocusScale) {
  const auto pulses = aetherMarkPulseTimes(6, 0.45);
  // Pulses fall on multiples of 0.45 up to 12 * 0.45 = 5.4. The next, 5.85, is still below 6 but
  // left out, so the last pulse keeps some distance from the end.
  ASSERT_EQ(pulses.size(), 12u);
  EXPECT_DOUBLE_EQ(pulses.front(), 0.45);
  EXPECT_NEAR(pulses.back(), 5.4, 1e-9);
  EXPECT_TRUE(aetherMarkPulseTimes(0.3, 0.6).empty());
  // A zero interval must give no pulses; stepping by it would not advance.
  EXPECT_TRUE(aetherMarkPulseTimes(6, 0).empty());
  // In proportion to width 256 at scale 3, a width of 100 would give about 1.17, which is raised
  // to the floor of 1.5. A width of zero gets the full 3 instead of the floor.
  EXPECT_DOUBLE_EQ(aetherFocusLineScale(100), 1.5);
  EXPECT_DOUBLE_EQ(aetherFocusLineScale(256), 3);
  EXPECT_DOUBLE_EQ(aetherFocusLineScale(0), 3);
}

// A host that records what would be heard and lets a test run or drop the pending delays on
// demand.
class RecordingHost : public fxtest::DelayHost {
 public:
  void playAbilitySlotSfx(const QString& id, const QString& slot, const QString&, double) override {
    sounds << id + "." + slot;
  }
  // Compares doubles exactly, which works for delays scheduled as plain constants; a computed
  // delay could miss by a rounding error.
  int delayedAt(double seconds) const {
    int n = 0;
    for (const auto& d : delayed) n += d.first == seconds;
    return n;
  }
  // Swapped out first: dropping a pending delay may end a script that schedules again.
  void dropDelayed() {
    // The old callbacks are destroyed at the end of the function, after the list was emptied, so
    // anything they schedule while dying lands in the live list and is kept.
    auto old = std::move(delayed);
    delayed.clear();
  }
  // Runs the callbacks in the order they were scheduled, whatever their times. Delays added
  // meanwhile go to the fresh list and wait for the next call, so the vector being walked does not
  // change.
  void runDelayed() {
    auto now = std::move(delayed);
    delayed.clear();
    for (auto& [t, cb] : now) cb();
  }
  QStringList sounds;
};

// Two mounted fighters and a mark timeline that loops until 1 and exits by 1.25. A player time
// below 1 therefore means a mark still loops, and 1 or more that it was ended.
class WaveBScene : public ::testing::Test {
 protected:
  WaveBScene() : cwd_(dir_.path()) {
    FxTimelineStore::reset();
    fxtest::writeLooseTimeline("aether_mark_timeline.json", R"({"id": "aether_mark_timeline",
        "duration": 1.25, "tracks": [{"name": "a", "clips": [
        {"type": "particle", "mode": "orbit", "start": 0, "duration": 1, "loop": true},
        {"type": "particle", "mode": "burst", "start": 1, "duration": 0.25}]}]})");
    fxtest::finish(FxTimelineStore::load(cache_, bundle_));
    left = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(200, 400), QSizeF(256, 256)));
    right =
        game.add(std::make_unique<fxtest::FakeFighter>(QPointF(600, 400), QSizeF(256, 256), true));
    game.left = left;
    game.right = right;
    game.tick(0);
  }
  ~WaveBScene() override { FxTimelineStore::reset(); }

  QTemporaryDir dir_;
  fxtest::ScopedCurrentDir cwd_;
  AssetBundle bundle_{QStringList{}};
  ImageCache cache_{bundle_};
  RecordingHost game;
  fxtest::FakeFighter* left = nullptr;
  fxtest::FakeFighter* right = nullptr;
};

TEST_F(WaveBScene, AMarkReplacesItsKindOnlyAndStopsPulsingWhenItsTimeRunsOut) {
  spawnAetherMark(game, left, "durian", 6, 0.45);
  game.tick(0.01);
  // The 12 are the pulse times for 6 s at 0.45, each its own delay.
  ASSERT_EQ(game.delayed.size(), 13u) << "12 pulses and the end";
  TimelinePlayer* first = nullptr;
  for (const auto& c : left->children())
    if (auto* p = dynamic_cast<TimelinePlayer*>(c.get())) first = p;
  ASSERT_TRUE(first);
  spawnAetherMark(game, left, "magnet", 2);
  EXPECT_LT(first->time(), 1) << "another kind leaves it alone";
  spawnAetherMark(game, left, "durian", 3);
  // The new durian mark ends the old one but leaves the count at 1: there is one entry for each
  // fighter and kind.
  EXPECT_GE(first->time(), 1) << "the same kind ends it with its exit";
  EXPECT_EQ(aetherMarkCount(left, "durian"), 1);
  EXPECT_EQ(aetherMarkCount(left, "magnet"), 1);
  game.runDelayed();  // every mark's time runs out
  // With the last argument true, marks whose time has run out are not counted; without it they
  // count until they are ended or their fighter leaves.
  EXPECT_EQ(aetherMarkCount(left, "durian", true), 0);
  EXPECT_EQ(aetherMarkCount(left, "durian"), 1) << "kept, not alive, until ended";
  endAetherMark(left, "durian");
  EXPECT_EQ(aetherMarkCount(left, "durian"), 0);
  EXPECT_EQ(aetherMarkCount(left, "magnet"), 1);
  left->removeFromParent();
  game.tick(0);
  EXPECT_EQ(aetherMarkCount(left, "magnet"), 0) << "a fighter that left takes its marks along";
}

TEST_F(WaveBScene, LogEntriesRouteToTheirReactions) {
  // Tether: the drain sound of its ability; nothing without energy moved.
  onAetherWaveBLog(game, entry("Aether Tether", ActionType::buff, 0, 0, 0), right, 50, left);
  EXPECT_TRUE(game.sounds.isEmpty());
  onAetherWaveBLog(game, entry("Aether Tether", ActionType::buff, 0, 5, 5), right, 50, left);
  onAetherWaveBLog(game, entry("Lodestone Pull", ActionType::buff, 0, 5, 0), right, 50, left);
  // The sound belongs to the ability behind the log name: the tether plays oil_bond and the pull
  // plays magnet. Either moved amount being nonzero brought a sound here.
  EXPECT_EQ(game.sounds, (QStringList{"oil_bond.drain", "magnet.drain"}));
  game.sounds.clear();
  game.dropDelayed();

  // Pod burst: only the log line without damage; a burst without orbs when no energy was gained.
  onAetherWaveBLog(game, entry("Pod Burst", ActionType::attack, 0, 0, 0), right, 50, left);
  EXPECT_TRUE(game.sounds.isEmpty());
  BattleLog pod = entry("Pod Burst", ActionType::attack, 12, 0, 0);
  // The 50 passed to the call is the energy to compare with: 40 is less, so nothing was gained and
  // no orbs follow.
  pod.defenderRemainingEnergy = 40;
  onAetherWaveBLog(game, pod, right, 50, left);
  EXPECT_EQ(game.sounds, QStringList{"durian.burst"});
  EXPECT_EQ(game.delayedAt(0.12), 1) << "the second burst";
  EXPECT_EQ(game.delayedAt(0.45), 0) << "no energy orbs";
  game.dropDelayed();
  // 58 - 50 = 8 gained, which adds the orb delay at 0.45. The earlier delays were dropped first so
  // that the count sees this burst alone.
  pod.defenderRemainingEnergy = 58;
  onAetherWaveBLog(game, pod, right, 50, left);
  EXPECT_EQ(game.delayedAt(0.45), 1) << "the orbs of 8 gained energy follow";
  game.dropDelayed();
  game.sounds.clear();

  // Wasps: nothing without a missile bit of the actor's side, nor for a non-attack entry.
  onAetherWaveBLog(game, entry("Aether-Wasps", ActionType::attack, 3, 4, 0), right, 50, left);
  onAetherWaveBLog(game, entry("Aether-Wasps", ActionType::buff, 3, 4, 0), right, 50, left);
  onAetherWaveBLog(game, entry("Something Else", ActionType::attack, 3, 4, 4), right, 50, left);
  // Delays and sounds were both emptied before the three calls, so the zeros here speak for all of
  // them.
  EXPECT_EQ(game.delayedAt(0.45), 0);
  EXPECT_TRUE(game.sounds.isEmpty());
}

TEST(AetherWaveBCasts, RarityScaleAndMarkSeconds) {
  BattleAction a;
  const std::pair<ItemRarity, double> rows[] = {{ItemRarity::common, 1},
                                                {ItemRarity::rare, 1.12},
                                                {ItemRarity::epic, 1.25},
                                                {ItemRarity::legendary, 1.45}};
  for (const auto& [rarity, scale] : rows) {
    a.rarity = rarity;
    EXPECT_DOUBLE_EQ(aetherWaveBRarityScale(a), scale);
  }
  // Without an action, or with one that lacks the effect, two turns are assumed. The seconds are
  // turns * 2.5 + 1, so two turns give 6.
  EXPECT_EQ(aetherEffectTurns(nullptr, EffectKind::Zone), 2);
  EXPECT_DOUBLE_EQ(aetherMarkSeconds(nullptr, EffectKind::Zone), 6);
  EXPECT_EQ(aetherEffectTurns(&a, EffectKind::DelayedTrigger), 2) << "no such effect";
  for (const char* id : {"durian", "oil_bond", "magnet"})
    if (auto catalogue = BattleAction::getById(id)) {
      // The durian's duration comes from a delayed trigger, that of the other two from a zone;
      // asking for the wrong kind would give the default of two turns.
      const EffectKind kind =
          std::string(id) == "durian" ? EffectKind::DelayedTrigger : EffectKind::Zone;
      int turns = 2;
      // Recomputes the turns from the first matching effect, skipping null entries, so the check
      // follows the catalogue's values when they change.
      for (const auto& e : catalogue->targetEffects)
        if (e && e->kind() == kind) {
          turns = int(e->duration());
          break;
        }
      EXPECT_DOUBLE_EQ(aetherMarkSeconds(catalogue.get(), kind), turns * 2.5 + 1) << id;
    }
}

TEST_F(WaveBScene, ADodgedDurianBurstsWithoutAMarkAndTheBiteChecksBothBodies) {
  BattleAction durian;
  durian.id = "durian";
  BattleLog dodged = entry("Durian", ActionType::attack, 0, 0, 0);
  dodged.isDodge = true;
  spawnAetherWaveBHit(game, durian, left, right, dodged);
  EXPECT_EQ(aetherMarkCount(right, "durian"), 0);
  dodged.isDodge = false;
  // The same entry without the dodge does leave a living mark, so the dodge alone made the
  // difference.
  spawnAetherWaveBHit(game, durian, left, right, dodged);
  EXPECT_EQ(aetherMarkCount(right, "durian", true), 1);
  game.dropDelayed();

  BattleAction bite;
  bite.id = "bite";
  BattleLog gain = entry("Bite", ActionType::attack, 5, 0, 0);
  gain.energyGain = 4;
  spawnAetherWaveBHit(game, bite, left, right, gain);
  EXPECT_EQ(game.sounds.back(), "bite.snap");
  // The energy transfer is a delayed step that needs both bodies, so the test removes the attacker
  // before running it.
  EXPECT_EQ(game.delayedAt(0.55), 1);
  left->removeFromParent();
  game.tick(0);
  game.sounds.clear();
  game.runDelayed();  // the attacker left: no transfer to a freed body
  EXPECT_TRUE(game.sounds.isEmpty());
}

TEST_F(WaveBScene, AMawThrustBeforeTheClawTimeShowsAtOnce) {
  spawnAetherMawThrust(game, left, right, 0.3);
  spawnAetherMawThrust(game, left, right, 1.0);
  ASSERT_EQ(game.delayed.size(), 2u);
  // The claw time is 0.42 s: a thrust at 1.0 waits 0.58, and one at 0.3 would need -0.12, which is
  // held at 0.
  EXPECT_DOUBLE_EQ(game.delayed[0].first, 0);
  EXPECT_DOUBLE_EQ(game.delayed[1].first, 0.58);
}

}  // namespace
}  // namespace grivvet::fx

namespace grivvet::fx {
namespace {

TEST(PrismLance, FourPulsesBeforeTheEnd) {
  // The pulses are 0.28 apart: 0.4, 0.68, 0.96 and 1.24. A fifth at 1.52 would fall after the
  // lance's end, which the next test finds at 1.4.
  const auto pulses = prismLancePulseTimes();
  ASSERT_EQ(pulses.size(), 4u);
  EXPECT_DOUBLE_EQ(pulses[0], 0.4);
  EXPECT_NEAR(pulses[3], 1.24, 1e-9);
}

// The fixture from the unnamed namespace above is visible here because reopening that namespace in
// one source file continues the same one.
TEST_F(WaveBScene, TheLanceCallsBackOnceAndCompletesWithoutItsTarget) {
  int calls = 0;
  Completion done = firePrismLance(game, left, right, [&] { ++calls; });
  EXPECT_EQ(game.delayedAt(0.12), 1);
  EXPECT_EQ(game.delayedAt(1.4), 1);
  right->removeFromParent();
  game.tick(0);
  game.sounds.clear();
  // Runs the delays queued so far, the end at 1.4 included, with the target already gone. The
  // callback and the completion must still come, since a caller waiting on them would otherwise
  // hang.
  game.runDelayed();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(done.isDone());
  EXPECT_FALSE(game.sounds.contains("hyper_beam.climax")) << "no target, no climax";
}

}  // namespace
}  // namespace grivvet::fx

namespace grivvet::fx {
namespace {

TEST(AetherFocusLines, ScaleFollowsTheFighterWidthWithAFloor) {
  // The same widths as for aetherFocusLineScale, now read from the component that is spawned. A
  // new game per width keeps the count of lines at one.
  for (auto [width, scale] : {std::pair{100.0, 1.5}, std::pair{256.0, 3.0}, std::pair{0.0, 3.0}}) {
    fxtest::FakeHostGame game;
    auto* f =
        game.add(std::make_unique<fxtest::FakeFighter>(QPointF(300, 500), QSizeF(width, 200)));
    spawnAetherFocusLines(game, f, 0.35);
    game.tick(0);
    auto lines = game.childrenOfType<game::AnimeFocusLines>();
    ASSERT_EQ(lines.size(), 1u) << width;
    EXPECT_DOUBLE_EQ(lines[0]->scale(), scale) << width;
    EXPECT_DOUBLE_EQ(lines[0]->seconds(), 0.35);
  }
}

}  // namespace
}  // namespace grivvet::fx
