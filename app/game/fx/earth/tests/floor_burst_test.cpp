// The floor burst: its timeline edits, its anchor, pin and theme-piece breath.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "fx/ability/ability_palette.h"
#include "fx/character/theme_pieces.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "support/console_capture.h"

namespace grivvet::game {
namespace {

using fx::FxClip;
using fx::FxClipKind;
using fx::FxTimeline;
using fx::FxTimelineStore;

FxClip clip(FxClipKind kind, double start, double duration, const char* mode = "orbit",
            bool loop = false) {
  FxClip c;
  c.kind = kind;
  c.start = start;
  c.duration = duration;
  c.mode = mode;
  c.loop = loop;
  return c;
}

// A floor clip of 0.8 s, a plain particle field, a sprite, a looping sound from 0.5 s, a late
// looping sound and a one-shot sound.
FxTimeline sample() {
  FxTimeline t;
  t.id = "floor_x_timeline";
  // Longer than the floor clip's 0.8 s, so a test can tell whether a length came from the clip or
  // from the whole timeline.
  t.duration = 1.2;
  t.tracks = {{"bed",
               {clip(FxClipKind::particle, 0, 0.8, "floorBurst"),
                clip(FxClipKind::particle, 0.1, 0.5, "embers"), clip(FxClipKind::sprite, 0, 0.4)}},
              {"sfx",
               {clip(FxClipKind::sound, 0.5, 0.7, "orbit", true),
                clip(FxClipKind::sound, 3, 1, "orbit", true), clip(FxClipKind::sound, 0.2, 0.3)}}};
  return t;
}

TEST(FloorBurstTimeline, SecondsFitOnlyFloorClipsAndLoopingSounds) {
  const FxTimeline t = floorTimelineWithSeconds(sample(), 2);
  // The timeline runs 0.1 s past the asked 2 s, while the fitted clips end at 2.
  EXPECT_DOUBLE_EQ(t.duration, 2.1);
  const auto& bed = t.tracks[0].clips;
  const auto& sfx = t.tracks[1].clips;
  EXPECT_DOUBLE_EQ(bed[0].duration, 2);
  EXPECT_DOUBLE_EQ(bed[1].duration, 0.5) << "other particle clips keep their length";
  EXPECT_DOUBLE_EQ(bed[2].duration, 0.4);
  // Measured from the sound's own start to the asked end: 2 - 0.5 = 1.5, not to the timeline's end
  // at 2.1.
  EXPECT_DOUBLE_EQ(sfx[0].duration, 1.5);
  // Here 2 - 3 would be negative, and the length is held at zero.
  EXPECT_DOUBLE_EQ(sfx[1].duration, 0) << "a loop that starts after the end gets no length";
  EXPECT_DOUBLE_EQ(sfx[2].duration, 0.3);
  EXPECT_DOUBLE_EQ(sfx[0].start, 0.5) << "no start moves";
  // Only floorBurst clips count, so neither the embers clip ending at 0.6 nor the sounds decide
  // the result. A timeline without tracks gives zero.
  EXPECT_DOUBLE_EQ(floorBurstClipsEnd(sample()), 0.8);
  EXPECT_DOUBLE_EQ(floorBurstClipsEnd(FxTimeline{}), 0);
}

TEST(FloorBurstTimeline, EditsByElementParticlesAndRoles) {
  struct Case {
    const char* name;
    const char* element;
    bool particles, themed, roles;
    std::size_t bedClips;
    bool noSustain;
  };
  // A count of 1 means that both particle clips went, the embers as well as the floor clip, and
  // only the sprite is left. Theme pieces have that effect even with particles switched on.
  const Case cases[] = {
      {"plain", "nature", true, false, false, 3, false},
      {"no particles", "nature", false, false, false, 1, false},
      {"theme pieces", "physical", true, true, false, 1, false},
      {"fire embers stay short", "fire", true, false, false, 3, true},
      {"poison embers stay short", "poison", true, false, true, 3, true},
  };
  // Kept to be compared with a fresh sample at the end: the function has to return an edited copy,
  // because one stored timeline serves many bursts.
  const FxTimeline stored = sample();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FloorBurstOptions o;
    o.particles = c.particles;
    if (c.roles) o.colorRoles = std::vector<std::string>{"glow", "core"};
    const FxTimeline t = floorBurstTimeline(stored, c.element, o, c.themed);
    ASSERT_EQ(t.tracks.size(), 2u);
    EXPECT_EQ(t.tracks[0].name, "bed");
    const auto& bed = t.tracks[0].clips;
    ASSERT_EQ(bed.size(), c.bedClips);
    EXPECT_EQ(bed.back().kind, FxClipKind::sprite) << "sprites stay";
    EXPECT_EQ(t.tracks[1].clips.size(), 3u) << "sounds stay";
    // With the particle clips gone the first clip is the sprite, so the field checks below only
    // make sense when all three are there.
    if (c.bedClips == 3) {
      const auto& layers = bed[0].particleLayers;
      // Checked both ways: the layer must come last for fire and poison and must not for the rest.
      // The empty test comes first because back() on an empty list is undefined.
      EXPECT_EQ(!layers.empty() && layers.back() == "noZoneSustain", c.noSustain);
      EXPECT_EQ(bed[1].particleLayers, stored.tracks[0].clips[1].particleLayers)
          << "only floor-burst fields are edited";
      EXPECT_EQ(bed[0].colorRoles.size() == 2, c.roles);
      EXPECT_TRUE(bed[1].colorRoles.empty());
    }
  }
  EXPECT_EQ(stored, sample()) << "the stored timeline is never changed";
}

TEST(FloorBurstTimeline, PinnedForNatureButNeverFireOrPoison) {
  EXPECT_TRUE(floorBurstPinned("nature", ""));
  EXPECT_FALSE(floorBurstPinned("physical", ""));
  EXPECT_FALSE(floorBurstPinned("fire", ""));
  EXPECT_FALSE(floorBurstPinned("poison", ""));
  EXPECT_EQ(floorTimelineId("tech"), "floor_tech_timeline");
}

TEST(FloorBurstTimeline, ElementFollowsThePaletteExceptTheTwoNatureFloors) {
  for (const char* id : {"bat_dive", "moth_siphon"})
    EXPECT_EQ(floorElementFor(*BattleAction::getById(id)), "nature") << id;
  // The expected element is read from the palette at run time, so a palette change does not break
  // this test; only a new exception in the floor rule does.
  for (const char* id : {"fireball", "punch", "kunai"}) {
    const ActionPtr a = BattleAction::getById(id);
    ASSERT_TRUE(a) << id;
    EXPECT_EQ(floorElementFor(*a), QString::fromStdString(fx::ability::elementFor(*a))) << id;
  }
}

// --- The breath -----------------------------------------------------------------------------

struct Drop {
  QPointF at;
  double dir;
  int count;
  double box, speed;
};

TEST(FloorPieceBreath, DropsPairsOnAlternatingSidesEveryThreeTenths) {
  fxtest::FakeHostGame game;
  std::vector<Drop> drops;
  auto* breath = game.add(std::make_unique<FloorPieceBreath>(
      QPointF(100, 200),
      [&](Component&, const ThemeFloorArgs& a) {
        // The values are copied at each call, since they are checked after the breath has gone.
        drops.push_back({a.at, a.dir, a.count, a.fighterBox, a.speed});
        return a.count;
      },
      200, 1.0));
  game.tick(0);
  Component::Ref<FloorPieceBreath> ref(breath);
  // At most 3 s are played, so a breath that never ends fails the check below instead of hanging
  // the test.
  for (int i = 0; i < 60 && ref.get(); ++i) game.tick(0.05);
  EXPECT_FALSE(ref.get()) << "gone at its length";
  // Drops at 0.05 (first frame), 0.3, 0.6 and 0.9.
  ASSERT_EQ(drops.size(), 4u);
  for (std::size_t i = 0; i < drops.size(); ++i) {
    const double side = i % 2 == 0 ? 1 : -1;
    EXPECT_DOUBLE_EQ(drops[i].dir, side);
    // With a box of 200 the side step is 36 px: the drops land at 136, 64, 136 and 64.
    EXPECT_DOUBLE_EQ(drops[i].at.x(), 100 + side * 200 * 0.18);
    EXPECT_DOUBLE_EQ(drops[i].at.y(), 200);
    EXPECT_EQ(drops[i].count, 2);
    EXPECT_DOUBLE_EQ(drops[i].box, 200);
    EXPECT_DOUBLE_EQ(drops[i].speed, 0.35);
  }
}

TEST(FloorPieceBreath, FollowsItsAnchorAndEndsWithItsPlayer) {
  fxtest::FakeHostGame game;
  auto* anchor = game.add(std::make_unique<PositionComponent>(QPointF(0, 0), QSizeF(10, 10)));
  auto* player = anchor->add(std::make_unique<Component>());
  std::vector<QPointF> at;
  auto* breath = game.add(std::make_unique<FloorPieceBreath>(
      QPointF(0, 0),
      [&](Component&, const ThemeFloorArgs& a) {
        at.push_back(a.at);
        // Reports that nothing was spawned. The second drop expected below shows that the breath
        // goes on regardless.
        return 0;
      },
      100, 5.0, anchor, nullptr));
  game.tick(0.05);
  anchor->setPosition(QPointF(40, 7));
  // Brings the time to 0.35 s, past the 0.3 mark, so one more drop falls. It is the second, hence
  // to the left, and it reads the anchor's new place: 40 - 0.18 x 100 = 22.
  game.tick(0.3);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[1], QPointF(40 - 18, 7));
  (void)player;

  // With a player: the breath ends when the player does.
  auto stored = std::make_shared<const FxTimeline>(sample());
  auto* p = anchor->add(std::make_unique<fx::TimelinePlayer>(anchor, stored));
  // The length of 5 s is far off, so an end within these few ticks can only come from the player.
  auto* second = game.add(std::make_unique<FloorPieceBreath>(
      QPointF(0, 0), [](Component&, const ThemeFloorArgs&) { return 0; }, 100, 5.0, nullptr, p));
  Component::Ref<FloorPieceBreath> ref(second);
  game.tick(0.05);
  ASSERT_TRUE(ref.get());
  p->removeFromParent();
  // Two ticks leave room for the player's removal to take effect and then for the breath's own.
  game.tick(0.05);
  game.tick(0.05);
  EXPECT_FALSE(ref.get());
  (void)breath;
}

// --- Spawning -------------------------------------------------------------------------------

class FloorBurstScene : public ::testing::Test {
 protected:
  // The order matters: the store is emptied, the working directory is already the temporary one
  // when the loose files are written, and only then are they loaded. No wind timeline is written,
  // which the missing-timeline test needs.
  FloorBurstScene() : cwd_(dir_.path()) {
    FxTimelineStore::reset();
    for (const char* element : {"physical", "poison"}) {
      const std::string id = std::string("floor_") + element + "_timeline";
      const std::string text = R"({"id": ")" + id +
                               R"(", "duration": 1, "tracks": [{"name": "bed", "clips": [
            {"type": "particle", "mode": "floorBurst", "start": 0, "duration": 0.9},
            {"type": "particle", "mode": "embers", "start": 0, "duration": 0.5}]}]})";
      fxtest::writeLooseTimeline((id + ".json").c_str(), text.c_str());
    }
    fxtest::finish(FxTimelineStore::load(cache_, bundle_));
    game.tick(0);
  }
  // The store is shared by the whole process, so these timelines must not stay behind for other
  // tests.
  ~FloorBurstScene() override { FxTimelineStore::reset(); }

  template <class T>
  int count() {
    int n = 0;
    // A component just added waits in the pending list until a tick, so both lists are searched to
    // count right after a spawn.
    for (const auto* list : {&game.children(), &game.pendingChildren()})
      for (const auto& c : *list) n += c->template is<T>();
    return n;
  }

  // Members are built in this order and destroyed in reverse: the directory must exist before it
  // becomes the current one, and the bundle before the cache that uses it.
  QTemporaryDir dir_;
  fxtest::ScopedCurrentDir cwd_;
  AssetBundle bundle_{QStringList{}};
  ImageCache cache_{bundle_};
  fxtest::FakeHostGame game;
};

TEST_F(FloorBurstScene, MissingTimelineIsLoggedAndSpawnsNothing) {
  test_support::ConsoleCapture console;
  FloorBurstOptions o;
  o.feet = QPointF(10, 10);
  EXPECT_FALSE(spawnFloorBurst(game, "wind", o));
  EXPECT_TRUE(console.contains("spawnFloorBurst: no timeline for element wind"));
  // Nothing is waiting to be added either, so the failed spawn leaves no anchor without a player.
  EXPECT_TRUE(game.pendingChildren().empty());
}

TEST_F(FloorBurstScene, HostWinsOverWidthAndPriorityAndOnlyPoisonFollowsItsPriority) {
  auto* host = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(300, 400), QSizeF(180, 200)));
  host->setPriority(7);
  game.tick(0);
  for (const char* element : {"physical", "poison"}) {
    SCOPED_TRACE(element);
    FloorBurstOptions o;
    o.host = host;
    // Width and priority are set to values the host does not have, so the 180 and 7 expected below
    // can only come from the host.
    o.width = 50;
    o.priority = -4;
    auto* player = spawnFloorBurst(game, element, o);
    ASSERT_TRUE(player);
    game.tick(0);
    auto* anchor = dynamic_cast<fx::FloorBurstAnchor*>(player->parent());
    ASSERT_TRUE(anchor);
    // The anchor is a child of the game and not of the host, so it has its own place in the game's
    // draw order.
    EXPECT_EQ(anchor->parent(), &game);
    EXPECT_EQ(anchor->absolutePosition(), QPointF(300, 400));
    EXPECT_DOUBLE_EQ(anchor->width(), 180);
    EXPECT_EQ(anchor->priority(), 7);
    host->setPriority(9);
    game.tick(0.01);
    // The host's priority changed after the spawn: the physical anchor keeps the 7 it started
    // with, while the poison anchor takes the new 9 at the next update.
    EXPECT_EQ(anchor->priority(), QString(element) == "poison" ? 9 : 7);
    // Put back because the next element's anchor is expected to start at 7.
    host->setPriority(7);
  }
}

TEST_F(FloorBurstScene, ThemePiecesReplaceParticlesAndBreatheForTheFloorLength) {
  FloorBurstOptions o;
  o.feet = QPointF(100, 300);
  o.abilityId = "stone_skin";
  auto* player = spawnFloorBurst(game, "physical", o);
  ASSERT_TRUE(player);
  // The track itself stays with an empty clip list, so reading the first track is still valid.
  EXPECT_EQ(player->timeline().tracks[0].clips.size(), 0u) << "particle clips gave way";
  EXPECT_EQ(count<FloorPieceBreath>(), 1);

  o.abilityId = "stone_skin";
  o.particles = false;
  auto* plain = spawnFloorBurst(game, "physical", o);
  ASSERT_TRUE(plain);
  // The one found is still the first burst's; the second added none.
  EXPECT_EQ(count<FloorPieceBreath>(), 1) << "no particles: no theme pieces either";

  // The breath lives as long as the unedited floor clip, or the given length.
  auto* breath = [&]() -> FloorPieceBreath* {
    for (const auto* list : {&game.children(), &game.pendingChildren()})
      for (const auto& c : *list)
        if (auto* b = dynamic_cast<FloorPieceBreath*>(c.get())) return b;
    return nullptr;
  }();
  ASSERT_TRUE(breath);
  Component::Ref<FloorPieceBreath> ref(breath);
  // These 17 ticks reach 0.85 s, just short of 0.9, and the next 3 reach 1.0. The edited timeline
  // has no floor clip left, so the length must be taken from the stored one before the edit.
  for (int i = 0; i < 17; ++i) game.tick(0.05);
  EXPECT_TRUE(ref.get());
  for (int i = 0; i < 3; ++i) game.tick(0.05);
  EXPECT_FALSE(ref.get()) << "0.9 s, the floor clip's end";
}

}  // namespace
}  // namespace grivvet::game
