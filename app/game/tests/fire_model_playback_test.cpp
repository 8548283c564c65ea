// The fire clip models as a battle reaches them through the shipped effect timelines: the sparks
// of a fire hit's explosion and the flame beam of a cut-in strike's fire part.

#include <gtest/gtest.h>

#include <functional>

#include "components/fighter_component.h"
#include "fx/character/cutin_sequence.h"
#include "fx/fire/fire_clip_models.h"
#include "fx/fire/procedural_flame_beam.h"
#include "fx/particle_flight.h"
#include "fx/timeline/timeline_player.h"
#include "scene_test_support.h"
#include "strike_scene.h"

namespace grivvet::game {
namespace {
using namespace testing;

// The spark swarm a fire model made for the explosion played on `host`, or null.
fx::FireSparkSwarmComponent* explosionSwarmOn(const Component& root, const Component* host) {
  fx::FireSparkSwarmComponent* found = nullptr;
  eachComponent(root, [&](Component& c) {
    auto* player = dynamic_cast<fx::TimelinePlayer*>(&c);
    if (found || !player || player->timeline().id != "fire_explosion_timeline" ||
        player->host() != host)
      return;
    for (const auto& runtime : player->runtimes())
      if (auto* state = dynamic_cast<fx::FireModelState*>(runtime.modelSlot.state.get());
          state && state->spawned)
        found = dynamic_cast<fx::FireSparkSwarmComponent*>(state->model.get());
  });
  return found;
}

QCoro::Task<> keepAnswer(QCoro::Task<bool> sequence, std::optional<bool>& answer) {
  answer = co_await std::move(sequence);
}

// Every fire hit (the fist, the fireball's blast) plays the explosion timeline on its target,
// whose sparks the fire models throw as a swarm at the target's middle, three layers over it.
TEST(FireModelPlayback, AFireHitsExplosionThrowsItsSparksAsASwarmOnTheTarget) {
  for (const char* id : {"bear_firepaw", "fireball"}) {
    SCOPED_TRACE(id);
    StrikeScene s(id, 12);
    fx::FireSparkSwarmComponent* swarm = nullptr;
    ASSERT_GE(s.until([&] { return (swarm = explosionSwarmOn(s.g(), s.target())) != nullptr; }), 0);
    EXPECT_EQ(swarm->priority(), s.target()->priority() + 3);
    EXPECT_NEAR(swarm->position().value().x(), s.target()->x(), 1);
    EXPECT_NEAR(swarm->position().value().y(), s.target()->y() - s.target()->height() * 0.5, 1);
  }
}

// The fire part of a cut-in strike breathes a flame beam from the caster's mouth towards the
// target for its clip, and the beam is gone when the strike ends.
TEST(FireModelPlayback, ACutInStrikesFirePartBreathesAFlameBeamForItsClip) {
  SceneRig rig(fighterOf(Species::badger, "left"), fighterOf(Species::otter, "right"),
               onePunchBattle(), 7, /*skipIntro=*/false);
  BattleGame& g = *rig.game;
  FighterComponent* caster = g.p1View();
  FighterComponent* target = g.p2View();
  std::optional<bool> answer;
  QCoro::Task<> task = keepAnswer(fx::playCutInSequence(
                                      caster, fx::cutInRigCombination(Species::badger), target, g,
                                      /*hit=*/true, [] {}, QStringLiteral("badger"), 120),
                                  answer);
  double t = 0, firstSeen = -1, lastSeen = -1;
  double originX = 0, dir = 0, thickest = 0;
  while (!answer && t < 12) {
    rig.frame();
    t += 1.0 / 60;
    const auto beams = allOf<ProceduralFlameBeam>(g);
    ASSERT_LE(beams.size(), 1u);
    if (beams.empty()) continue;
    if (firstSeen < 0) firstSeen = t;
    lastSeen = t;
    originX = beams.front()->originX;
    dir = beams.front()->dir;
    thickest = std::max(thickest, beams.front()->thickness);
  }
  ASSERT_TRUE(answer);
  EXPECT_TRUE(*answer);
  ASSERT_GE(firstSeen, 0) << "no flame beam in the strike";
  // The clip lasts 0.6 s of the part's track.
  EXPECT_NEAR(lastSeen - firstSeen, 0.6, 0.1);
  EXPECT_EQ(dir, 1);
  EXPECT_NEAR(originX, caster->x() + caster->width() * 0.42, 1);
  EXPECT_NEAR(thickest, caster->height() * 0.5, caster->height() * 0.05);
  EXPECT_TRUE(allOf<ProceduralFlameBeam>(g).empty());
}

}  // namespace
}  // namespace grivvet::game
