/*
 * Checks what planContact decides to show when a hit lands: damage rows, splash, element impact,
 * ground effect and drain, and which of the scene's own effects to leave out. Each case feeds it
 * an action, a hit count, a log entry and the action's steps, then reads the plan as plain data,
 * so nothing is drawn. The later tests cover the helpers for splash kinds, tech kits and hit
 * sounds.
 */
#include <gtest/gtest.h>

#include "fx/ability/ability_palette.h"
#include "fx/ability/contact_plan.h"
#include "fx/ability/tech_kits.h"
#include "fx/nature/leech_fx.h"
#include "simulation/battle_action.h"

namespace grivvet::fx::ability {
namespace {

const BattleAction& contactById(const char* id) {
  return *BattleAction::registry().at(id);
}

// Leaves dodge, lifesteal and status ids at their defaults, so each test switches on just the
// condition it is about.
BattleLog hitFor(std::int64_t damage) {
  BattleLog log;
  log.damageDealt = damage;
  return log;
}

std::vector<AbilityStep> stepsWithImpact(std::optional<std::string> fx) {
  // Filled by position, so the order must follow the fields of AbilityStep. The effect key is the
  // last value, and an empty one stands for an impact without its own art.
  return {AbilityStep{"hit", "Hit", AbilityStepKind::impact, std::nullopt, std::move(fx)}};
}

// The total is shared out over the hits in whole numbers: 100 over 3 hits gives rows of 33. Zero
// hits count as one, which avoids dividing by zero and shows the full 100. Without damage there is
// no row, and the scene keeps its own text.
TEST(ContactPlan, VolleyRows) {
  const BattleAction& volley = contactById("cinder_volley");
  const auto steps = *effectiveSequenceSteps(volley);
  struct Case {
    std::int64_t damage, hits;
    std::optional<std::int64_t> row;
    bool suppressesSceneText;
  } cases[] = {{100, 3, 33, true}, {100, 1, 100, true}, {100, 0, 100, true}, {0, 3, {}, false}};
  for (const auto& c : cases) {
    // Folds both inputs into one number that differs for each row: 1003, 1001, 1000 and 3.
    SCOPED_TRACE(c.damage * 10 + c.hits);
    const ContactPlan plan = planContact(&volley, c.hits, hitFor(c.damage), steps);
    EXPECT_EQ(plan.volleyRow, c.row);
    EXPECT_EQ(plan.skipDamageText, c.suppressesSceneText);
    EXPECT_TRUE(plan.skipImpactVfx) << "the contact plays its own element impact";
  }
}

TEST(ContactPlan, EveryContactKeepsTheScenesElementEffectOut) {
  for (const char* id : {"punch", "fire_punch", "scratch", "venom_spit"}) {
    SCOPED_TRACE(id);
    const BattleAction& a = contactById(id);
    for (const std::int64_t damage : {0, 12}) {
      const ContactPlan plan = planContact(&a, 1, hitFor(damage), *effectiveSequenceSteps(a));
      EXPECT_TRUE(plan.skipImpactVfx);
      EXPECT_FALSE(plan.skipDamageText);
    }
  }
  // Holds even with no action and no steps, so the scene's effect is left out before anything
  // about the ability is known.
  EXPECT_TRUE(planContact(nullptr, 1, hitFor(5), {}).skipImpactVfx);
}

TEST(ContactPlan, BurnBonus) {
  // Copied from the catalogue so that the value per burn can be fixed at 15 without touching the
  // shared action.
  BattleAction pyre = contactById("pyre_burst");
  pyre.damagePerBurn = 15;
  BattleLog log = hitFor(40);
  log.defenderStatusEffectIds = {"burn", "poison", "burn"};
  const auto steps = *effectiveSequenceSteps(pyre);
  ContactPlan plan = planContact(&pyre, 1, log, steps);
  EXPECT_TRUE(plan.burnBonus);
  EXPECT_EQ(plan.burnCount, 2);
  // Two of the three status ids are burns, so the bonus is 2 * 15 = 30 and the base row shows 40 -
  // 30 = 10. At 30 damage the base would be 0, and the row is dropped instead of showing a zero.
  EXPECT_EQ(plan.burnBaseRow, 10);
  log.damageDealt = 30;
  plan = planContact(&pyre, 1, log, steps);
  EXPECT_TRUE(plan.burnBonus);  // the fire impact still shows
  EXPECT_EQ(plan.burnBaseRow, std::nullopt);
  log.isDodge = true;
  EXPECT_FALSE(planContact(&pyre, 1, log, steps).burnBonus);
}

TEST(ContactPlan, DodgeOrNoAbilityShowsNothingBeyondTheApply) {
  BattleLog dodged = hitFor(0);
  dodged.isDodge = true;
  const ContactPlan plan = planContact(&contactById("fire_punch"), 1, dodged,
                                       *effectiveSequenceSteps(contactById("fire_punch")));
  EXPECT_TRUE(plan.phases.empty());
  // These members are optional or flags, so one test of truth covers them: a dodge leaves each of
  // them unset.
  EXPECT_FALSE(plan.splash || plan.elementalImpact || plan.ground || plan.drain);
  EXPECT_FALSE(plan.plainHitElement);
  EXPECT_TRUE(planContact(nullptr, 1, hitFor(10), {}).phases.empty());
}

// The effect key on the impact step decides which generic layers remain, and splash and element
// impact are switched separately: fire_hit drops only the second. The bite row has no key and
// still loses both, so the action itself can replace them too.
TEST(ContactPlan, ImpactArtAndElementImpact) {
  struct Case {
    const char* what;
    const char* id;
    std::optional<std::string> fx;
    bool splash, elementImpact;
  } cases[] = {
      {"nature puff replaces both", "punch", "nature_puff", false, false},
      {"shell crack keeps both", "punch", "shell_crack", true, true},
      {"own hit art: no element impact", "punch", "fire_hit", true, false},
      {"vine hit suppresses the splash", "punch", "vine_strike", false, false},
      {"talon crash suppresses the splash", "punch", "talonslate_crash", false, false},
      {"aether wave B replaces the splash", "bite", std::nullopt, false, false},
      {"no fx: generic splash and impact", "punch", std::nullopt, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ContactPlan plan = planContact(&contactById(c.id), 1, hitFor(10), stepsWithImpact(c.fx));
    EXPECT_EQ(plan.splash, c.splash);
    EXPECT_EQ(plan.elementalImpact, c.elementImpact);
  }
  EXPECT_TRUE(
      planContact(&contactById("punch"), 1, hitFor(10), stepsWithImpact("shell_crack")).shellCrack);
}

TEST(ContactPlan, PlainHitElement) {
  // With no steps at all the plan falls back to a bare element name. Elements outside the
  // supported set become physical, so the caller gets a usable one.
  EXPECT_EQ(planContact(&contactById("punch"), 1, hitFor(10), {}).plainHitElement, "physical");
  EXPECT_EQ(planContact(&contactById("fireball"), 1, hitFor(10), {}).plainHitElement, "fire");
  // Aether is not one of the six impact elements.
  EXPECT_EQ(planContact(&contactById("ion_beam"), 1, hitFor(10), {}).plainHitElement, "physical");
}

TEST(ContactPlan, GroundAndDrain) {
  // A poison sting lingers as a spore cloud with its DoT's values.
  const BattleAction& sting = contactById("scorpion_sting");
  BattleLog log = hitFor(10);
  const ContactPlan plan = planContact(&sting, 1, log, *effectiveSequenceSteps(sting));
  ASSERT_TRUE(plan.ground);
  EXPECT_TRUE(plan.ground->sporeCloud);
  EXPECT_EQ(plan.ground->cueSlot, "poison");
  EXPECT_GT(plan.ground->damagePerTurn, 0);

  // The siphon drains energy in aether orbs; lifesteal turns it into life orbs.
  const BattleAction& siphon = contactById("moth_siphon");
  ContactPlan drain = planContact(&siphon, 1, log, *effectiveSequenceSteps(siphon));
  ASSERT_TRUE(drain.drain);
  EXPECT_TRUE(drain.drain->aetherMode);
  // Without lifesteal the amount is the action's energy gain. Once the log reports healing, that
  // amount wins and the mode flips, even though the action still has its energy gain.
  EXPECT_EQ(drain.drain->amount, siphon.energyGain);
  log.lifestealHeal = 4;
  drain = planContact(&siphon, 1, log, *effectiveSequenceSteps(siphon));
  ASSERT_TRUE(drain.drain);
  EXPECT_FALSE(drain.drain->aetherMode);
  EXPECT_EQ(drain.drain->amount, 4);

  EXPECT_DOUBLE_EQ(drainDelayFor("scratch"), 1.0);
  EXPECT_DOUBLE_EQ(drainDelayFor("tusk_gore"), 1.2);
  EXPECT_DOUBLE_EQ(drainDelayFor("blood_frenzy"), 1.17);
  EXPECT_DOUBLE_EQ(drainDelayFor("night_fang"), 0.9);
  // The optional second argument takes the place of night_fang's usual 0.9 s here. Bite has no
  // entry of its own and gets the 0.25 s default.
  EXPECT_DOUBLE_EQ(drainDelayFor("night_fang", 0.5), 0.5);
  EXPECT_DOUBLE_EQ(drainDelayFor("bite"), 0.25);
}

// The four leech drains wait for their own timelines' marks; every other drain 0.25 s.
TEST(ContactPlan, DrainWaitsForTheLeechTimelines) {
  const struct {
    const char* id;
    // A function pointer, so the expected delay is read from the timeline's own code and follows
    // it when its marks move. The lambda for moth_siphon captures nothing and therefore converts
    // to the same type.
    double (*delay)();
  } cases[] = {{"scratch", game::drainingClawsDrainDelay},
               {"tusk_gore", game::leechTuskDrainDelay},
               {"blood_frenzy", game::feedingFrenzyDrainDelay},
               {"night_fang", game::nightFangDrainDelay},
               {"moth_siphon", [] { return 0.25; }}};
  BattleLog log = hitFor(10);
  // Lifesteal makes each of these actions produce a drain, which the assertion below relies on.
  log.lifestealHeal = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const BattleAction& action = contactById(c.id);
    const auto steps = effectiveSequenceSteps(action);
    const ContactPlan plan =
        planContact(&action, 1, log, steps ? *steps : std::vector<AbilityStep>{});
    ASSERT_TRUE(plan.drain);
    EXPECT_DOUBLE_EQ(plan.drain->delaySeconds, c.delay());
  }
}

TEST(ImpactSplash, KindsAndGenericSplash) {
  EXPECT_EQ(splashKindFor("fireball_blast", false), SplashKind::fireballBlast);
  EXPECT_EQ(splashKindFor(std::nullopt, true), SplashKind::techHit);
  EXPECT_EQ(splashKindFor(std::nullopt, false), SplashKind::generic);
  // A named key beats the tech flag: the flag turns the splash into a tech hit only when the step
  // has no key.
  EXPECT_EQ(splashKindFor("element_splash", true), SplashKind::generic);

  const BattleAction& punch = contactById("punch");  // impact form, hash 8494 (even, 8494 % 3 = 1)
  const GenericSplash a = genericSplashFor(punch, {});
  const GenericSplash b = genericSplashFor(punch, {});
  // An even hash picks frame 0, and the remainder 1 adds one step of 0.15 to the base scale of
  // 0.9, giving 1.05. Nothing is random, so the same ability gets the same splash on each contact.
  EXPECT_EQ(a.frame, 0);
  EXPECT_DOUBLE_EQ(a.scale, 0.9 + 0.15);
  EXPECT_EQ(a.frame, b.frame);
  EXPECT_EQ(a.colors, (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                                  paletteFor(punch)->glow}));
  EXPECT_EQ(splashColorsWithAccents({}), std::vector<std::uint32_t>{0xFFFFFFFF});
  // White is repeated three times once there is an accent, so one accent gives four entries and
  // white stays the likelier pick; with no accents a single white is enough.
  EXPECT_EQ(splashColorsWithAccents({0xFF123456}).size(), 4u);
  EXPECT_EQ(burnSwarmOffset(0), 0);
  EXPECT_EQ(burnSwarmOffset(1), 6);
  // Offsets grow by 6 per index and alternate sides, so successive burn numbers fan out around the
  // centre.
  EXPECT_EQ(burnSwarmOffset(2), -12);
}

TEST(ImpactSplash, TechKits) {
  ASSERT_TRUE(techStrikeKitFor("iron_slam"));
  EXPECT_EQ(techStrikeKitFor("iron_slam")->cinemaTimeline, "aether_cinema_rare_timeline");
  EXPECT_TRUE(techStrikeKitFor("gatling")->projectileTrail);
  // Null marks an ability without a tech kit, so callers must check before reading a field.
  EXPECT_EQ(techStrikeKitFor("punch"), nullptr);
  EXPECT_EQ(defaultTechKit().glyphCount, 14);
}

TEST(HitSound, FileAndRate) {
  // One copy is changed step by step. At power 35 the icon sheet decides between heavy and light;
  // at 60 the hit is heavy even on sheet 1. Epic rarity then overrides that power, so rarity is
  // the stronger rule.
  BattleAction a = contactById("punch");
  a.id = "abc";
  a.rarity = ItemRarity::common;
  a.power = 35;
  a.iconSheet = 2;
  EXPECT_EQ(abilitySoundFor(a).first, "hit_heavy.mp3");
  EXPECT_DOUBLE_EQ(abilitySoundFor(a).second, 0.94);
  a.iconSheet = 1;
  EXPECT_EQ(abilitySoundFor(a).first, "hit_light.mp3");
  a.power = 60;
  EXPECT_EQ(abilitySoundFor(a).first, "hit_heavy.mp3");
  a.rarity = ItemRarity::epic;
  EXPECT_EQ(abilitySoundFor(a).first, "combat_special.mp3");
}

}  // namespace
}  // namespace grivvet::fx::ability
