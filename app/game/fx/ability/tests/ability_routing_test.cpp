/*
 * Checks the decisions that lead from an ability to its visuals: whether it flies as a projectile,
 * which action owns a log entry, what lingers on the ground, the splash's form and colours, and
 * the ordered phases of a contact. Most cases read real catalogue actions through byId, so they
 * depend on that data as well as on the rules. Where a case needs other tags or effects, it
 * changes a local copy and leaves the registry as it was.
 */
#include <gtest/gtest.h>

#include "fx/ability/ability_palette.h"
#include "fx/ability/ability_poses.h"
#include "fx/ability/ability_routing.h"
#include "fx/ability/fx_rulebook.h"
#include "fx/ability/projectile_cells.h"
#include "simulation/battle_action.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet::fx::ability {
namespace {

using P = ContactPhase;

// at() throws on an unknown id, so a mistyped id fails the test instead of giving a null to
// dereference. The reference points at the registry's own action; copy it before changing
// anything.
const BattleAction& byId(const char* id) {
  const ActionPtr& a = BattleAction::registry().at(id);
  return *a;
}

TEST(AbilityRouting, ProjectileRoutes) {
  EXPECT_TRUE(routesAsProjectile(byId("moth_dust")));       // cast visual, own flight timeline
  EXPECT_TRUE(routesAsProjectile(byId("raccoon_sentry")));  // deploy, projectile cell
  EXPECT_TRUE(routesAsProjectile(byId("fireball")));        // projectile visual
  EXPECT_FALSE(routesAsProjectile(byId("punch")));
  // Retagging a copy of punch isolates the tags: melee overrules projectile when both are present,
  // and projectile alone is enough to route it.
  BattleAction both = byId("punch");
  both.tags = {AbilityTag::projectile, AbilityTag::melee};
  EXPECT_FALSE(routesAsProjectile(both));
  both.tags = {AbilityTag::projectile};
  EXPECT_TRUE(routesAsProjectile(both));
  EXPECT_EQ(projectileCellFor("fireball"), 10);
  EXPECT_FALSE(hasProjectileCell("bite"));
}

TEST(AbilityRouting, EntityOwnership) {
  // A zone's tick is named after its status effect.
  const ActionPtr owner = entityActionOwningLog("Magma Field");
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->id, "molotov");
  EXPECT_EQ(entityActionOwningLog("Sentry Gun")->id, "raccoon_sentry");
  EXPECT_EQ(entityActionOwningLog("Rune-Strike"), nullptr);
  // When the source action is given, it decides and the log name does not matter: molotov owns its
  // own entry and not one from punch, under the same name.
  EXPECT_TRUE(entityOwnsLog(byId("molotov"), "anything", &byId("molotov")));
  EXPECT_FALSE(entityOwnsLog(byId("molotov"), "anything", &byId("punch")));
}

TEST(AbilityRouting, LingeringGround) {
  EXPECT_TRUE(dotLingersAsSporeCloud(byId("scorpion_sting"), "spore_cloud"));
  EXPECT_FALSE(dotLingersAsSporeCloud(byId("fireball"), "spore_cloud"));
  EXPECT_TRUE(dotLingersAsFlameGround(byId("fireball"), std::nullopt));
  // An explicit poison effect keeps even a fireball from leaving flames; without a named effect,
  // the ability itself decides.
  EXPECT_FALSE(dotLingersAsFlameGround(byId("fireball"), "poison"));
  EXPECT_FALSE(dotLingersAsFlameGround(byId("scorpion_sting"), std::nullopt));
}

TEST(AbilityRouting, SplashShapes) {
  // The slash form turns a negative value into a usable frame, here -3 into 3, while the impact
  // form gives frame 0 even for 4.
  EXPECT_EQ(splashFrameFor(SplashForm::slash, -3), 3);
  EXPECT_EQ(splashFrameFor(SplashForm::impact, 4), 0);
  EXPECT_EQ(splashFormFor(byId("venom_fang")), SplashForm::slash);  // key "slash"
  EXPECT_EQ(splashFormFor(byId("iron_slam")), SplashForm::impact);  // key "tech"
  EXPECT_EQ(splashFormFor(byId("katana")), SplashForm::slash);      // by id
  EXPECT_EQ(splashFormFor(byId("scratch")), SplashForm::slash);     // leech tag
  EXPECT_EQ(splashFormFor(byId("punch")), SplashForm::impact);
  // The result is three whites, then the colours passed in, then the glow of the ability's
  // palette, in that order.
  EXPECT_EQ(splashColorsFor(byId("fireball"), {0xFF010203}),
            (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF010203,
                                        paletteFor(byId("fireball"))->glow}));
}

// Expected phases are compared as ordered lists, so a phase in the wrong place fails just like one
// left out. The cases hold pointers to the step lists and local actions, which therefore have to
// outlive the loop.
TEST(AbilityRouting, ContactPhases) {
  const std::vector<AbilityStep> none;
  const std::vector<AbilityStep> hitWithText{
      AbilityStep{"hit", "Hit", AbilityStepKind::impact, "BAM", std::nullopt},
      AbilityStep{"ignite", "Ignite", AbilityStepKind::igniteGround, {}, {}},
      AbilityStep{"stun", "Stun", AbilityStepKind::statusFx, {}, "stun"}};
  // This copy of punch carries one effect for each reaction: the defence loss on the target brings
  // the debuff phases, and the evasion effect on the caster brings the echoes.
  BattleAction debuffer = byId("punch");
  debuffer.targetEffects = {std::make_shared<StatModEffect>(
      StatModEffect::Params{.duration = 2, .defenseMod = -3, .isDebuff = true})};
  debuffer.selfEffects = {
      std::make_shared<EvasionEffect>(EvasionEffect::Params{.id = "e", .name = "E"})};
  BattleAction leech = byId("punch");
  // A quarter of the damage is drained: 10 gives 2.5 and a drain phase, while 1 gives 0.25, which
  // rounds to 0 and leaves the generic hit sheet. The siphon case differs, keeping the generic
  // sheet beside its drain.
  leech.lifesteal = 0.25;

  struct Case {
    const char* what;
    const BattleAction* action;
    std::int64_t damage;
    bool dodge;
    const std::vector<AbilityStep>* steps;
    ContactPhases phases;
  } cases[] = {
      {"no ability", nullptr, 10, false, &none, {}},
      {"dodge: not even the cue", &debuffer, 10, true, &hitWithText, {}},
      {"no steps, no drain", &byId("punch"), 10, false, &none, {P::hitCue, P::genericHitSheet}},
      {"no steps but a drain: the splash group",
       &leech,
       10,
       false,
       &none,
       {P::hitCue, P::impactSplash, P::elementalImpact, P::drain}},
      {"drain rounds to nothing", &leech, 1, false, &none, {P::hitCue, P::genericHitSheet}},
      {"every reaction in order",
       &debuffer,
       10,
       false,
       &hitWithText,
       {P::hitCue, P::impactSplash, P::elementalImpact, P::impactText, P::defenseDebuff,
        P::debuffAura, P::evasionEchoes, P::igniteGround, P::statusFx}},
      {"no damage: no reactions",
       &debuffer,
       0,
       false,
       &hitWithText,
       {P::hitCue, P::impactSplash, P::elementalImpact, P::impactText}},
      {"siphon drains energy",
       &byId("moth_siphon"),
       5,
       false,
       &none,
       {P::hitCue, P::genericHitSheet, P::drain}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(contactPhasesFor(c.action, c.damage, c.dodge, *c.steps), c.phases);
  }
  // Lifesteal 0.25 of 2 is 0.5: halves round away from zero.
  EXPECT_TRUE(hasPhase(contactPhasesFor(&leech, 2, false, none), P::drain));
}

// The row counts are exact, so adding or removing a rulebook row means updating them here.
TEST(EffectRulebooks, RowsAndDerivedSets) {
  EXPECT_EQ(natureFxKind("heartwood_rite"), FxKind::legendary);
  EXPECT_EQ(natureFxKind("fireball"), std::nullopt);
  EXPECT_EQ(poisonFxKind("molt"), FxKind::selfCast);
  EXPECT_EQ(fireFxKind("cinder_volley"), FxKind::multiHitMelee);
  EXPECT_EQ(natureRulebook().size(), 12u);
  EXPECT_EQ(poisonRulebook().size(), 13u);
  EXPECT_EQ(fireRulebook().size(), 11u);
  // projectileFlightFor takes its venom globs from this list, so a new entry changes that
  // ability's flight too.
  EXPECT_EQ(venomGlobProjectiles(), std::vector<std::string>{"venom_spit"});
  // hasFistGlob spells out the same five ids by hand, so a change to this derived list has to be
  // made there as well.
  EXPECT_EQ(fistGlobAbilities(),
            (std::vector<std::string>{"scorpion_sting", "venom_fang", "toxic_snap", "scorpion_lash",
                                      "corrosive_bite"}));
  const auto pose = abilityPoseFor("chameleon", "chameleon_snap");
  ASSERT_TRUE(pose);
  EXPECT_EQ(pose->image, "attack_tongue_snap.png");
  EXPECT_EQ(pose->anchorX, 175);
  EXPECT_EQ(pose->anchorY, 107);
  // A pose needs a match on both names: the same fighter with another ability gives none.
  EXPECT_FALSE(abilityPoseFor("chameleon", "tongue_lash"));
}

}  // namespace
}  // namespace grivvet::fx::ability
