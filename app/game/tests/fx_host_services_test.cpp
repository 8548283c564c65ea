// Effects reach the scene and its fighters only through FxHost and FxFighter. A service whose
// signature drifts from the interface would silently fall back to the interface's quiet default,
// so each is called here through the interface and must reach the scene.

#include <gtest/gtest.h>

#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "fx/ability_palette.h"
#include "fx/fx_host.h"
#include "scene_test_support.h"

using namespace grivvet;
using namespace grivvet::game;
using namespace grivvet::game::testing;

namespace {

const BattleLog* firstHitBy(const BattleResult& result, const std::string& fighterId) {
  for (const auto& log : result.logs)
    if (log.fighterId == fighterId && log.damageDealt > 0 && !log.isDodge) return &log;
  return nullptr;
}

}  // namespace

TEST(FxHostServices, SceneServicesAnswerThroughTheInterface) {
  DecidedBattle b;
  SceneRig rig(b.left, b.right, b.result);
  fx::FxHost* host = rig.game.get();
  PositionComponent* left = host->p1();
  PositionComponent* right = host->p2();
  ASSERT_TRUE(left && right);

  EXPECT_TRUE(host->result().has_value());
  EXPECT_EQ(host->viewSize(), QSizeF(1280, 720));
  EXPECT_EQ(host->getHomePosition(left), rig.game->getHomePosition(rig.game->p1View()));
  EXPECT_NE(host->getHomePosition(left), host->getHomePosition(right));
  ASSERT_TRUE(host->fighterFeetY().has_value());
  EXPECT_DOUBLE_EQ(*host->fighterFeetY(), rig.game->p1View()->y());
  EXPECT_TRUE(host->deployedEntityList().empty());
  EXPECT_NE(host->textStackOf(left), nullptr);
  EXPECT_EQ(host->textStackOf(left), &rig.game->textStackFor(rig.game->p1View()));

  // The entry lands on the right fighter's hit points, once, through the interface.
  const BattleLog* hit = firstHitBy(*host->result(), b.left->id);
  ASSERT_NE(hit, nullptr);
  const long long before = rig.game->p2HpNotifier.value();
  host->applyTurnResultState(*hit, left, right);
  EXPECT_LT(rig.game->p2HpNotifier.value(), before);

  // A game delay runs in the scene's game time.
  Completion done = host->gameDelay(0.5);
  rig.seconds(0.4);
  EXPECT_FALSE(done.isDone());
  rig.seconds(0.2);
  EXPECT_TRUE(done.isDone());
}

TEST(FxHostServices, FighterServicesAnswerThroughTheInterface) {
  DecidedBattle b;
  SceneRig rig(b.left, b.right, b.result);
  FighterComponent* view = rig.game->p1View();
  fx::FxFighter* f = view;

  EXPECT_EQ(f->fighterRecord(), b.left.get());
  EXPECT_EQ(f->floorPoint(), view->floorPoint());
  EXPECT_EQ(f->bodySpriteComponent(), view->bodySprite());
  EXPECT_NE(f->shadowComponent(), nullptr);

  // Reference-counted beds: two claims, one bed, gone after both releases.
  PositionComponent* bed = f->claimBurnFlames(fx::abilityPalette("fire").get());
  ASSERT_NE(bed, nullptr);
  EXPECT_EQ(f->claimBurnFlames(), bed);
  EXPECT_EQ(view->burnFlameClaims(), 2);
  f->releaseBurnFlames();
  f->releaseBurnFlames();
  EXPECT_EQ(view->burnFlameClaims(), 0);

  f->holdEdgeGlow(*fx::abilityPalette("aether"), 0.5);
  rig.frame();
  ASSERT_NE(view->heldGlow(), nullptr);

  f->playBlockAnimation(0.5);
  rig.frame();
  EXPECT_EQ(view->currentPose(), FighterState::block);
  f->stopBlockAnimation();
  rig.frame();
  EXPECT_EQ(view->currentPose(), FighterState::idle);
}
