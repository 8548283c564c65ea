// Aether wave A: the charge table, the hold transform, lodged sigils and their detonation.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "fx/aether/aether_wave_a_fx.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {
namespace {

// The five flags are compared by position, so reordering the struct's fields changes what these
// rows mean. An unlisted ability gets the default charge, and one without a flight timeline gets
// an empty name.
TEST(AetherWaveA, ChargeAndFlightTables) {
  EXPECT_EQ(aetherWaveAChargeFor("owl_omen"), (AetherWaveACharge{true, true, true, false, false}));
  EXPECT_EQ(aetherWaveAChargeFor("moth_dust"),
            (AetherWaveACharge{false, true, false, false, true}));
  EXPECT_EQ(aetherWaveAChargeFor("drill_shot"),
            (AetherWaveACharge{true, false, false, true, false}));
  EXPECT_EQ(aetherWaveAChargeFor("fireball"), AetherWaveACharge{});
  EXPECT_EQ(aetherWaveAFlightTimeline("revolver"), "aether_bolt_timeline");
  EXPECT_EQ(aetherWaveAFlightTimeline("owl_omen"), "");
}

TEST(AetherWaveA, HoldLoopsTheLastClipAndKeepsItsExitAsATail) {
  FxTimeline t;
  t.duration = 1;
  FxClip open, last;
  open.duration = 0.3;
  // Hold for 6 s, traced: the last clip loops from 0.3 to 6.3, then a tail of 0.4, the exit's
  // length, brings the timeline to 6.7. The duration of 1 set above is replaced.
  last.start = 0.3;
  last.duration = 0.5;
  last.stepTime = 0.1;
  last.exit = FxTransition{FxTransitionPreset::fade, 0.4};
  t.tracks = {{"sigil", {open, last}}, {"empty", {}}};
  const FxTimeline h = aetherWaveAHeldFor(t, 6);
  const auto& clips = h.tracks[0].clips;
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0], open);
  EXPECT_TRUE(clips[1].loop);
  EXPECT_DOUBLE_EQ(clips[1].duration, 6);
  // The exit moves to the tail; left on the looping clip as well, it would be there twice.
  EXPECT_FALSE(clips[1].exit);
  EXPECT_DOUBLE_EQ(clips[2].start, 6.3);
  EXPECT_DOUBLE_EQ(clips[2].duration, 0.4);
  // The tail's step is stretched from 0.1 to its whole length of 0.4.
  EXPECT_DOUBLE_EQ(clips[2].stepTime, 0.4);
  EXPECT_TRUE(clips[2].exit);
  EXPECT_TRUE(h.tracks[1].clips.empty());
  EXPECT_DOUBLE_EQ(h.duration, 6.7);
  // Without an exit there is no length to take over, so the tail falls back to 0.25.
  t.tracks[0].clips[1].exit.reset();
  EXPECT_DOUBLE_EQ(aetherWaveAHeldFor(t, 6).tracks[0].clips[2].duration, 0.25);
}

using fxtest::DelayHost;

// Two mounted fighters facing each other, with just the sigil, burst and detonation timelines in
// the store. The store is reset before and after, since it is shared between tests.
class WaveAScene : public ::testing::Test {
 protected:
  WaveAScene() : cwd_(dir_.path()) {
    FxTimelineStore::reset();
    for (const char* id : {"aether_talon_sigil_timeline", "aether_talon_burst_timeline",
                           "aether_spiral_rune_detonation_timeline"})
      fxtest::writeLooseTimeline((std::string(id) + ".json").c_str(),
                                 (std::string(R"({"id": ")") + id +
                                  R"(", "duration": 1, "tracks": [{"name": "a", "clips": [
            {"type": "particle", "mode": "burst", "start": 0, "duration": 1}]}]})")
                                     .c_str());
    // The files have to be on disk in the temporary directory before this load.
    fxtest::finish(FxTimelineStore::load(cache_, bundle_));
    left = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(200, 400), QSizeF(256, 256)));
    right =
        game.add(std::make_unique<fxtest::FakeFighter>(QPointF(600, 400), QSizeF(256, 256), true));
    game.tick(0);
  }
  ~WaveAScene() override { FxTimelineStore::reset(); }

  // Finds the players of one timeline on a fighter. It looks through the pending children too,
  // because a player spawned by a callback is not mounted until the next tick, and some tests look
  // before that.
  std::vector<TimelinePlayer*> players(PositionComponent* f, const std::string& id) {
    std::vector<TimelinePlayer*> out;
    for (const auto* list : {&f->children(), &f->pendingChildren()})
      for (const auto& c : *list)
        if (auto* p = dynamic_cast<TimelinePlayer*>(c.get()); p && p->timeline().id == id)
          out.push_back(p);
    return out;
  }

  QTemporaryDir dir_;
  fxtest::ScopedCurrentDir cwd_;
  AssetBundle bundle_{QStringList{}};
  ImageCache cache_{bundle_};
  DelayHost game;
  fxtest::FakeFighter* left = nullptr;
  fxtest::FakeFighter* right = nullptr;
};

TEST_F(WaveAScene, TwoLodgedSigilsEndWithOneDetonation) {
  spawnAetherWaveAHit(game, "owl_omen", left, right);
  spawnAetherWaveAHit(game, "drill_shot", left, right);
  game.tick(0.1);
  EXPECT_EQ(aetherLodgedCount(right), 2);
  const auto sigils = players(right, "aether_talon_sigil_timeline");
  ASSERT_EQ(sigils.size(), 2u);
  // The timeline's single clip starts at 0 and has no exit, so the hold gives 6 s of loop plus the
  // default tail of 0.25.
  EXPECT_DOUBLE_EQ(sigils[0]->timeline().duration, 6.25) << "held for the default 6 s";

  EXPECT_DOUBLE_EQ(spawnAetherWaveADetonation(game, right, "Spiral Rune", nullptr), 0.3);
  // One detonation clears both sigils at once, whichever ability lodged them.
  EXPECT_EQ(aetherLodgedCount(right), 0);
  // The tail starts at 6, so a time of at least 6 means the loop was skipped. The pointers are
  // still good here because no tick has run since the detonation.
  for (auto* s : sigils) EXPECT_GE(s->time(), 6) << "jumped to its exit";
  EXPECT_DOUBLE_EQ(spawnAetherWaveADetonation(game, right, "Omen", left), 0.5);
}

TEST_F(WaveAScene, WithoutAnOtherFighterTheEruptionFacesAwayFromTheTarget) {
  // The right fighter faces left: the eruption goes right (not mirrored).
  spawnAetherWaveADetonation(game, right, "Spiral Rune", nullptr);
  ASSERT_EQ(game.delayed.size(), 1u);
  EXPECT_DOUBLE_EQ(game.delayed[0].first, 0.26);
  // The burst comes from this stored callback, so it has to be run by hand before the players are
  // looked up.
  game.delayed[0].second();
  const auto bursts = players(right, "aether_talon_burst_timeline");
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_EQ(bursts[0]->options().mirrorOverride, std::optional<bool>(false));
  // Emptied so that index 0 below is the callback of the next detonation.
  game.delayed.clear();
  // With the left fighter as the other one, its facing (+1) decides.
  spawnAetherWaveADetonation(game, left, "Omen", right);
  // Here the left fighter is the target and the right one is passed as the other; the expected
  // mirroring turns from false to true.
  game.delayed[0].second();
  EXPECT_EQ(players(left, "aether_talon_burst_timeline")[0]->options().mirrorOverride,
            std::optional<bool>(true));
}

TEST_F(WaveAScene, AFlightTrailsElevenTimes) {
  auto* anchor =
      spawnAetherWaveAFlight(game, "moth_dust", left, QPointF(300, 200), QPointF(100, 200));
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->priority(), 100);
  // The trail is scheduled up front, one delay per puff, so the count can be read without a tick.
  EXPECT_EQ(game.delayed.size(), 11u);
}

}  // namespace
}  // namespace grivvet::fx
