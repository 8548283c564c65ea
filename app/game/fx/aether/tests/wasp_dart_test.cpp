// A wasp's shot wears the deployed wasp's own animation, mirrored for the right-hand side.
#include <gtest/gtest.h>

#include "components/deployed_entity_component.h"
#include "components/fighter_component.h"
#include "engine/sprite_component.h"
#include "fx/aether/aether_wasp_dart.h"
#include "tests/scene_test_support.h"

namespace grivvet::game {
namespace {
using namespace testing;

// Deploys one wasp for each side in a real battle scene and compares the dart with what that wasp
// draws, so the test does not depend on particular art or frame counts.
TEST(AetherWaspDart, CopiesTheWaspAnimationAndSideOfItsEntity) {
  auto left = fighterOf(Species::raccoon, "left");
  auto right = fighterOf(Species::fox, "right");
  const BattleResult r = onePunchBattle();
  SceneRig rig(left, right, r, 7, /*skipIntro=*/false);
  BattleGame& g = *rig.game;
  const ActionPtr bit = BattleAction::getById("missile_bit");
  ASSERT_TRUE(bit);
  BattleLog log;
  log.actionName = bit->name;
  log.actionType = ActionType::deploy;
  for (bool byLeft : {true, false}) {
    SCOPED_TRACE(byLeft);
    log.fighterId = byLeft ? "left" : "right";
    // The owner's view goes first and the opponent's second, so both swap together with the
    // fighter id in the log.
    g.spawnDeployedEntity(log, byLeft ? g.p1View() : g.p2View(), byLeft ? g.p2View() : g.p1View(),
                          bit, {});
    // The newest entity is last in the list, also in the second round when the first wasp may
    // still be there.
    DeployedEntityComponent* wasp = g.deployedEntities.back();
    rig.seconds(2.0);
    auto* drawn = dynamic_cast<SpriteAnimationComponent*>(wasp->visual());
    ASSERT_TRUE(drawn) << "the wasp entity draws an animation";
    auto dart = spawnAetherWaspDart(*wasp, {300, 200});
    // The dart is read straight from the returned pointer; it does not have to be in the scene for
    // this.
    auto* shot = dynamic_cast<SpriteAnimationComponent*>(dart.get());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->size(), drawn->size());
    EXPECT_EQ(shot->animation().frames().size(), drawn->animation().frames().size());
    EXPECT_EQ(shot->position().value(), QPointF(300, 200));
    EXPECT_EQ(shot->priority(), 100);
    EXPECT_TRUE(shot->paint().nearest);
    EXPECT_EQ(shot->scale().x(), byLeft ? 1 : -1);
  }
}

TEST(AetherWaspDart, AnEntityWithoutAnAnimationShootsAnInvisibleMarker) {
  // Built on its own, outside a scene, so it has no animation to copy.
  DeployedEntityComponent plain(BattleAction::getById("missile_bit"), /*ownerIsLeft=*/false,
                                DeployedMovementType::flying, 2);
  auto dart = spawnAetherWaspDart(plain, {10, 20});
  EXPECT_FALSE(dynamic_cast<SpriteAnimationComponent*>(dart.get()));
  // The marker keeps the side's mirroring and the priority, so a caller can treat it like a drawn
  // dart.
  EXPECT_EQ(dart->scale().x(), -1);
  EXPECT_EQ(dart->priority(), 100);
}

}  // namespace
}  // namespace grivvet::game
