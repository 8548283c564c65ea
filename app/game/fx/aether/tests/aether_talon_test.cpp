// The aether bloom, the mote field and the talon's loops and schedules.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "fx/aether/aether_talon_fx.h"
#include "fx/fx_sheet_registry.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {
namespace {

// One source pixel of such a clip is w / frameW in relative units. The inner world is set so that
// the tests can see the bloom copies drop it.
FxClip spriteClip(int frameW, double w) {
  FxClip c;
  c.kind = FxClipKind::sprite;
  c.frameW = frameW;
  c.sizeRel = {w, w};
  c.inner = FxInnerWorld{"sheet", "mask"};
  return c;
}

FxTimeline oneTrack(std::vector<FxClip> clips) {
  FxTimeline t;
  t.id = "t";
  t.duration = 1;
  t.tracks = {{"a", std::move(clips)}};
  return t;
}

TEST(AetherBloom, LightPutsEightAdditiveCopiesOnePixelAwayBeforeEachSprite) {
  FxClip sound;
  sound.kind = FxClipKind::sound;
  const FxTimeline in = oneTrack({sound, spriteClip(64, 0.5)});
  const FxTimeline out = aetherTalonBloomed(in, AetherBloom::light);
  const auto& clips = out.tracks[0].clips;
  // One sound, eight copies and the sprite itself; the sound gets no copies.
  ASSERT_EQ(clips.size(), 10u);
  EXPECT_EQ(clips[0], sound) << "other kinds stay in place";
  EXPECT_EQ(clips[9], in.tracks[0].clips[1]) << "the clip itself follows its copies";
  // Half a fighter size spread over 64 pixels: one pixel is 0.0078125.
  const double step = 0.5 / 64;
  // The order counts, because copy i + 1 is compared with offset i: straight neighbours first,
  // then diagonals.
  const std::pair<int, int> offsets[8] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                          {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int i = 0; i < 8; ++i) {
    const FxClip& c = clips[std::size_t(i + 1)];
    EXPECT_EQ(c.blend, "additive");
    EXPECT_FALSE(c.inner);
    // The source clip has no keys at all, so each copy must get one position key for its offset
    // and one opacity key for its strength.
    ASSERT_EQ(c.keyframes.pos.size(), 1u);
    EXPECT_DOUBLE_EQ(c.keyframes.pos[0].x, offsets[i].first * step);
    EXPECT_DOUBLE_EQ(c.keyframes.pos[0].y, offsets[i].second * step);
    ASSERT_EQ(c.keyframes.opacity.size(), 1u);
    EXPECT_DOUBLE_EQ(c.keyframes.opacity[0].v, 0.24);
  }
  EXPECT_EQ(aetherTalonBloomed(in), out) << "light is the default";
  EXPECT_EQ(aetherBloomText(aetherTalonBloomDefault()), "AetherBloom.light");
}

TEST(AetherBloom, MediumAddsASecondRingAndScalesKeysByAlpha) {
  FxClip c = spriteClip(0, 0.5);  // a still sprite: one pixel is 1/256
  c.kind = FxClipKind::spriteAnim;
  c.keyframes.pos = {{0, 0.1, 0.2}, {0.5, 0.3, 0.4}};
  c.keyframes.opacity = {{0, 1}, {0.5, 0.5}};
  c.keyframes.scale = {{0, 2}};
  const auto clips = aetherTalonBloomed(oneTrack({c}), AetherBloom::medium).tracks[0].clips;
  // Two rings of eight copies plus the clip itself, which puts the outer ring at indices 8 to 15.
  ASSERT_EQ(clips.size(), 17u);
  const FxClip& second = clips[8];  // the first copy of the two-pixel ring: (+2, 0)
  // The offset is added to every position key, not just the first: 0.3 + 2 / 256 = 0.3078125,
  // while y stays put for a sideways copy.
  EXPECT_DOUBLE_EQ(second.keyframes.pos[1].x, 0.3 + 2.0 / 256);
  EXPECT_DOUBLE_EQ(second.keyframes.pos[1].y, 0.4);
  // The ring's strength multiplies the clip's own opacity, so a half faded key gives 0.08. The
  // inner ring, checked next, has 0.32 at a key of 1.
  EXPECT_DOUBLE_EQ(second.keyframes.opacity[1].v, 0.5 * 0.16);
  EXPECT_DOUBLE_EQ(clips[0].keyframes.opacity[0].v, 0.32);
  EXPECT_EQ(second.keyframes.scale, c.keyframes.scale);

  const FxTimeline plain = oneTrack({c});
  EXPECT_EQ(aetherTalonBloomed(plain, AetherBloom::off), plain);
}

TEST(AetherSchedules, RepeatedAdditionDecidesTheCounts) {
  // The times are 0, 0.05 and so on up to 0.25; the end of the span is left out.
  EXPECT_EQ(steppedTimes(0.05, 0.3).size(), 6u);
  // The last value is written as a sum because the vectors are compared exactly, and the literal
  // 0.27 could differ from the added steps in its last bit. The next step, 0.36, is past the end.
  EXPECT_EQ(steppedTimes(0.09, 0.3), (std::vector<double>{0, 0.09, 0.18, 0.09 + 0.09 + 0.09}));
  EXPECT_TRUE(steppedTimes(0.05, 0).empty());
}

using fxtest::DelayHost;

// A scene with one mounted fighter and three small timelines loaded from a temporary directory.
// The timeline store and the sheet registry outlive a single test, so both ends of the fixture
// clean up.
class AetherScene : public ::testing::Test {
 protected:
  AetherScene() : cwd_(dir_.path()) {
    FxTimelineStore::reset();
    for (const char* id : {"aether_talon_held_timeline", "aether_feet_loop_timeline",
                           "aether_talon_print_timeline"}) {
      // Each timeline loops from 0 to 1 and then has an exit burst up to 1.25. That is why a
      // player time of at least 1.0 shows below that a loop was sent to its exit.
      const std::string text = std::string(R"({"id": ")") + id +
                               R"(", "duration": 1.25, "tracks": [{"name": "a", "clips": [
            {"type": "particle", "mode": "orbit", "start": 0, "duration": 1, "loop": true},
            {"type": "particle", "mode": "burst", "start": 1, "duration": 0.25}]}]})";
      fxtest::writeLooseTimeline((std::string(id) + ".json").c_str(), text.c_str());
    }
    // The load must come after the files are written and before a test spawns anything from the
    // store.
    fxtest::finish(FxTimelineStore::load(cache_, bundle_));
    fighter = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(300, 400), QSizeF(256, 256)));
    game.tick(0);
  }
  ~AetherScene() override {
    FxTimelineStore::reset();
    clearFxSheets();
  }

  // Members are built in this order: cwd_ needs the path of dir_, and cache_ needs bundle_. The
  // game owns the fighter, so the raw pointer is just a handle.
  QTemporaryDir dir_;
  fxtest::ScopedCurrentDir cwd_;
  AssetBundle bundle_{QStringList{}};
  ImageCache cache_{bundle_};
  DelayHost game;
  fxtest::FakeFighter* fighter = nullptr;
};

TEST_F(AetherScene, ANewChargeEndsTheOldLoopsAndReleasesForgetThem) {
  spawnAetherTalonCharge(game, fighter);
  game.tick(0.1);
  ASSERT_EQ(aetherHeldCount(), 1);
  ASSERT_EQ(aetherFeetLoopCount(), 1);
  TimelinePlayer* firstFeet = nullptr;
  for (const auto& c : fighter->children())
    if (auto* p = dynamic_cast<TimelinePlayer*>(c.get());
        p && p->timeline().id == "aether_feet_loop_timeline")
      firstFeet = p;
  ASSERT_TRUE(firstFeet);
  EXPECT_TRUE(firstFeet->frozenAt()) << "the feet loop stays where the charge began";

  // The second charge has to end the first pair of loops before it registers its own, otherwise
  // the counts would be 2.
  spawnAetherTalonCharge(game, fighter);
  EXPECT_GE(firstFeet->time(), 1.0) << "the old loop jumped to its exit";
  EXPECT_EQ(aetherHeldCount(), 1);
  EXPECT_EQ(aetherFeetLoopCount(), 1);

  // Releasing the held effect also releases the feet loop, so both counts drop to zero.
  releaseAetherTalonHeld(fighter);
  EXPECT_EQ(aetherHeldCount(), 0);
  EXPECT_EQ(aetherFeetLoopCount(), 0);
  releaseAetherTalonHeld(fighter);  // nothing left: nothing happens
  fxtest::FakeFighter stranger(QPointF(0, 0), QSizeF(10, 10));
  releaseAetherFeetLoop(&stranger);
}

TEST_F(AetherScene, AFighterThatLeavesTakesItsEntriesWithIt) {
  spawnAetherTalonCharge(game, fighter);
  game.tick(0.1);
  ASSERT_EQ(aetherHeldCount(), 1);
  fighter->removeFromParent();
  game.tick(0.1);
  EXPECT_EQ(aetherHeldCount(), 0);
  EXPECT_EQ(aetherFeetLoopCount(), 0);
}

TEST_F(AetherScene, DashSchedulesTrailAndFootprintsOnlyForAMountedFighter) {
  spawnAetherTalonDashMotes(game, fighter, 0.3);
  // These are the counts steppedTimes gives for a span of 0.3: six at an interval of 0.05 and four
  // at 0.09.
  EXPECT_EQ(game.delayed.size(), 10u) << "six trail bursts and four footprints";
  // The host just stores delayed callbacks, so the test runs them by hand. Walking the list in
  // place requires that no callback schedules another delay.
  for (auto& [t, cb] : game.delayed) cb();
  game.tick(0);
  int printsShown = 0;
  // An anchor counts as a footprint shown when something was actually attached to it.
  for (const auto& c : game.children())
    if (auto* a = dynamic_cast<FloorBurstAnchor*>(c.get())) printsShown += !a->children().empty();
  EXPECT_EQ(printsShown, 4);

  game.delayed.clear();
  spawnAetherTalonDashMotes(game, fighter, 0);
  EXPECT_TRUE(game.delayed.empty());
  spawnAetherTalonDashMotes(game, fighter, 0.1);
  fighter->removeFromParent();
  game.tick(0);
  // Counted after the fighter has gone, so its own removal does not disturb the comparison. The
  // later tick brings in whatever the callbacks may have queued.
  const auto before = game.children().size();
  for (auto& [t, cb] : game.delayed) cb();  // gone: nothing is started
  game.tick(0);
  EXPECT_EQ(game.children().size(), before);
}

TEST_F(AetherScene, MoteFieldIsOnePerSceneAtTheFirstScale) {
  EXPECT_EQ(spawnAetherTalonMotes(game, {QPointF(0, 0), 5, 1, 256, 1}), 0) << "no sheet";
  EXPECT_FALSE(aetherTalonMoteField(game, 1));
  QImage img(524, 40, QImage::Format_ARGB32);
  img.fill(Qt::cyan);
  registerFxSheet("aether_talon_motes", std::make_shared<SpriteSheet>(img, 40));
  EXPECT_EQ(spawnAetherTalonMotes(game, {QPointF(0, 0), 5, 1, 512, 1}), 5);
  // The scale asked for here is ignored because the field already exists: the first spawn fixed it
  // at 512 / 256 = 2. The later spawn with width 128 does not change it either.
  auto* field = aetherTalonMoteField(game, 9);
  ASSERT_TRUE(field);
  EXPECT_DOUBLE_EQ(field->scale(), 2);
  EXPECT_EQ(spawnAetherTalonMotes(game, {QPointF(0, 0), 3, -1, 128, 1}), 3);
  EXPECT_EQ(aetherTalonMoteField(game, 1), field);
  fxtest::FakeHostGame other;
  EXPECT_NE(aetherTalonMoteField(other, 1), field) << "another scene gets its own";
}

}  // namespace
}  // namespace grivvet::fx
