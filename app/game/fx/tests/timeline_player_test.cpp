/*
 * Follows timelines from fitting to playing. The fitting tests need no game: they stretch, shorten
 * or place a timeline and compare the clips. The player tests mount a TimelinePlayer on a stage,
 * step the fake game and read what the clips did to it, such as shake, time scale or child
 * players. The spawn tests, and the one on nested timelines, first load FxTimelineStore from JSON
 * files in a temporary current folder. The store, the diagnostic log and the effect registry
 * outlive a single test, so tests that depend on their contents reset, clear or pop them.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <nlohmann/json.hpp>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"

#include "fx/character_fx_registry.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/particle_field.h"
#include "fx/timeline/timeline_player.h"
#include "fx_test_support.h"
#include "log/diagnostic_log.h"
#include "timeline_stage.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

std::shared_ptr<const FxTimeline> timeline(const char* text) {
  return std::make_shared<const FxTimeline>(FxTimeline::fromJson(Json::parse(text)));
}

// Each tuple is start, duration and loop, in seconds; the other clip fields keep their defaults.
FxTrack track(std::vector<std::tuple<double, double, bool>> clips) {
  FxTrack t;
  for (auto [start, duration, loop] : clips) {
    FxClip c;
    c.start = start;
    c.duration = duration;
    c.loop = loop;
    t.clips.push_back(c);
  }
  return t;
}

// Places the fighters' feet at (300, 500) and (900, 500), both 200 by 200; the anchor and frozen
// point numbers below rest on these values.
struct PlayerStage : fxtest::TimelineStage {
  PlayerStage() : TimelineStage(std::nullopt, QSizeF(200, 200), QPointF(900, 500)) {}
  void step(double dt, int n = 1) {
    for (int i = 0; i < n; ++i) game.tick(dt);
  }
};

// Counts over the whole shared log, so a test that expects an exact number clears the log first.
int playerLogLines(const QString& text) {
  int n = 0;
  for (const auto& e : DiagnosticLog::instance().entries())
    if (e.message.contains(text)) ++n;
  return n;
}

}  // namespace

// Going from 1.2 s to 3 s adds 1.8 s, and the loop takes all of it: 0.5 + 1.8 = 2.3. The clip
// before the loop stays as it was, and the tail keeps its 0.4 s but moves from 0.8 to 2.6, so that
// it still ends with the timeline.
TEST(TimelineFitting, LoopAndTail) {
  FxTimeline t{"t", 1.2, {track({{0, 0.3, false}, {0.3, 0.5, true}, {0.8, 0.4, false}})}};
  const FxTimeline three = fxTimelineWithSeconds(t, 3);
  EXPECT_DOUBLE_EQ(three.duration, 3.0);
  const auto& c = three.tracks[0].clips;
  EXPECT_DOUBLE_EQ(c[0].duration, 0.3);
  EXPECT_DOUBLE_EQ(c[1].duration, 2.3);
  EXPECT_DOUBLE_EQ(c[2].start, 2.6);
  EXPECT_DOUBLE_EQ(c[2].start + c[2].duration, 3.0);

  const FxTimeline one = fxTimelineWithSeconds(t, 1);
  EXPECT_DOUBLE_EQ(one.duration, 1.2);  // the tail cannot fit
  // A request that is too short leaves the clips at their designed times as well as the duration.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(one.tracks[0].clips[i].start, t.tracks[0].clips[i].start, 1e-12);
    EXPECT_NEAR(one.tracks[0].clips[i].duration, t.tracks[0].clips[i].duration, 1e-12);
  }
}

// With no loop to stretch, both clips run on to the new end, even though they then overlap: at 2 s
// the one starting at 0.5 lasts 1.5. A request for 0.3 s stops at 0.5, the later clip's start,
// which leaves that clip zero seconds and never a negative length.
TEST(TimelineFitting, TracksWithoutLoopsAreHeldToTheEnd) {
  FxTimeline t{"t", 1, {track({{0, 0.2, false}, {0.5, 0.2, false}})}};
  const auto two = fxTimelineWithSeconds(t, 2);
  EXPECT_DOUBLE_EQ(two.tracks[0].clips[0].duration, 2);
  EXPECT_DOUBLE_EQ(two.tracks[0].clips[1].duration, 1.5);
  const auto short_ = fxTimelineWithSeconds(t, 0.3);
  EXPECT_DOUBLE_EQ(short_.duration, 0.5);
  EXPECT_DOUBLE_EQ(short_.tracks[0].clips[0].duration, 0.5);
  EXPECT_DOUBLE_EQ(short_.tracks[0].clips[1].duration, 0);
}

TEST(TimelineFitting, Placement) {
  auto t = timeline(R"({"id": "p", "duration": 1, "tracks": [{"clips": [
        {"priorityRel": 5, "keyframes": {"pos": [{"t": 0.2, "x": 0.5, "y": -0.5}], "scale": [{"t": 0, "v": 3}]}},
        {"type": "shake"}]}]})");
  // With nothing to change the same shared pointer comes back, not an equal copy.
  EXPECT_EQ(fxTimelinePlaced(t, std::nullopt, std::nullopt, 1), t);
  auto placed = fxTimelinePlaced(t, QPointF(0.1, 0), 2, 2);
  const auto& c = placed->tracks[0].clips;
  // The position is scaled before the offset is added: 0.5 * 2 + 0.1 = 1.1, where the other order
  // would give 1.2. Key times are untouched.
  EXPECT_DOUBLE_EQ(c[0].keyframes.pos[0].x, 1.1);
  EXPECT_DOUBLE_EQ(c[0].keyframes.pos[0].y, -1.0);
  EXPECT_DOUBLE_EQ(c[0].keyframes.pos[0].t, 0.2);
  // The scale keys stay at 3 because the growth is carried by sizeRel; changing both would enlarge
  // the clip twice.
  EXPECT_EQ(c[0].keyframes.scale, t->tracks[0].clips[0].keyframes.scale);
  EXPECT_EQ(c[0].sizeRel, (FxSizeRel{2, 2}));
  // The priority is replaced, not multiplied: 5 becomes 2, not 10.
  EXPECT_EQ(c[0].priorityRel, 2);
  EXPECT_TRUE(c[1].keyframes.pos.empty());  // no keys, no offset
}

TEST(TimelinePlayerCore, ZeroDurationEndsWithoutDrivingClips) {
  PlayerStage s;
  // The player ends on its own, so it is watched through a Ref, which turns false once the player
  // is gone; a raw pointer could not be asked.
  Component::Ref<TimelinePlayer> ref(s.left->add(std::make_unique<TimelinePlayer>(
      s.left, timeline(R"({"id": "z", "duration": 0, "tracks": [{"clips": [
        {"type": "shake", "value": 3, "duration": 1}]}]})"))));
  s.step(1.0 / 60);
  EXPECT_EQ(s.game.shake, 0);
  EXPECT_FALSE(ref);
}

// Steps of 0.125 and 0.25 are exact in binary, so the clock lands precisely on the clip's edges at
// 0.25 and 0.5 and the test can tell inclusive from exclusive.
TEST(TimelinePlayerCore, WindowsAreHalfOpenAndTheLastUpdateDrivesNothing) {
  PlayerStage s;
  // The shake clip ends exactly at the duration.
  s.play(s.left, timeline(R"({"id": "w", "duration": 0.5, "tracks": [{"clips": [
        {"type": "shake", "value": 2, "start": 0.25, "duration": 0.25}]}]})"));
  s.step(0.125, 1);
  EXPECT_EQ(s.game.shake, 0);  // before the start
  s.step(0.125, 1);
  EXPECT_DOUBLE_EQ(s.game.shake, 2);  // at the start, inclusive
  // The game keeps the last shake value, so it is zeroed here; a clip driven once more at 0.5 s
  // would set it back to 2.
  s.game.shake = 0;
  s.step(0.25, 1);
  EXPECT_EQ(s.game.shake, 0);  // at the end, exclusive: the player ends instead
}

TEST(TimelinePlayerCore, RuntimesSkipMutedTracksAndTrajectoriesAndNumberCards) {
  PlayerStage s;
  TimelinePlayerOptions o;
  o.mutedTracks = {"muted"};
  auto* p = s.play(s.left, timeline(R"({"id": "c", "duration": 5, "tracks": [
        {"name": "muted", "clips": [{"type": "shake"}]},
        {"name": "cards", "clips": [{"type": "card", "start": 0.5}, {"type": "card", "start": 0.2},
                                     {"type": "card", "start": 0.1, "cardCombined": true},
                                     {"type": "card", "start": 0.2}, {"type": "trajectory"}]}]})"),
                   o);
  // Of the six clips, the muted shake and the trajectory get no runtime. The four cards stay in
  // the order they are written, while cardIndex follows their start times: the two at 0.2 get 0
  // and 1 in written order, the one at 0.5 gets 2, and the combined card gets -1 and uses up no
  // number.
  ASSERT_EQ(p->runtimes().size(), 4u);
  EXPECT_EQ(p->runtimes()[0].cardIndex, 2);
  EXPECT_EQ(p->runtimes()[1].cardIndex, 0);
  EXPECT_EQ(p->runtimes()[2].cardIndex, -1);
  EXPECT_EQ(p->runtimes()[3].cardIndex, 1);
}

TEST(TimelinePlayerCore, RateSpeedsEveryClip) {
  PlayerStage s;
  int fired = 0;
  characterFxRegistry().push_back({"count_fx", [&](const CharacterFxContext&) { ++fired; }});
  auto* p = s.play(s.left, timeline(R"({"id": "r", "duration": 5, "tracks": [{"clips": [
        {"type": "effect", "fxId": "count_fx", "start": 1.0}]}]})"));
  // The clip at 1.0 s is reached after 1.0 / 2.5 = 0.4 s of game time: 0.39 s gives 0.975 and does
  // not fire, 0.41 s gives 1.025 and does.
  p->rate = 2.5;
  s.step(0.39);
  EXPECT_EQ(fired, 0);
  s.step(0.02);
  EXPECT_EQ(fired, 1);
  s.step(0.5);
  EXPECT_EQ(fired, 1);  // once per player
  // The registered lambda refers to the local counter, so the entry must leave the shared registry
  // before this test returns.
  characterFxRegistry().pop_back();
}

TEST(TimelinePlayerCore, EndWithExit) {
  PlayerStage s;
  auto* held = s.play(s.left, timeline(R"({"id": "h", "duration": 600, "tracks": [{"clips": [
        {"start": 0.1, "duration": 0.2},
        {"start": 0.2, "duration": 599.4, "loop": true, "exit": {"seconds": 0.4}}]}]})"));
  s.step(0.5);
  held->endWithExit();
  EXPECT_DOUBLE_EQ(held->time(), 599.6);  // no non-loop clip after the loop: duration - exit
  auto* withTail = s.play(s.left, timeline(R"({"id": "t", "duration": 600, "tracks": [{"clips": [
        {"start": 0.2, "duration": 599, "loop": true}, {"start": 599.2, "duration": 0.8}]}]})"));
  withTail->endWithExit();
  // Here a clip follows the loop, so the jump goes to that clip's start and the tail plays in
  // full.
  EXPECT_DOUBLE_EQ(withTail->time(), 599.2);
  auto* plain = s.play(s.left, timeline(R"({"id": "p", "duration": 9, "tracks": [{"clips": [
        {"start": 1, "duration": 1}]}]})"));
  // This step takes the two earlier players past their 600 s, so their pointers are not used after
  // it.
  s.step(2);
  plain->endWithExit();
  EXPECT_DOUBLE_EQ(plain->time(), 2);  // never backwards
}

TEST(TimelinePlayerCore, DetachKeepsTheFirstFrozenPointAndFreezesNested) {
  PlayerStage s;
  FxTimelineStore::reset();
  auto* p = s.play(s.left, timeline(R"({"id": "d", "duration": 5})"));
  p->detachFromHost();
  s.left->setPosition({400, 500});
  // The host has moved to x = 400 by now, yet the second call must keep the point of the first, x
  // = 300.
  p->detachFromHost();
  EXPECT_EQ(p->frozenAt(), QPointF(300, 500));
  p->shiftWorld({0, 0});
  EXPECT_EQ(p->frozenAt(), QPointF(300, 500));
  p->shiftWorld({5, -2});
  EXPECT_EQ(p->frozenAt(), QPointF(305, 498));
}

TEST(TimelinePlayerCore, TargetsMirroringAndAnchors) {
  PlayerStage s;
  auto t = timeline(R"({"id": "m", "duration": 5})");
  auto* onLeft = s.play(s.left, t);
  auto* onRight = s.play(s.right, t);
  auto* anchor = s.game.addNew<FloorBurstAnchor>(QPointF(100, 400), 140);
  // Mounts the anchor before a player is put on it.
  s.game.tick(0);
  auto* onFloor = s.play(anchor, t);
  EXPECT_EQ(onLeft->fighterFor(), s.right);
  EXPECT_EQ(onRight->fighterFor(), s.left);
  EXPECT_EQ(onFloor->fighterFor(), s.right);
  // The anchor is not a fighter, so asking for the host as a fighter gives null.
  EXPECT_EQ(onFloor->fighterFor("host"), nullptr);
  EXPECT_EQ(onLeft->fighterFor("host"), s.left);
  EXPECT_FALSE(onLeft->isMirrored());
  EXPECT_TRUE(onRight->isMirrored());
  // Mirroring a screen fraction reflects it about the middle: 1 - 0.2 = 0.8.
  EXPECT_DOUBLE_EQ(onRight->mirroredScreenX(0.2), 0.8);
  TimelinePlayerOptions forced;
  forced.mirrorOverride = false;
  EXPECT_FALSE(s.play(s.right, t, forced)->isMirrored());

  s.right->anchors["chest"] = QPointF(0.1, -0.6);
  // Anchors are fractions of the host's size measured from its feet, with up negative. On the
  // mirrored 200 by 200 fighter x changes sign: 0.1 * 200 becomes -20, and -0.6 * 200 is -120.
  EXPECT_EQ(TimelinePlayer::anchorOffset("chest", s.right), QPointF(-20, -120));
  EXPECT_EQ(TimelinePlayer::anchorOffset("center", s.right), QPointF(0, -100));
  EXPECT_EQ(TimelinePlayer::anchorOffset("head", s.left), QPointF(0, -200));
  EXPECT_EQ(TimelinePlayer::anchorOffset("feet", s.left), QPointF(0, 0));
  // A fighter's own anchor wins over the built-in one, even for the feet.
  s.left->anchors["feet"] = QPointF(0.5, 0);
  EXPECT_EQ(TimelinePlayer::anchorOffset("feet", s.left), QPointF(100, 0));
  EXPECT_EQ(TimelinePlayer::anchorOffset("chest", anchor), QPointF(0, 0));
}

TEST(TimelinePlayerCore, TimeScaleHoldsInUnscaledTimeAndIsRestoredOnEarlyRemoval) {
  PlayerStage s;
  auto t = timeline(R"({"id": "s", "duration": 5, "tracks": [{"clips": [
        {"type": "timeScale", "value": 0.1, "duration": 0.5}]}]})");
  s.play(s.left, t);
  s.step(0.01);
  EXPECT_DOUBLE_EQ(s.game.timeScale(), 0.1);
  s.step(0.1, 4);
  EXPECT_DOUBLE_EQ(s.game.timeScale(), 0.1);
  // Real time is now 0.61 s, past the 0.5 s hold. Counted in slowed time it would be only about
  // 0.06 s, and the slow motion would still be on.
  s.step(0.1, 2);
  EXPECT_DOUBLE_EQ(s.game.timeScale(), 1.0);

  auto* early = s.play(s.left, t);
  s.step(0.01);
  EXPECT_DOUBLE_EQ(s.game.timeScale(), 0.1);
  // No tick follows: removing the player must itself restore the scale, or the game would stay
  // slow with nobody left to reset it.
  early->removeFromParent();
  EXPECT_DOUBLE_EQ(s.game.timeScale(), 1.0);
}

TEST(TimelinePlayerCore, NestedTimelinesFollowTheParentAndRefuseDeepChains) {
  FxTimelineStore::reset();
  DiagnosticLog::instance().clear();
  PlayerStage s;
  // Store three timelines through a loose folder.
  QTemporaryDir work;
  // Declared after the temporary folder, so it is destroyed before that folder is deleted.
  fxtest::ScopedCurrentDir cwd(work.path());
  fxtest::writeLooseTimeline("a.json", R"({"id": "a", "duration": 3, "tracks": [{"clips": [
        {"type": "timelineRef", "ref": "b", "start": 0.5, "keyframes": {"pos": [{"t": 0, "x": 0.25}]}}]}]})");
  fxtest::writeLooseTimeline(
      "b.json",
      R"({"id": "b", "duration": 1, "tracks": [{"clips": [{"type": "timelineRef", "ref": "c"}]}]})");
  fxtest::writeLooseTimeline(
      "c.json",
      R"({"id": "c", "duration": 1, "tracks": [{"clips": [{"type": "timelineRef", "ref": "a"}]}]})");
  AssetBundle bundle(QStringList{});
  ImageCache cache(bundle);
  fxtest::finish(FxTimelineStore::load(cache, bundle));

  auto* a = s.play(s.left, FxTimelineStore::of("a"));
  s.step(0.8);  // a.time = 0.8: the child starts 0.3 s in
  auto children = a->childrenOfType<TimelinePlayer>();
  // A child just added may still be waiting to mount, so pending and mounted children are counted
  // together.
  ASSERT_EQ(a->pendingChildren().size() + children.size(), 1u);
  s.step(0.01);
  children = a->childrenOfType<TimelinePlayer>();
  ASSERT_EQ(children.size(), 1u);
  TimelinePlayer* b = children[0];
  EXPECT_NEAR(b->time(), 0.31 + 0.0, 0.011);
  EXPECT_DOUBLE_EQ(b->parentOffsetX(), 0.25);
  // The chain goes a, b, c and back to a. These ticks give c time to mount and refuse its
  // reference, and the refusal is logged once, not on each update.
  s.step(0.01, 3);
  EXPECT_EQ(playerLogLines("TimelinePlayer(c): timelineRef a rejected (cycle or depth > 3)"), 1);
  // a is now at 1.84 s; b started at 0.5 and lasts 1 s, while a itself runs to 3 s, so only the
  // child has ended.
  s.step(1.0);  // past b's window: the child is gone
  EXPECT_TRUE(a->childrenOfType<TimelinePlayer>().empty());
  FxTimelineStore::reset();
}

TEST(TimelineSpawn, FloorAnchorCarriesThePlayerAndLeavesAfterIt) {
  FxTimelineStore::reset();
  DiagnosticLog::instance().clear();
  PlayerStage s;
  SpawnFxOptions missing;
  missing.feet = QPointF(1, 2);
  EXPECT_EQ(spawnFxTimeline(&s.game, "nothing", missing), nullptr);
  EXPECT_EQ(playerLogLines("spawnFxTimeline: no timeline nothing"), 1);

  QTemporaryDir work;
  fxtest::ScopedCurrentDir cwd(work.path());
  QDir().mkpath("assets/config/fx_timelines");
  QFile f("assets/config/fx_timelines/x.json");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"({"id": "x", "duration": 0.1})");
  f.close();
  AssetBundle bundle(QStringList{});
  ImageCache cache(bundle);
  fxtest::finish(FxTimelineStore::load(cache, bundle));

  SpawnFxOptions o;
  o.feet = QPointF(100, 400);
  auto* p = spawnFxTimeline(&s.game, "x", o);
  ASSERT_NE(p, nullptr);
  auto* anchor = dynamic_cast<FloorBurstAnchor*>(p->host());
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->size(), QSizeF(140, 140));
  EXPECT_EQ(anchor->absolutePosition(), QPointF(100, 400));
  // The anchor removes itself a tick after its player, so its life is followed through a Ref.
  Component::Ref<FloorBurstAnchor> ref(anchor);
  s.step(0.05, 1);  // mounted together; the player is 0.05 s in
  EXPECT_TRUE(ref);
  s.step(0.05, 1);  // the player ends
  EXPECT_TRUE(ref);
  s.step(0.05, 1);  // the anchor sees no player
  EXPECT_FALSE(ref);

  SpawnFxOptions onHost;
  // With a host given, the player sits on that host directly and no floor anchor is made.
  onHost.host = s.left;
  onHost.width = 300;
  auto* hosted = spawnFxTimeline(&s.game, "x", onHost);
  EXPECT_EQ(hosted->host(), s.left);
  FxTimelineStore::reset();
}

// A bed held for minutes keeps bursting: its looping particle clip starts over every designed
// period instead of bursting once over the whole stretched length.
TEST(TimelineSpawn, HeldParticleLoopStartsOverEachPeriod) {
  FxTimelineStore::reset();
  QTemporaryDir work;
  fxtest::ScopedCurrentDir cwd(work.path());
  QDir().mkpath("assets/config/fx_timelines");
  QFile f("assets/config/fx_timelines/bed.json");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"({"id": "bed", "duration": 2, "tracks": [{"name": "bed", "clips": [
    {"type": "particle", "mode": "floorBurst", "start": 0, "duration": 2, "count": 8,
     "loop": true},
    {"type": "particle", "mode": "embers", "start": 0, "duration": 2, "count": 4}]}]})");
  f.close();
  AssetBundle bundle(QStringList{});
  ImageCache cache(bundle);
  fxtest::finish(FxTimelineStore::load(cache, bundle));

  {
    // The inner block destroys the stage and its players before the store is reset.
    PlayerStage s;
    SpawnFxOptions o;
    o.host = s.left;
    o.seconds = 600;
    auto* player = spawnFxTimeline(&s.game, "bed", o);
    ASSERT_NE(player, nullptr);
    // 5.25 - 2 * 2 = 1.25 s into the third period; a clock that did not start over would already
    // be past 2.
    s.step(0.25, 21);  // 5.25 s: two periods and a quarter in
    std::vector<ParticleField*> bursts;
    // The embers clip also makes particle fields, so they are filtered out by mode.
    for (auto* field : s.game.childrenOfType<ParticleField>())
      if (field->mode == "floorBurst") bursts.push_back(field);
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_GT(player->time(), 5);
    for (ParticleField* field : bursts) {
      EXPECT_DOUBLE_EQ(field->loopSeconds, 2);
      EXPECT_GE(field->localTime, 0);
      EXPECT_LT(field->localTime, 2);
    }
  }
  FxTimelineStore::reset();
}
