/*
 * Checks how particle clips become pairs of back and front fields: when these exist, where they
 * stand, which way they face, their draw priority, and the settings they take from the clip's
 * JSON. Most tests seek a player by hand and call driveParticleClip on a state kept between steps.
 * The last two let the game tick the player itself, which covers the colours it passes on and the
 * removal of fields when a timeline ends.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fx/ability_palette.h"
#include "fx/particles/floor_burst_renderer.h"
#include "fx/particles/orbit_renderer.h"
#include "fx/particles/particle_modes.h"
#include "fx/timeline/particle_clips.h"
#include "fx/timeline/particle_field.h"
#include "fx/timeline/timeline_player.h"
#include "fx_test_support.h"

using namespace fxtest;

namespace {

// Wraps one clip in a single-track timeline of 2 seconds, so a clip is always found at
// tracks[0].clips[0].
std::shared_ptr<const FxTimeline> particleTimeline(const std::string& clipJson) {
  const std::string text = R"({"id": "t_particles", "duration": 2, "tracks": [{"name": "p",
        "clips": [)" + clipJson +
                           "]}]}";
  return std::make_shared<const FxTimeline>(FxTimeline::fromJson(Json::parse(text)));
}

// A player driven by hand: its time moves with seek, the particle clip is driven after each step.
struct ClipStage {
  FakeHostGame game;
  FakeFighter* left;
  FakeFighter* right;
  TimelinePlayer* player = nullptr;
  ParticleClipState state;
  explicit ClipStage(const std::string& clipJson, TimelinePlayerOptions options = {},
                     QPointF enemyAt = QPointF(900, 500)) {
    // The host is 250 wide and 200 high; the unequal sides let the keyframe test tell widths from
    // heights.
    game.resize(QSizeF(1280, 720));
    left = game.addNew<FakeFighter>(QPointF(300, 500), QSizeF(250, 200));
    right = game.addNew<FakeFighter>(enemyAt, QSizeF(200, 200), true);
    left->setPriority(10);
    game.left = left;
    game.right = right;
    game.tick(0);
    player = left->add(
        std::make_unique<TimelinePlayer>(left, particleTimeline(clipJson), std::move(options)));
    game.tick(0);
  }
  const FxClip& clip() const { return player->timeline().tracks[0].clips[0]; }
  void at(double t) {
    // The seek must come first, since the clip is driven from the player's time. The closing tick
    // passes no time and only lets the game take up added and removed fields.
    player->seek(t);
    driveParticleClip(*player, clip(), state,
                      remapColorRoles(clip().colors, clip().colorRoles, nullptr));
    game.tick(0);
  }
  ParticleField* back() const { return state.backField.get(); }
  ParticleField* front() const { return state.frontField.get(); }
};

}  // namespace

TEST(ParticleClips, FieldsLiveExactlyInTheClipsSpan) {
  // The span is 0.2 to 0.2 + 0.6 = 0.8, with the start included and the end excluded: fields exist
  // at 0.2 and are gone at 0.8.
  ClipStage s(R"({"type": "particle", "start": 0.2, "duration": 0.6, "priorityRel": 2})");
  s.at(0.1);
  EXPECT_FALSE(s.back());
  EXPECT_FALSE(s.front());
  s.at(0.2);
  ASSERT_TRUE(s.back() && s.front());
  EXPECT_FALSE(s.back()->frontHalf);
  EXPECT_TRUE(s.front()->frontHalf);
  EXPECT_TRUE(dynamic_cast<OrbitRenderer*>(s.front()->renderer()));
  EXPECT_EQ(s.front()->colors, std::vector<std::uint32_t>{0xFFFFFFFFu});
  EXPECT_EQ(s.front()->count, 9);
  EXPECT_EQ(s.front()->timelineId, "t_particles");
  // Host priority 10 + priorityRel 2; orbit's front offset is 3.
  EXPECT_EQ(s.back()->priority(), 11);
  // With a base of 12, the front field lies at 12 + 3 = 15 and the back field at 11, one below the
  // base.
  EXPECT_EQ(s.front()->priority(), 15);
  s.at(0.5);
  // A field's time counts from the clip's start: 0.5 - 0.2 = 0.3.
  EXPECT_DOUBLE_EQ(s.front()->localTime, 0.3);
  s.at(0.8);
  EXPECT_FALSE(s.back());
  EXPECT_FALSE(s.front());
  // Empty state pointers alone would not show that the game has dropped the fields too.
  EXPECT_TRUE(s.game.childrenOfType<ParticleField>().empty());
  // Coming back into the span builds fresh fields.
  s.at(0.3);
  EXPECT_TRUE(s.front());
}

TEST(ParticleClips, KeyframesAreInHostWidthsAndMirror) {
  const std::string clip = R"({"type": "particle", "start": 0, "duration": 1,
        "keyframes": {"pos": [{"t": 0, "x": 0.5, "y": -0.25}]}})";
  for (bool mirrored : {false, true}) {
    TimelinePlayerOptions o;
    o.mirrorOverride = mirrored;
    o.worldLocked = false;
    ClipStage s(clip, o);
    s.at(0.5);
    ASSERT_TRUE(s.front());
    // The offset is 0.5 * 250 = 125, and mirroring flips its sign.
    EXPECT_NEAR(s.front()->x(), 300 + (mirrored ? -125 : 125), 1e-9);
    // The vertical offset is in widths as well: -0.25 * 250 = -62.5, where the height of 200 would
    // give -50. Mirroring leaves it alone.
    EXPECT_NEAR(s.front()->y(), 500 - 62.5, 1e-9);
    EXPECT_EQ(s.front()->facing, mirrored ? -1 : 1);
    EXPECT_EQ(s.back()->position().value(), s.front()->position().value());
  }
}

TEST(ParticleClips, FloorBurstStaysOnTheFloorLineWhereItFirstShowed) {
  TimelinePlayerOptions o;
  o.worldLocked = false;
  ClipStage s(R"({"type": "particle", "mode": "floorBurst", "start": 0, "duration": 1})", o);
  // The host moves before the clip is first driven, so the anchor is taken from this place and not
  // from where the stage put it.
  s.left->setPosition(QPointF(300, 440));
  s.at(0.1);
  ASSERT_TRUE(s.front());
  EXPECT_TRUE(dynamic_cast<FloorBurstRenderer*>(s.front()->renderer()));
  // No priorityRel is given, so only the mode's front offset of 2 is added to the host's 10.
  EXPECT_EQ(s.front()->priority(), 10 + 2);
  const QPointF first = s.front()->position().value();
  s.left->setPosition(QPointF(420, 470));
  s.at(0.4);
  // The host has moved by (120, 30) since, yet the field keeps its first position even with
  // worldLocked off.
  EXPECT_EQ(s.front()->position().value(), first);
}

TEST(ParticleClips, EnemyTargetFacesTheEnemySide) {
  for (bool mirrored : {false, true}) {
    TimelinePlayerOptions o;
    o.mirrorOverride = mirrored;
    o.worldLocked = false;
    // The enemy stands at x = 100, left of the host at 300, so the facing is -1 with and without
    // the mirror override.
    ClipStage s(R"({"type": "particle", "target": "enemy", "start": 0, "duration": 1})", o,
                QPointF(100, 500));
    s.at(0.1);
    ASSERT_TRUE(s.front());
    EXPECT_EQ(s.front()->source(), s.right);
    EXPECT_EQ(s.front()->facing, -1);
    EXPECT_NEAR(s.front()->x(), 100, 1e-9);
  }
}

TEST(ParticleClips, ModeTableAndLayers) {
  // Comparing addresses shows that an unknown name yields the orbit entry itself, not an equal
  // copy.
  EXPECT_EQ(&particleModeOf("noSuchMode"), &particleModeOf("orbit"));
  EXPECT_EQ(particleModeOf("noSuchMode").frontOffset, 3);
  EXPECT_FALSE(particleModeOf("noSuchMode").worldAnchored);
  EXPECT_TRUE(particleModeOf("floorBurst").worldAnchored);
  EXPECT_EQ(particleModeOf("floorBurst").frontOffset, 2);

  ClipStage s(R"({"type": "particle", "mode": "floorBurst", "start": 0, "duration": 1,
        "count": 0, "layers": ["smoke", "flash", "notALayer"], "flipX": true,
        "colors": ["#FF8000"]})");
  s.at(0.1);
  ASSERT_TRUE(s.front());
  auto* r = dynamic_cast<FloorBurstRenderer*>(s.front()->renderer());
  ASSERT_TRUE(r);
  // The two known layer names switch on slots 0 and 4; the unknown one switches on nothing.
  const bool expected[5] = {true, false, false, false, true};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r->enabled(i), expected[i]) << i;
  EXPECT_FALSE(s.front()->clockwise);
  // An explicit count of 0 is kept and not replaced by the default of 9.
  EXPECT_EQ(s.front()->count, 0);
  EXPECT_EQ(s.front()->colors, std::vector<std::uint32_t>{0xFFFF8000u});
}

// The player hands its particle clips the colours it resolves for beams too: blood-red colours
// leave the blood band (toward white without a palette), others stay, alpha bytes are kept.
TEST(ParticleClips, PlayerTakesClipColoursOutOfTheBloodBand) {
  FakeHostGame game;
  game.resize(QSizeF(1280, 720));
  auto* left = game.addNew<FakeFighter>(QPointF(300, 500), QSizeF(250, 200));
  game.left = left;
  game.tick(0);
  left->add(
      std::make_unique<TimelinePlayer>(left, particleTimeline(R"({"type": "particle", "duration": 1,
                                   "colors": ["#D01010", "#80D01010", "#30D5FF"]})")));
  game.tick(0);
  game.tick(0.1);
  std::vector<ParticleField*> fields;
  // A field added during the last tick may still be pending, so both lists are searched.
  for (const auto* list : {&game.children(), &game.pendingChildren()})
    for (const auto& c : *list)
      if (auto* f = dynamic_cast<ParticleField*>(c.get())) fields.push_back(f);
  ASSERT_EQ(fields.size(), 2u);
  const std::uint32_t moved = outOfBlood(0xFFD01010u, 0xFFFFFFFFu);
  // Without this guard the test would also pass if the colour were never moved.
  ASSERT_NE(moved, 0xFFD01010u);
  // The second colour has the same red with alpha 80, so it gets the moved RGB under its own
  // alpha.
  const std::vector<std::uint32_t> expected{moved, (moved & 0x00FFFFFFu) | 0x80000000u,
                                            0xFF30D5FFu};
  for (const ParticleField* f : fields) EXPECT_EQ(f->colors, expected);
}

// A clip that runs to the timeline's end: its fields were added in a frame whose spawned list
// dropped them (not mounted yet), and they must still go when the timeline ends.
TEST(ParticleClips, FieldsGoWithTheirTimelineWhenItEndsInsideTheClip) {
  FakeHostGame game;
  game.resize(QSizeF(1280, 720));
  auto* left = game.addNew<FakeFighter>(QPointF(300, 500), QSizeF(250, 200));
  game.left = left;
  game.tick(0);
  left->add(std::make_unique<TimelinePlayer>(
      left, particleTimeline(R"({"type": "particle", "start": 0, "duration": 2})")));
  // 40 steps of 1/60 s reach about 0.67 s, well inside the 2 s clip.
  for (int i = 0; i < 40; ++i) game.tick(1.0 / 60);
  EXPECT_EQ(game.childrenOfType<ParticleField>().size(), 2u);
  // The step limit makes a player that never ends fail the assertion below instead of hanging the
  // test.
  for (int i = 0; i < 120 && !left->childrenOfType<TimelinePlayer>().empty(); ++i)
    game.tick(1.0 / 60);
  ASSERT_TRUE(left->childrenOfType<TimelinePlayer>().empty());
  game.tick(1.0 / 60);
  EXPECT_TRUE(game.childrenOfType<ParticleField>().empty());
}
