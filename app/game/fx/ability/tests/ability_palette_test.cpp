/*
 * Checks how an element name, a status name or an ability leads to a palette or tint, and how
 * colours that read as blood are moved out of the red band. Pointer comparisons tell a shared
 * palette row from a new palette that merely has the same colours. Some actions are built by hand
 * to isolate the type and tag rules, while others come from the catalogue, so a change to the
 * catalogue's data can change results here.
 */
#include <gtest/gtest.h>

#include "fx/ability/ability_palette.h"
#include "simulation/battle_action.h"

namespace grivvet::fx::ability {
namespace {

// Sets only the fields that the element cases vary; the rest keep their defaults.
BattleAction actionWith(std::string id, ActionType type, std::vector<AbilityTag> tags) {
  BattleAction a;
  a.id = std::move(id);
  a.type = type;
  a.tags = std::move(tags);
  return a;
}

TEST(ElementPalettes, EveryTableRowPassesTheBloodRuleAsTheSameObject) {
  for (const char* name : {"wildfire", "physical", "fire", "bleed", "electric", "poison", "nature",
                           "wind", "tech", "aether", "shadow"}) {
    SCOPED_TRACE(name);
    const PaletteRef& row = abilityPalette(name);
    EXPECT_EQ(row->name, name);
    // Equal pointers show that the blood rule hands back the table row itself; a corrected copy
    // would fail here even with the same name.
    EXPECT_EQ(effectPalette(name).get(), row.get());
  }
  // Fire's own reds read as blood but belong to fire.
  EXPECT_TRUE(readsAsBlood(0xFF4A1A10));
  // Reading as blood and having to move are separate questions: this shade does the first but, as
  // one of fire's own, is exempt from the second.
  EXPECT_TRUE(readsAsBlood(0xFFD62F1E));
  EXPECT_FALSE(mustLeaveBloodBand(0xFF4A1A10));
  EXPECT_FALSE(mustLeaveBloodBand(0x80D62F1E));  // alpha ignored
  EXPECT_TRUE(mustLeaveBloodBand(0xFFD62F1F));   // a near shade is not exempt
}

TEST(ElementPalettes, UnknownNamesGiveThePhysicalRowCachedUnderTheirOwnName) {
  EXPECT_EQ(abilityPalette("ice").get(), abilityPalette("physical").get());
  EXPECT_EQ(abilityPalette("")->name, "physical");
  const PaletteRef& ice = effectPalette("ice");
  EXPECT_EQ(ice->name, "physical");
  // Compares the addresses of the returned references, not of the palettes they point to, so it
  // shows that the second call finds the same cached entry.
  EXPECT_EQ(&effectPalette("ice"), &ice);
}

// The hue band wraps through 0, running from 350 up to 360 and on to 14. Saturation has to reach
// 0.5 and lightness may not pass 0.62, so 0.49 and 0.63 each fail on their own at hue 0.
TEST(ElementPalettes, BloodBandBoundsAreInclusive) {
  EXPECT_TRUE(inBloodBand(14, 0.5, 0.62));
  EXPECT_TRUE(inBloodBand(350, 0.5, 0.62));
  EXPECT_FALSE(inBloodBand(14.01, 0.5, 0.62));
  EXPECT_FALSE(inBloodBand(349.99, 0.5, 0.62));
  EXPECT_FALSE(inBloodBand(0, 0.49, 0.5));
  EXPECT_FALSE(inBloodBand(0, 1, 0.63));
  EXPECT_TRUE(readsAsBlood(0xFFFF0000));   // hue 0, s 1, l 0.5
  EXPECT_FALSE(readsAsBlood(0xFFFF0066));  // hue 336
  EXPECT_FALSE(readsAsBlood(0xFF808080));  // grey
}

// After nine steps of 0.05 toward white, green and blue stand at 255 * 0.45 = 114.75, rounded to
// 115 or 0x73, while red stays at 0xFF.
TEST(ElementPalettes, OutOfBloodStepsTowardItsTarget) {
  // Mixes 1 to 4 still read as blood, 5 to 8 are rejected, the ninth (t = 0.45) is taken.
  EXPECT_EQ(outOfBlood(0xFFFF0000, 0xFFFFFFFF), 0xFFFF7373u);
  // A blood-red target is replaced by white.
  EXPECT_EQ(outOfBlood(0xFFFF0000, 0xFF800000), 0xFFFF7373u);
  // A colour that need not move comes back unchanged, fire's own reds included.
  EXPECT_EQ(outOfBlood(0xFF52FF90, 0xFFFFFFFF), 0xFF52FF90u);
  EXPECT_EQ(outOfBlood(0xFFD62F1E, 0xFFFFFFFF), 0xFFD62F1Eu);
  // Every accepted colour left the band.
  for (std::uint32_t c : {0xFF8B0000u, 0xFFB22222u, 0xFFDC143Cu, 0xFF600010u}) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(readsAsBlood(outOfBlood(c, 0xFF52FF90)));
  }
}

// Half of 255 is 127.5 and becomes 0x80, so channels are rounded, not cut; 0.4 gives 102, or 0x66.
// Alpha is mixed in the same way as the colour channels.
TEST(ElementPalettes, MixingCoversAllFourChannels) {
  EXPECT_EQ(mixArgb(0x00000000, 0xFFFFFFFF, 0.5), 0x80808080u);
  EXPECT_EQ(withAlpha(0xFF123456, 0.5), 0x80123456u);
  EXPECT_EQ(withAlpha(0xFF123456, 0.4), 0x66123456u);
  const auto& fire = *abilityPalette("fire");
  // Derived lists carry their own alpha: the last heal colour is a fire red at 0.4, the fourth
  // support colour a darker one at 0.5.
  EXPECT_EQ(fire.heal().back(), 0x66D62F1Eu);
  EXPECT_EQ(fire.support()[3], 0x804A1A10u);
  EXPECT_EQ(fire.tactical()[0], mixArgb(0xFFFFF1B0, 0xFF808080, 0.3));
  EXPECT_EQ(fire.burst(),
            (std::vector<std::uint32_t>{fire.spark, fire.glow, fire.glow, fire.smoke}));
  EXPECT_EQ(fire.ramp(),
            (std::vector<std::uint32_t>{fire.core, fire.spark, fire.glow, fire.smoke}));
}

// Rows with the id "x" show what type and tags decide without an id rule; lizard_lash shows an id
// changing the result for the same nature tag. The fire and poison row lists poison first, so the
// order of the tags does not decide. Nature alone gives nature on a buff but physical on an
// attack, and evasion turns that attack to wind.
TEST(ElementPalettes, ElementOfAnAbility) {
  struct Case {
    const char* what;
    BattleAction action;
    const char* element;
  } cases[] = {
      {"divine barrier whatever its tags",
       actionWith("divine_barrier", ActionType::buff, {AbilityTag::fire}), "aether"},
      {"element override", actionWith("wind_slash", ActionType::attack, {AbilityTag::fire}),
       "wind"},
      {"fire before poison",
       actionWith("x", ActionType::attack, {AbilityTag::poison, AbilityTag::fire}), "fire"},
      {"leech", actionWith("x", ActionType::attack, {AbilityTag::leech}), "bleed"},
      {"nature buff", actionWith("x", ActionType::buff, {AbilityTag::nature}), "nature"},
      {"lizard lash", actionWith("lizard_lash", ActionType::attack, {AbilityTag::nature}),
       "nature"},
      {"other nature attack", actionWith("x", ActionType::attack, {AbilityTag::nature}),
       "physical"},
      {"nature attack with evasion",
       actionWith("x", ActionType::attack, {AbilityTag::nature, AbilityTag::evasion}), "wind"},
      {"untagged heal", actionWith("x", ActionType::heal, {}), "wind"},
      {"untagged attack", actionWith("x", ActionType::attack, {}), "physical"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(elementFor(c.action), c.element);
  }
}

TEST(ElementPalettes, OverridesAreSharedRowsOrNewPalettesNamedAfterTheElement) {
  // "bat_dive" is a shadow row but its element is bleed: a new palette with shadow's colours.
  const ActionPtr batDive = BattleAction::getById("bat_dive");
  ASSERT_TRUE(batDive);
  const PaletteRef p = paletteFor(*batDive);
  // The name follows the element while the colours follow the row, so the shared shadow row cannot
  // be returned as it is: its name would not match.
  EXPECT_EQ(p->name, elementFor(*batDive));
  EXPECT_NE(p.get(), abilityPalette("shadow").get());
  EXPECT_EQ(p->glow, abilityPalette("shadow")->glow);
  // "bat_screech" is shadow by element override: the row itself.
  const ActionPtr screech = BattleAction::getById("bat_screech");
  ASSERT_TRUE(screech);
  EXPECT_EQ(paletteFor(*screech).get(), abilityPalette("shadow").get());
  // Without a row: the element's blood-free palette.
  const ActionPtr fireball = BattleAction::getById("fireball");
  EXPECT_EQ(paletteFor(*fireball).get(), effectPalette("fire").get());
  // Every catalogue ability paints with a palette named after its element.
  for (const ActionPtr& a : BattleAction::allActionsList()) {
    SCOPED_TRACE(a->id);
    EXPECT_EQ(paletteFor(*a)->name, elementFor(*a));
  }
}

TEST(ElementPalettes, HitSpriteTintAndStatusNames) {
  EXPECT_EQ(hitSpriteTintFor("fire"), 0xFFFF8A2Bu);
  EXPECT_EQ(hitSpriteTintFor("physical"), std::nullopt);
  EXPECT_EQ(hitSpriteTintFor("bleed"), std::nullopt);
  // An unknown element is not treated like physical here, unlike in the palettes: physical gives
  // no tint, but "ice" still gets one.
  EXPECT_EQ(hitSpriteTintFor("ice"), 0xFFF3E9D2u);

  // Matching ignores case and finds a word inside a longer name. Where a name holds several words,
  // one match wins: "Toxic Burn" is fire.
  EXPECT_EQ(elementForStatusName("Toxic Burn"), "fire");
  EXPECT_EQ(elementForStatusName("STATIC field"), "electric");
  EXPECT_EQ(elementForStatusName("Marked"), "aether");
  EXPECT_EQ(elementForStatusName("Tusk Drain"), "bleed");
  EXPECT_EQ(elementForStatusName("Venom"), "poison");
  EXPECT_EQ(elementForStatusName("Stunned"), "physical");
}

// Roles pair with the input colours by position. A role replaces red, green and blue but keeps the
// input's alpha, so 0x40112233 with the glow 52FF90 becomes 0x4052FF90. An unknown role, a colour
// beyond the last role and a role beyond the last colour change nothing.
TEST(ElementPalettes, RemapColorRoles) {
  const AbilityPalette& nature = *abilityPalette("nature");
  const std::vector<std::uint32_t> in{0x40112233, 0xFF445566, 0x80778899};
  const auto glowOnly = remapColorRoles(in, {"glow"}, &nature);
  EXPECT_EQ(glowOnly, (std::vector<std::uint32_t>{0x4052FF90, 0xFF445566, 0x80778899}));
  const auto mixed = remapColorRoles(in, {"white", "nothing", "floor", "core"}, &nature);
  EXPECT_EQ(mixed, (std::vector<std::uint32_t>{0x40FFFFFF, 0xFF445566, 0x8032BC43}));
  EXPECT_EQ(remapColorRoles(in, {}, &nature), in);
  EXPECT_EQ(remapColorRoles(in, {"glow"}, nullptr), in);
}

}  // namespace
}  // namespace grivvet::fx::ability
