// Nature hits on a target: the wrap's length and ride by tier, the explosion, the trap spring, the
// vine shot and the delayed bind's numbers. The vine art comes from the generated asset bundle.
#include <gtest/gtest.h>

#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/tests/fx_test_support.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet::game {
namespace {

using fxtest::FakeFighter;

// Builds an ability with one stun effect per entry in stuns, each lasting that many turns, and a
// delayed trigger only when delayed has a value. An empty list gives an ability that does not
// stun.
ActionPtr ability(ItemRarity rarity, std::vector<std::int64_t> stuns, bool core = false,
                  std::optional<std::int64_t> delayed = std::nullopt) {
  auto a = std::make_shared<BattleAction>();
  a->id = "test_vines";
  a->rarity = rarity;
  a->isCore = core;
  for (auto turns : stuns) {
    StunEffect::Params p;
    p.duration = turns;
    a->targetEffects.push_back(std::make_shared<StunEffect>(p));
  }
  if (delayed) {
    DelayedTriggerEffect::Params p;
    p.duration = *delayed;
    a->targetEffects.push_back(std::make_shared<DelayedTriggerEffect>(p));
  }
  return a;
}

TEST(NatureAttackNumbers, StunSecondsAndDelayedBindCeiling) {
  // The 3-turn stun alone at 2.5 s a turn; adding both stuns together would give 10.
  EXPECT_EQ(fx::natureStunSeconds(*ability(ItemRarity::rare, {1, 3})), 7.5);
  EXPECT_EQ(fx::natureStunSeconds(*ability(ItemRarity::rare, {})), 0);
  EXPECT_EQ(natureDelayedBindCeiling(*ability(ItemRarity::rare, {}, false, 2)), 15);
  // Without a delayed trigger the ceiling is still 5 s, not 0.
  EXPECT_EQ(natureDelayedBindCeiling(*ability(ItemRarity::rare, {})), 5);
}

class NatureHitArt : public ::testing::Test {
 protected:
  void SetUp() override {
    resetVineLashArt();
    // A failed load ends the test here, since a fatal failure in SetUp keeps the test body from
    // running.
    ASSERT_TRUE(loadVineLashArtFromBundle());
    target = game.add(std::make_unique<FakeFighter>(QPointF(300, 500), QSizeF(256, 256)));
    attacker = game.add(std::make_unique<FakeFighter>(QPointF(900, 500), QSizeF(256, 256), true));
    game.tick(0);
  }
  void TearDown() override { resetVineLashArt(); }
  // Finds effects of one type among the scene's direct children, including those spawned since the
  // last tick. The pointers are not owned and hold only until their component is removed.
  template <class T>
  std::vector<T*> all() const {
    std::vector<T*> out;
    for (const auto* list : {&game.children(), &game.pendingChildren()})
      for (const auto& c : *list)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  fxtest::FakeHostGame game;
  FakeFighter* target = nullptr;
  FakeFighter* attacker = nullptr;
};

TEST_F(NatureHitArt, WrapLengthRideExplosionAndShakeByTier) {
  // Stun turns lengthen the wrap at 2.5 s each only for rare and epic abilities that are not core
  // moves: rare with 2 turns holds 5 s, while the same stun on a common or core ability leaves 0.5
  // s. A core move keeps its tier's explosion but loses the ride and the shake.
  struct Case {
    const char* what;
    ActionPtr action;
    double hold;
    bool rides, explosion;
    double shake;
  } cases[] = {
      {"common with a stun", ability(ItemRarity::common, {2}), 0.5, false, false, 0},
      {"rare with a 2-turn stun", ability(ItemRarity::rare, {2}), 5, true, true, 1.5},
      {"rare without a stun", ability(ItemRarity::rare, {}), 0.5, false, true, 1.5},
      {"epic", ability(ItemRarity::epic, {1}), 2.5, true, true, 3},
      {"rare core move", ability(ItemRarity::rare, {2}, true), 0.5, false, true, 0},
  };
  for (const auto& c : cases) {
    // The rows share one game, so the effects of the row before are removed, and the tick carries
    // that out, before the counts of one are checked.
    for (auto* w : all<VineLashWrap>()) w->removeFromParent();
    for (auto* b : all<VineLashChargeBurst>()) b->removeFromParent();
    game.tick(0);
    const NatureHit hit = spawnNatureHit(game, *c.action, target, attacker);
    EXPECT_EQ(hit.shake, c.shake) << c.what;
    const auto wraps = all<VineLashWrap>();
    ASSERT_EQ(wraps.size(), 1u) << c.what;
    EXPECT_EQ(wraps[0]->fighter(), target) << c.what;
    EXPECT_EQ(wraps[0]->holdEnd(), c.hold) << c.what;
    EXPECT_EQ(wraps[0]->rides(), c.rides) << c.what;
    EXPECT_EQ(all<VineLashChargeBurst>().size(), c.explosion ? 1u : 0u) << c.what;
    // No ability binds later today.
    EXPECT_FALSE(natureDelayedBindOf(target)) << c.what;
  }
}

TEST_F(NatureHitArt, TrapSpringBindsTheTorsoAndShakesNothing) {
  const NatureHit hit =
      spawnNatureTrapSpring(game, *ability(ItemRarity::common, {}), target, attacker, 4.5);
  EXPECT_EQ(hit.shake, 0);
  const auto wraps = all<VineLashWrap>();
  ASSERT_EQ(wraps.size(), 1u);
  EXPECT_TRUE(wraps[0]->rides());
  EXPECT_EQ(wraps[0]->holdEnd(), 4.5);
  EXPECT_EQ(wraps[0]->coilHeights(), (std::vector<double>{0.3, 0.48}));
  // The burst comes although the ability is common, a tier whose ordinary hit has none.
  EXPECT_EQ(all<VineLashChargeBurst>().size(), 1u);
}

TEST_F(NatureHitArt, VineShotNeedsTheArtAndDetonationReleasesABind) {
  EXPECT_TRUE(spawnNatureVineShot(game, attacker, target));
  // A bind held by a wrap is released by the detonation, which bursts vines anyway.
  VineWrapOptions o;
  // Far longer than the half second played below, so a hold end under 10 can only come from the
  // release.
  o.seconds = 10;
  auto* bind = spawnVineLashWrap(game, target, o);
  setNatureDelayedBind(target, bind);
  game.tick(0.5);
  EXPECT_TRUE(playNatureDelayedDetonation(game, target, attacker));
  EXPECT_FALSE(natureDelayedBindOf(target));
  // The release shortens the hold instead of deleting the wrap at once, so bind can still be read
  // here.
  EXPECT_LT(bind->holdEnd(), 10);

  // A bind whose wrap has gone is forgotten.
  auto* gone = spawnVineLashWrap(game, target, o);
  setNatureDelayedBind(target, gone);
  // Mounts the wrap first; the tick after removeFromParent then takes it out, and only after that
  // is the bind looked up.
  game.tick(0);
  gone->removeFromParent();
  game.tick(0);
  EXPECT_FALSE(natureDelayedBindOf(target));

  // Dropping the art midway lets the same fighters show that the shot reports false without it.
  resetVineLashArt();
  EXPECT_FALSE(spawnNatureVineShot(game, attacker, target));
}

}  // namespace
}  // namespace grivvet::game
