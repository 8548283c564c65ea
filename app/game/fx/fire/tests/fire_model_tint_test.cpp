/*
 * Checks how the fire's own colours are mapped onto an ability palette, and when they are left
 * alone. The recolour functions are cached by palette name for the whole process, so the tests
 * share state: one that needs its own colours must use a name no other test has used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "fx/ability_palette.h"
#include "fx/fire/fire_model_tint.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

fx::AbilityPalette palette(const char* name, QRgb core, QRgb glow, QRgb spark, QRgb smoke,
                           QRgb floor) {
  fx::AbilityPalette p;
  p.name = name;
  p.core = core;
  p.glow = glow;
  p.spark = spark;
  p.smoke = smoke;
  p.floor = floor;
  return p;
}

// std::function objects cannot be compared with each other, so two recolours count as the same
// when their FireToneMap targets point to one state. The result is null for an empty function or
// another kind of target.
const FireToneMap::State* identity(const FireRecolor& f) {
  const auto* map = f.target<FireToneMap>();
  return map ? map->state.get() : nullptr;
}

TEST(FireModelTint, FireAndNoPaletteKeepTheirOwnColours) {
  // The colours are arbitrary: the name is what marks the palette as the fire's own.
  const auto fire = palette("fire", 1, 2, 3, 4, 5);
  for (const fx::AbilityPalette* p : {static_cast<const fx::AbilityPalette*>(nullptr), &fire}) {
    EXPECT_TRUE(firePaletteIsOwn(p));
    EXPECT_FALSE(fireArtTint(p));
    EXPECT_FALSE(fireSparkTintFor(p));
    EXPECT_FALSE(fireToneRecolor(p));
  }
  EXPECT_FALSE(fireAuraRecolor(fire));
}

TEST(FireModelTint, ToneLadderSendsFireTonesToThePaletteColours) {
  // Given out of luma order: spark is darkest, core brightest.
  const auto p = palette("tint_ladder", 0xFFFFFFFFu, 0xFF808080u, 0xFF102030u, 0xFF000000u, 0);
  const FireRecolor f = fireToneRecolor(&p);
  ASSERT_TRUE(f);
  const QRgb dark = qRgb(9, 18, 26);  // spark 45 % toward the black smoke
  struct Case {
    QRgb in, out;
  } cases[] = {
      {0xFFB8341Au, dark},        {0xFF000000u, dark},        {0xFFEE7622u, 0xFF102030u},
      {0xFFF5BC4Fu, 0xFF808080u}, {0xFFFDF2ACu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu},
      {0x00FDF2ACu, 0x00FFFFFFu}, {0x40EE7622u, 0x40102030u},
  };
  // Tones below the lowest step or above the highest are clamped, as black and white show, and the
  // input's alpha is kept even at 0.
  for (const auto& c : cases) EXPECT_EQ(f(c.in), c.out) << std::hex << c.in;
  // Between steps the ladder interpolates.
  const QRgb mid = f(0xFFF3A638u);
  // The input lies between the steps that give 0x102030 and 0x808080, so its red must fall between
  // theirs.
  EXPECT_GT(qRed(mid), 0x10);
  EXPECT_LT(qRed(mid), 0x80);
}

TEST(FireModelTint, OneFunctionPerPaletteNameForTheRun) {
  const auto first = palette("tint_shared", 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0, 0);
  const auto second = palette("tint_shared", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0);
  const auto a = fireToneRecolor(&first), b = fireToneRecolor(&second);
  EXPECT_EQ(identity(a), identity(b));
  EXPECT_EQ(b(0xFFFDF2ACu), a(0xFFFDF2ACu));
  // Outside poison the aura shares the very same function.
  EXPECT_EQ(identity(fireAuraRecolor(second)), identity(a));
  // The spark tint comes from the palette passed in, not from the shared function: the first
  // palette's spark is red, this one's white.
  EXPECT_EQ(fireSparkTintFor(&second), 0xFFFFFFFFu);
  EXPECT_TRUE(fireArtTint(&second));
}

TEST(FireModelTint, PoisonAuraMapsOntoFloorGlowAndSpark) {
  // The process-wide cache is keyed by name, so the table's own poison row is the one to use.
  const fx::AbilityPalette& poison = *fx::abilityPalette("poison");
  std::array<QRgb, 3> c = {poison.floor, poison.glow, poison.spark};
  auto luma = [](QRgb x) { return 0.299 * qRed(x) + 0.587 * qGreen(x) + 0.114 * qBlue(x); };
  // The aura's three steps run from dark to bright, so the expected colours are sorted by luma
  // before they are matched to them.
  std::stable_sort(c.begin(), c.end(), [&](QRgb a, QRgb b) { return luma(a) < luma(b); });
  const auto aura = fireAuraRecolor(poison), tone = fireToneRecolor(&poison);
  EXPECT_NE(identity(aura), identity(tone));
  EXPECT_EQ(aura(0xFFEE7622u), 0xFF000000u | c[0]);
  EXPECT_EQ(aura(0xFFF5BC4Fu), 0xFF000000u | c[1]);
  EXPECT_EQ(aura(0x80FDF2ACu), 0x80000000u | (c[2] & 0xFFFFFFu));
  auto copy = poison;
  // Even with its colours blackened, the copy gets the function already kept under its name.
  copy.floor = copy.glow = copy.spark = 0xFF000000u;
  EXPECT_EQ(identity(fireAuraRecolor(copy)), identity(aura));
}

}  // namespace
