/*
 * Pins down how an ability's visual script is built and which tables feed it: hash values, scripts
 * generated from an attack's fields, table rows, prop scripts, status follow-ups, weapon props and
 * strike palettes. Most script checks flatten a step list to one line of text and compare it
 * whole, so step order, ids and effect keys are tested together. Synthetic attacks exercise the
 * generated path, while catalogue ids exercise the tables. Tests that change an action or a prop
 * do so on their own copy.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "fx/ability/ability_props.h"
#include "fx/ability/ability_sequence.h"
#include "simulation/battle_action.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet::fx::ability {
namespace {

using K = AbilityStepKind;

// Sets these four fields and leaves the rest of the action at its defaults, so a test that needs
// target effects or tags must add them itself.
BattleAction attack(std::string id, ItemRarity rarity, ActionVisual visual = ActionVisual::melee) {
  BattleAction a;
  a.id = std::move(id);
  a.type = ActionType::attack;
  a.rarity = rarity;
  a.visual = visual;
  return a;
}

// "kind id:fx" per step, to compare scripts in one line.
std::string script(const std::vector<AbilityStep>& steps) {
  std::string out;
  for (const auto& s : steps) {
    // Indexed by the enum's numeric value, so the order must follow the declaration of
    // AbilityStepKind. A kind inserted in the middle would shift the names after it, and an eighth
    // kind needs an entry here before it can be printed.
    static const char* names[] = {"castText",     "castPose", "forwardDash", "impact",
                                  "igniteGround", "statusFx", "prop"};
    if (!out.empty()) out += "; ";
    out += std::string(names[int(s.kind)]) + " " + s.id;
    // A step without an effect key prints no colon, which keeps "impact hit" distinct from "impact
    // hit:big_splash". Label and text are left out, so tests that care about them read the step
    // directly.
    if (s.fx) out += ":" + *s.fx;
  }
  return out;
}

// The 31-hash multiplies by 31, adds the next character and keeps 16 bits. For "bite": 98 * 31 +
// 105 = 3143, * 31 + 116 = 97549, * 31 + 101 = 3024120, whose low 16 bits are 9464. These numbers
// select the generated scripts, so a changed hash would change how abilities without a row look.
TEST(AbilitySequences, HashesMatchTheWorkedValues) {
  EXPECT_EQ(sequenceHash31("quick_punch"), 50268);
  EXPECT_EQ(sequenceHash131("quick_punch"), 6933);
  EXPECT_EQ(sequenceHash31("bite"), 9464);
  EXPECT_EQ(sequenceHash131("bite"), 27647);
  EXPECT_EQ(sequenceHash31("punch"), 8494);
}

// The id alone does not fix the script. Punch has the same steps when epic and legendary but a
// different charge key, and when rare it gets a blink and a bare impact. Quick_punch has no dash
// as a rare melee attack but gains one as a common cast.
TEST(AbilitySequences, GeneratedScriptsByRarity) {
  struct Case {
    BattleAction action;
    const char* steps;
  } cases[] = {
      {attack("quick_punch", ItemRarity::rare), "castText cast; impact hit:element_splash"},
      {attack("bite", ItemRarity::rare),
       "castText cast; forwardDash dash:afterimages; impact hit:element_splash"},
      {attack("punch", ItemRarity::epic),
       "castText cast; castPose charge:epic; forwardDash dash:afterimages; impact hit:big_splash"},
      {attack("punch", ItemRarity::legendary),
       "castText cast; castPose charge:legendary; forwardDash dash:afterimages; impact "
       "hit:big_splash"},
      {attack("punch", ItemRarity::rare),
       // 131-hash 19547: bit 3 set, so the bare charge blinks.
       "castText cast; castPose charge:blink; forwardDash dash:afterimages; impact hit"},
      {attack("quick_punch", ItemRarity::common, ActionVisual::cast),
       "castText cast; forwardDash dash:aether_trail; impact hit"},
  };
  for (const auto& c : cases) {
    // Three rows share the id punch, so the trace alone does not single one out; the expected
    // string in the failure message does.
    SCOPED_TRACE(c.action.id);
    EXPECT_EQ(script(*baseSequenceSteps(c.action)), c.steps);
  }
}

TEST(AbilitySequences, CommonAttacksPlayTheTemplateItselfAndUpgradesNeverTouchIt) {
  const BattleAction common = attack("punch", ItemRarity::common);
  // Compares addresses, not contents: a common attack is handed the shared template object itself.
  // 8494 & 3 is 2, so punch uses template 2, and editing the returned steps in place would alter
  // that template for its other users.
  EXPECT_EQ(baseSequenceSteps(common).get(), generatedTemplate(8494 & 3).get());
  const std::string before = script(*generatedTemplate(2));
  // The result is dropped because only a side effect matters here. The epic punch has the same
  // hash, so an upgrade written into the shared steps instead of a copy would show up in template
  // 2.
  baseSequenceSteps(attack("punch", ItemRarity::epic));
  EXPECT_EQ(script(*generatedTemplate(2)), before);
}

TEST(AbilitySequences, OnlyAttacksGetStepsOrFollowUps) {
  for (ActionType type :
       {ActionType::buff, ActionType::heal, ActionType::deploy, ActionType::zone}) {
    // The id has no table row and the rarity is epic, so the type is what must keep the list
    // empty. The result is dereferenced at once: no steps means an empty list, not a null pointer.
    BattleAction a = attack("no_such_row", ItemRarity::epic);
    a.type = type;
    EXPECT_TRUE(effectiveSequenceSteps(a)->empty());
  }
}

TEST(AbilitySequences, StatusFollowUps) {
  const auto dot =
      std::make_shared<DoTEffect>(DoTEffect::Params{.id = "p", .name = "P", .duration = 2});
  const auto stun =
      std::make_shared<StunEffect>(StunEffect::Params{.id = "s", .name = "S", .duration = 1});
  BattleAction a = attack("no_such_row", ItemRarity::common);
  // Stun is listed first, yet the expected script puts the ground step first, so the order comes
  // from the builder and not from this list. The effect ids "s" and "p" do not appear in the steps
  // either.
  a.targetEffects = {stun, dot};
  a.tags = {AbilityTag::poison, AbilityTag::leech};
  // The ground step comes first; poison wins over leech.
  EXPECT_EQ(script(*effectiveSequenceSteps(a)).substr(script(*baseSequenceSteps(a)).size()),
            "; igniteGround poison:spore_cloud; statusFx stun:stun");
  a.tags = {AbilityTag::leech};
  // This call returns the follow-ups without the base script, so nothing has to be cut off. Leech
  // keeps the step id ignite and adds an effect key, whereas poison changes the id as well.
  EXPECT_EQ(script(statusFollowUpSteps(a)), "igniteGround ignite:leech_bed; statusFx stun:stun");
  a.tags = {};
  EXPECT_EQ(script(statusFollowUpSteps(a)), "igniteGround ignite; statusFx stun:stun");

  // A row with its own ground step gets no second one.
  const ActionPtr firepaw = BattleAction::getById("bear_firepaw");
  const auto steps = *effectiveSequenceSteps(*firepaw);
  // Counts one kind instead of matching the whole script, so the row's other steps can change
  // without breaking this check.
  EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                          [](const AbilityStep& s) { return s.kind == K::igniteGround; }),
            1);
  // A prop ability's follow-ups are not doubled.
  const ActionPtr bash = BattleAction::getById("shield_bash");
  EXPECT_EQ(script(*effectiveSequenceSteps(*bash)),
            "castText cast; prop ready:ready; prop thrust:thrust; impact hit; statusFx stun:stun");
}

TEST(AbilitySequences, PropScripts) {
  // An ability without a prop yields an empty list, not a generated script.
  EXPECT_TRUE(propSequenceSteps("punch").empty());
  const auto sniper = propSequenceSteps("sniper_shot");
  EXPECT_EQ(script(sniper), "castText cast; prop lock:lock; prop shot:shot; impact hit");
  EXPECT_EQ(sniper[1].label, "Lock-on");
  EXPECT_EQ(sniper[3].label, "Hit");
}

// The predicates look at table rows only. The row's text and label are checked one by one because
// script() does not print them.
TEST(AbilitySequences, TablePredicates) {
  EXPECT_TRUE(sequenceHasChargePose("fireball"));
  EXPECT_FALSE(sequenceHasChargePose("punch"));  // generated scripts do not count
  EXPECT_FALSE(sequenceSuppressesCastText("punch"));
  EXPECT_FALSE(sequenceSuppressesCastText("fireball"));
  const AbilitySequence* batDive = sequenceRowFor("bat_dive");
  ASSERT_TRUE(batDive);
  EXPECT_EQ(script(*batDive->steps),
            "castText cast; castPose charge:shadow_charge; forwardDash dive:shadow_phase; impact "
            "hit:shadow_slash");
  EXPECT_EQ((*batDive->steps)[0].text, "LEECH-DIVE");
  EXPECT_EQ((*batDive->steps)[2].label, "Dive");
}

// Effect keys are plain strings, so a typo in a row would still compile. Each key is checked
// against the set for its own step kind: fire_trail is valid on a dash but not on an impact. A new
// key in the table must also be added here.
TEST(AbilitySequences, TableRowsNameOnlyKeysTheirConsumersKnow) {
  const std::map<K, std::set<std::string>> known = {
      {K::castPose, {"shadow_charge",   "fire_pose",
                     "fire_floor",      "fire_orb",
                     "fire_ring",       "poison_floor",
                     "poison_vortex",   "leech_floor",
                     "leech_flash",     "poison_flash",
                     "sky_leap",        "vine",
                     "talonslate_rise", "aether_wave_charge",
                     "tech_charge",     "aether_charge",
                     "aether_charge_b", "prism_charge",
                     "blink",           "earth_windup",
                     "legendary",       "epic"}},
      {K::forwardDash,
       {"shadow_phase", "fire_trail", "afterimages", "aether_trail", "aether_rune_trail",
        "poison_trail", "poison_floor_trail", "leech_trail", "nature_trail", "sky_trail"}},
      {K::impact, {"shadow_slash",   "fire_hit",    "fireball_blast",   "big_splash",
                   "fire_explosion", "leech_hit",   "shadow_screech",   "aether_wave_hit",
                   "tech_hit",       "shell_crack", "aether_claw",      "poison_explosion",
                   "poison_hit",     "glob_splash", "hit_sprite",       "nature_puff",
                   "vine_strike",    "seed_sprout", "talonslate_crash", "earth_eruption"}},
      {K::igniteGround, {"spore_cloud", "leech_bed", "poison"}},
  };
  for (const std::string& id : sequenceTableIds()) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(BattleAction::getById(id)) << "row for an id outside the catalogue";
    for (const AbilityStep& s : *sequenceRowFor(id)->steps) {
      if (!s.fx) continue;
      const auto it = known.find(s.kind);
      // Kinds missing from the map, such as castText or statusFx, may not carry an effect key in a
      // table row. The assertion ends the test there, since the iterator could not be dereferenced
      // below.
      ASSERT_NE(it, known.end()) << s.id;
      EXPECT_TRUE(it->second.count(*s.fx)) << *s.fx;
    }
  }
}

TEST(AbilitySequences, LeylineFallbacks) {
  EXPECT_EQ(leylineAnchorFallbackSfx("rise"), "cast_buff.mp3");
  EXPECT_EQ(leylineAnchorFallbackSfx("pulse"), "energy_gain.mp3");
  EXPECT_EQ(leylineAnchorFallbackSfx("land"), "combat_block.mp3");
  EXPECT_EQ(leylineAnchorFallbackSfx("zone"), "cast_zone.mp3");
  EXPECT_EQ(leylineAnchorFallbackSfx("sustain"), "drone_loop.mp3");
  EXPECT_EQ(leylineAnchorFallbackSfx("tick"), "hit_light.mp3");
  // An unknown anchor name gets the same sound as "rise" instead of an empty file name.
  EXPECT_EQ(leylineAnchorFallbackSfx("other"), "cast_buff.mp3");
}

TEST(WeaponProps, TableValues) {
  const AbilityProp* sniper = abilityPropFor("sniper_shot");
  const AbilityProp* broadsword = abilityPropFor("broadsword");
  ASSERT_TRUE(sniper && broadsword);
  EXPECT_DOUBLE_EQ(sniper->totalSeconds(), 1.2);
  EXPECT_DOUBLE_EQ(broadsword->totalSeconds(), 0.66);
  EXPECT_TRUE(usesSniperReticle("sniper_shot", *sniper));
  // The same prop under another id gets no reticle, so the id takes part in the decision and not
  // just the prop's data.
  EXPECT_FALSE(usesSniperReticle("katana", *sniper));

  const auto showcase = propMotionShowcase();
  EXPECT_EQ(showcase.at(PropMotion::swing), "broadsword");
  EXPECT_EQ(showcase.at(PropMotion::thrust), "horn_strike");
  EXPECT_EQ(showcase.at(PropMotion::lockOn), "sniper_shot");
  EXPECT_EQ(showcase.at(PropMotion::slam), "crushing_blow");
  EXPECT_EQ(showcase.at(PropMotion::thrown), "boomerang");
  const AbilityProp* scythe = abilityPropFor("boomerang");
  ASSERT_TRUE(scythe);
  EXPECT_TRUE(scythe->returns);
  EXPECT_EQ(propCues(*scythe), (std::vector<std::string>{"throw", "hit", "catch"}));

  // "hit" and an unknown cue give the same sound and label, so the hit values double as the
  // fallback.
  for (const char* cue : {"hit", "nonsense"}) {
    EXPECT_EQ(propCueFallback(cue), "hit_heavy.mp3");
    EXPECT_EQ(propCueLabel(cue), "Hit");
  }
  EXPECT_EQ(propCueFallback("shot"), "cast_projectile.mp3");
  EXPECT_EQ(propCueFallback("catch"), "combat_block.mp3");
  EXPECT_EQ(propCueLabel("ready"), "Raise");

  // Works on a copy, so the table entry keeps its own motion. Broadsword lasts 0.66 s, which is
  // 0.34 + 0.32; as a returning throw it gains 0.4 s and lasts 1.06 s.
  AbilityProp thrown = *broadsword;
  thrown.motion = PropMotion::thrown;
  thrown.returns = true;
  EXPECT_EQ(propCues(thrown), (std::vector<std::string>{"throw", "hit", "catch"}));
  EXPECT_DOUBLE_EQ(thrown.totalSeconds(), 0.34 + 0.4 + 0.32);

  const AbilityProp* sentry = entityPropFor("raccoon_sentry");
  ASSERT_TRUE(sentry);
  EXPECT_EQ(sentry->art.sheet, "crosshair_lock");
  EXPECT_DOUBLE_EQ(sentry->size, 170);
  // Entity props are looked up apart from ability props: sniper_shot has an ability prop but gives
  // null here.
  EXPECT_EQ(entityPropFor("sniper_shot"), nullptr);
}

TEST(WeaponProps, PaletteOfAStrike) {
  const ActionPtr sniperShot = BattleAction::getById("sniper_shot");
  const ActionPtr broadsword = BattleAction::getById("broadsword");
  const ActionPtr katana = BattleAction::getById("katana");
  // Compares palette addresses, so the shared palette object itself is expected. Sniper_shot and
  // broadsword resolve to named palettes, while katana falls through to the palette of its own
  // action.
  EXPECT_EQ(propPaletteFor(*abilityPropFor("sniper_shot"), *sniperShot).get(),
            abilityPalette("tech").get());
  EXPECT_EQ(propPaletteFor(*abilityPropFor("broadsword"), *broadsword).get(),
            abilityPalette("aether").get());
  EXPECT_EQ(propPaletteFor(*abilityPropFor("katana"), *katana).get(), paletteFor(*katana).get());
}

}  // namespace
}  // namespace grivvet::fx::ability
