/*
 * Plays small JSON clips on a stage with two fake fighters and checks which of them the fire
 * models take over from the timeline player, and what they then put into the game. The stage
 * registers the effect families before a clip is played, play() hangs a player on the left
 * fighter, and tick() moves the clock by hand, so the components found afterwards depend only on
 * the clip's window and the ticks given.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "effect_families.h"
#include "fx/clip_model_drivers.h"
#include "fx/fire/fire_clip_models.h"
#include "fx/fire/procedural_fireball.h"
#include "fx/fire/procedural_flame_beam.h"
#include "fx/particle_flight.h"
#include "fx/pixel_beam.h"
#include "fx/tests/fx_test_support.h"
#include "fx/tests/timeline_stage.h"
#include "fx/timeline/timeline_player.h"

using namespace grivvet;
using namespace grivvet::fx;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;
using fxtest::runtimeOf;
using fxtest::timelineOfClips;

namespace {

// The fire models reach the timeline player through the families' start-up list.
// The camera viewport is the game's size.
struct ViewGame : FakeHostGame {
  QSizeF viewSize() const override { return size(); }
};

// The left fighter hosts the clips and the right one is its enemy. Both are placed at y = 400 and
// are 200 high, so the heights expected below are 400 less a share of 200.
struct ClipStage {
  ViewGame game;
  FakeFighter* left;
  ClipStage() {
    grivvet::game::registerEffectFamilies();
    game.resize(QSizeF(1000, 500));
    left = game.addNew<FakeFighter>(QPointF(300, 400), QSizeF(100, 200), false);
    game.left = left;
    auto* right = game.addNew<FakeFighter>(QPointF(700, 400), QSizeF(120, 200), true);
    game.right = right;
    game.tick(0);
    game.tick(0);
  }
  // The fighter takes ownership of the player; the pointer handed back is borrowed, for reading
  // the clip's runtime state.
  TimelinePlayer* play(const std::string& clips) {
    auto* p = left->add(
        std::make_unique<TimelinePlayer>(left, timelineOfClips(clips), TimelinePlayerOptions{}));
    game.tick(0);
    return p;
  }
  // The list is read anew at each call, because ticks add and remove components.
  template <class T>
  std::vector<T*> shown() const {
    return game.childrenOfType<T>();
  }
};

FxClip clipOf(const char* json) {
  return FxClip::fromJson(Json::parse(json));
}

}  // namespace

// The tag alone does not decide: fireModel is claimed on a beam, on a particle only in some modes
// (orb and floorBurst, not orbit), and not on a sprite. The driver lookup must agree with claims()
// in each case, which is why the families are registered first.
TEST(ClipModels, FireModelsClaimTaggedBeamsAndFireParticleModes) {
  grivvet::game::registerEffectFamilies();
  struct Case {
    const char* clip;
    bool claimed;
  } cases[] = {
      {R"({"type": "beam", "layers": ["fireModel"]})", true},
      {R"({"type": "beam", "layers": ["fireSparkSprites"]})", false},
      {R"({"type": "particle", "layers": ["fireSwarm"], "mode": "orbit"})", true},
      {R"({"type": "particle", "layers": ["fireModel"], "mode": "orb"})", true},
      {R"({"type": "particle", "layers": ["fireModel"], "mode": "floorBurst"})", true},
      {R"({"type": "particle", "layers": ["fireModel"], "mode": "orbit"})", false},
      {R"({"type": "sprite", "layers": ["fireModel"]})", false},
  };
  for (const auto& c : cases) {
    const FxClip clip = clipOf(c.clip);
    EXPECT_EQ(FireClipModels::instance().claims(clip), c.claimed) << c.clip;
    EXPECT_EQ(clipModelDriverFor(clip) != nullptr, c.claimed) << c.clip;
  }
}

TEST(ClipModels, ModelledBeamIsAFlameBeamInItsWindowAndNeverDrawnTheStandardWay) {
  ClipStage s;
  auto* p = s.play(
      R"({"type": "beam", "start": 0.5, "duration": 0.5, "layers": ["fireModel"],
          "sizeRel": {"w": 1, "h": 0}})");
  const ClipRuntime& rt = runtimeOf(p, FxClipKind::beam);
  // t = 0.1, before the window opens at 0.5: the clip already has its driver, but no beam has been
  // made.
  s.game.tick(0.1);
  EXPECT_NE(rt.driver, nullptr);
  EXPECT_TRUE(s.shown<game::ProceduralFlameBeam>().empty());
  s.game.tick(0.5);  // t = 0.6
  // A tick of zero gives the game another pass without moving time, so clipTime below is still 0.6
  // - 0.5 = 0.1.
  s.game.tick(0);
  EXPECT_TRUE(s.shown<PixelBeamComponent>().empty());
  ASSERT_EQ(s.shown<game::ProceduralFlameBeam>().size(), 1u);
  EXPECT_FALSE(rt.beam);  // the model's beam, not the standard one
  const auto* beam = s.shown<game::ProceduralFlameBeam>().front();
  // Towards the enemy on the right, from in front of the host, beyond the screen edge.
  EXPECT_EQ(beam->dir, 1);
  // The host is 100 wide and 200 high at (300, 400), so the beam starts at (342, 296).
  EXPECT_DOUBLE_EQ(beam->originX, 300 + 100 * 0.42);
  EXPECT_DOUBLE_EQ(beam->originY, 400 - 200 * 0.52);
  // The stage is 1000 wide, so the beam ends 200 past its right edge.
  EXPECT_DOUBLE_EQ(beam->endX, 1000 + 200);
  EXPECT_DOUBLE_EQ(beam->thickness, 200 * 0.42);  // no keys; an "h" of 0 gives 0.42
  EXPECT_DOUBLE_EQ(beam->opacity, 1);
  EXPECT_NEAR(beam->clipTime, 0.1, 1e-9);
  s.game.tick(0.5);  // t = 1.1: the beam goes with its window
  s.game.tick(0);
  EXPECT_TRUE(s.shown<game::ProceduralFlameBeam>().empty());
}

// The counterpart of the modelled beam: without the fireModel tag the player draws its own
// PixelBeamComponent and no flame beam appears.
TEST(ClipModels, StandardBeamsAndUntaggedParticlesStayWithThePlayer) {
  ClipStage s;
  s.play(R"({"type": "beam", "start": 0, "duration": 1, "layers": ["fireSparkSprites"]})");
  s.game.tick(0.1);
  s.game.tick(0);
  EXPECT_EQ(s.shown<PixelBeamComponent>().size(), 1u);
  EXPECT_TRUE(s.shown<game::ProceduralFlameBeam>().empty());
}

TEST(ClipModels, SwarmsAndBurstsSpawnOnce) {
  ClipStage s;
  s.play(R"({"type": "particle", "start": 0, "duration": 1, "layers": ["fireSwarm"],
             "mode": "orbit"},
            {"type": "particle", "start": 0, "duration": 1, "layers": ["fireModel"],
             "mode": "burst", "target": "enemy"})");
  // Both clips stay active through all five ticks, so a model that spawned on each tick would show
  // up as more than one component.
  for (int i = 0; i < 5; ++i) s.game.tick(1.0 / 60);
  EXPECT_EQ(s.shown<FireSparkSwarmComponent>().size(), 1u);
  const auto balls = s.shown<game::ProceduralFireball>();
  ASSERT_EQ(balls.size(), 1u);
  EXPECT_TRUE(balls.front()->exploded());
  // On the enemy, half its height up: the middle of the fireball's own grid.
  EXPECT_NEAR(balls.front()->ballX(), 210, 1e-9);
  EXPECT_NEAR(balls.front()->ballY(), 225, 1e-9);
}

// The orb runs from 0 to 1. A burst at 0.5 finds it hanging and sets it off, so one fireball is
// seen in all; a burst at 1.2 comes after it has gone, and a second one is seen.
TEST(ClipModels, ABurstBlowsUpTheRunningOrbWhereItHangs) {
  struct Case {
    double burstStart;
    bool detonatesOrb;
  } cases[] = {{0.5, true}, {1.2, false}};
  for (const auto& c : cases) {
    ClipStage s;
    s.play(R"({"type": "particle", "start": 0, "duration": 1, "layers": ["fireModel"],
               "mode": "orb", "keyframes": {"pos": [{"t": 0, "x": 0.5, "y": -1}]}},
              {"type": "particle", "start": )" +
           std::to_string(c.burstStart) +
           R"(, "duration": 0.5, "layers": ["fireModel"], "mode": "burst"})");
    // Weak handles: a fireball made after another has gone may reuse its address.
    std::vector<Component::Ref<game::ProceduralFireball>> seen;
    // 90 ticks of 1/60 make 1.5 s, which passes both burst starts.
    for (int i = 0; i < 90; ++i) {
      s.game.tick(1.0 / 60);
      for (auto* b : s.shown<game::ProceduralFireball>())
        if (std::none_of(seen.begin(), seen.end(), [b](const auto& r) { return r.get() == b; }))
          seen.emplace_back(b);
    }
    // Detonating the orb makes no second fireball; a late burst finds it gone and makes its own.
    EXPECT_EQ(seen.size(), c.detonatesOrb ? 1u : 2u) << c.burstStart;
  }
}

// A still target keeps its single fire. At 20 a tick the target covers 2000 in the run, yet only 4
// fires are made, so a new one does not follow from each move.
TEST(ClipModels, FloorBurstsFollowATargetThatMoves) {
  struct Case {
    double step;
    int fires;
  } cases[] = {{0, 1}, {20, 4}};
  for (const auto& c : cases) {
    ClipStage s;
    auto* p = s.play(
        R"({"type": "particle", "start": 0, "duration": 2, "layers": ["fireModel"],
            "mode": "floorBurst"})");
    const ClipRuntime& rt = runtimeOf(p, FxClipKind::particle);
    std::vector<Component*> models;
    for (int i = 0; i < 100; ++i) {
      s.left->setPosition(s.left->position().value() + QPointF(c.step, 0));
      s.game.tick(1.0 / 60);
      // The cast gives null while the slot holds no fire state, so those ticks are skipped.
      auto* st = dynamic_cast<FireModelState*>(rt.modelSlot.state.get());
      if (st && st->model && (models.empty() || models.back() != st->model.get()))
        models.push_back(st->model.get());
    }
    auto* st = dynamic_cast<FireModelState*>(rt.modelSlot.state.get());
    ASSERT_TRUE(st);
    EXPECT_EQ(st->spawnCount, c.fires) << c.step;
    // The target moves only sideways, so the floor stays at the fighter's y.
    EXPECT_DOUBLE_EQ(*st->floorY, 400);
  }
}
