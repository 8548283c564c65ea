/*
 * Registers small flat-colour images as effect sheets, runs the barrier bakes and reads the
 * results back from the same registry. The expected pixels come from the recolouring functions,
 * which have a test of their own with hand-worked colours, so a fault there shows up apart from
 * one in the baking. Both the registry and the record of baked backs outlive a single test, so the
 * fixture empties them together. Sheets have to be registered before a bake, since a bake works
 * from what it finds there.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "engine/sprite.h"
#include "fx/ability/projectile_cells.h"
#include "fx/fx_sheet_registry.h"
#include "fx/impacts/barrier_art.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

// RGBA8888 is not premultiplied, so a pixel with alpha 0 still keeps its colour bytes; the
// transparent-pixel check relies on that.
QImage filled(QColor color, int w = 8, int h = 4) {
  QImage image(w, h, QImage::Format_RGBA8888);
  image.fill(color);
  return image;
}

// The side is the cell size in pixels: a 16 x 8 image with side 8 makes two columns.
void registerImage(const QString& name, const QImage& image, int side) {
  fx::registerFxSheet(name, std::make_shared<SpriteSheet>(image, side));
}

struct BarrierArt : ::testing::Test {
  void SetUp() override {
    fx::clearFxSheets();
    clearBakedBarrierBacks();
  }
  void TearDown() override {
    fx::clearFxSheets();
    clearBakedBarrierBacks();
  }
};

}  // namespace

TEST_F(BarrierArt, SheetNamesByElement) {
  const struct {
    const char *element, *back, *front;
  } cases[] = {
      {"wind", "wind_barrier_back", "wind_barrier_front"},
      {"physical", "wind_barrier_back", "wind_barrier_front"},
      {"tech", "tech_barrier_back_concept", "wind_barrier_front@tech"},
      {"shadow", "shadow_barrier_back_concept", "wind_barrier_front@shadow"},
      {"fire", "fire_barrier_back_concept", "wind_barrier_front@fire"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(barrierBackSheetFor(QString::fromLatin1(c.element)), QLatin1String(c.back));
    EXPECT_EQ(barrierFrontSheetFor(QString::fromLatin1(c.element)), QLatin1String(c.front));
  }
}

TEST_F(BarrierArt, HueShiftsFollowTheElementPalettes) {
  // Shadow's shift is measured from the aether art, from which its back is made.
  const struct {
    const char* element;
    double shift;
  } cases[] = {{"fire", 0},      {"poison", 0},    {"bleed", -37.1}, {"aether", -72.9},
               {"nature", 53.5}, {"shadow", 19.6}, {"electric", 0},  {"tech", 0},
               {"wind", 0},      {"physical", 0}};
  for (const auto& c : cases)
    EXPECT_NEAR(barrierBackHueShiftFor(QString::fromLatin1(c.element)), c.shift, 0.15) << c.element;
}

TEST_F(BarrierArt, RecolouringLeavesGreysAndTransparentPixelsAlone) {
  const QImage grey = filled(QColor(120, 120, 120));
  EXPECT_EQ(hueRotated(grey, 90), grey.convertToFormat(QImage::Format_RGBA8888));
  EXPECT_EQ(repalettedToHue(grey, 200), grey.convertToFormat(QImage::Format_RGBA8888));
  const QImage clear = filled(QColor(255, 0, 0, 0));
  EXPECT_EQ(hueRotated(clear, 90).pixelColor(0, 0).alpha(), 0);
  // Red still at 255 shows that the pixel was skipped, as a turn by 90 would have lowered it.
  EXPECT_EQ(hueRotated(clear, 90).pixelColor(0, 0).red(), 255);

  // max 200: saturation 0.13 needs min 174; 0.11 keeps its bytes.
  const QImage above = filled(QColor(200, 174, 174, 180));
  const QImage below = filled(QColor(200, 178, 178));
  EXPECT_NE(hueRotated(above, 120).pixelColor(0, 0), QColor(200, 174, 174, 180));
  EXPECT_EQ(hueRotated(above, 120).pixelColor(0, 0).alpha(), 180);
  EXPECT_EQ(hueRotated(below, 120).pixelColor(0, 0), QColor(200, 178, 178));

  // Pure red turned by 120 is pure green; a negative turn wraps; repalette sets the hue.
  EXPECT_EQ(hueRotated(filled(Qt::red), 120).pixelColor(0, 0), QColor(0, 255, 0));
  EXPECT_EQ(hueRotated(filled(Qt::red), -120).pixelColor(0, 0), QColor(0, 0, 255));
  // Green has hue 120, so adding 240 would come round to red; blue shows that the hue is set, not
  // added.
  EXPECT_EQ(repalettedToHue(filled(QColor(0, 255, 0)), 240).pixelColor(0, 0), QColor(0, 0, 255));
}

TEST_F(BarrierArt, BackBakeTurnsEachBackOnceAndDerivesShadowFromAether) {
  const QImage art = filled(QColor::fromHsvF(0.5f, 0.8f, 0.9f), 16, 8);
  // Shadow gets no art of its own here, so a shadow back found after the bake must have been
  // derived.
  for (const QString& e : barrierElements())
    if (e != QLatin1String("shadow")) registerImage(e + "_barrier_back_concept", art, 8);
  // Kept to compare the sheet object itself later: equal pixels would not show that the bake left
  // it in place.
  const auto fireBefore = fx::fxSheet(QStringLiteral("fire_barrier_back_concept"));
  bakeBarrierBacks();
  auto names = bakedBarrierBacks();
  names.sort();
  // A shift of 0 does not decide what is baked: tech and electric are listed, fire is not.
  EXPECT_EQ(names, (QStringList{"aether_barrier_back_concept", "bleed_barrier_back_concept",
                                "electric_barrier_back_concept", "nature_barrier_back_concept",
                                "shadow_barrier_back_concept", "tech_barrier_back_concept"}));
  EXPECT_EQ(fx::fxSheet(QStringLiteral("fire_barrier_back_concept")), fireBefore);
  const auto shadow = fx::fxSheet(QStringLiteral("shadow_barrier_back_concept"));
  ASSERT_TRUE(shadow);
  // The turn starts from the plain aether art. Starting from the baked aether back would add both
  // shifts, -72.9 + 19.6 = -53.3, and give other pixels.
  EXPECT_EQ(shadow->image(), hueRotated(art, barrierBackHueShiftFor(QStringLiteral("shadow"))));
  EXPECT_EQ(shadow->columns(), 2);  // the cell size is kept
  // The tints read a premultiplied twin of a baked back, and an unbaked back as it is.
  const auto twin = barrierBackForTints(QStringLiteral("shadow_barrier_back_concept"));
  ASSERT_TRUE(twin);
  EXPECT_EQ(twin->image(), shadow->image().convertToFormat(QImage::Format_ARGB32_Premultiplied));
  EXPECT_EQ(twin->columns(), 2);
  EXPECT_EQ(barrierBackForTints(QStringLiteral("fire_barrier_back_concept")), fireBefore);
  // No sheet was registered under this name, so there is nothing to hand out.
  EXPECT_FALSE(barrierBackForTints(QStringLiteral("wind_barrier_back")));
  // A second run bakes nothing again.
  const auto nature = fx::fxSheet(QStringLiteral("nature_barrier_back_concept"));
  bakeBarrierBacks();
  // The same object must still be there: baking again from the baked back would turn nature by 107
  // degrees instead of 53.5.
  EXPECT_EQ(fx::fxSheet(QStringLiteral("nature_barrier_back_concept")), nature);
}

// The effect sheets go with each battle, and the next battle's load registers the plain art
// again: a back baked for an earlier battle must be baked again, not taken as done.
TEST_F(BarrierArt, ABackRegisteredAfreshIsBakedAgain) {
  const QImage art = filled(QColor::fromHsvF(0.5f, 0.8f, 0.9f), 16, 8);
  for (int battle = 0; battle < 2; ++battle) {
    // Clears the sheets but leaves the record of baked backs, so the second battle meets names
    // still recorded from the first.
    fx::clearFxSheets();
    for (const QString& e : barrierElements())
      if (e != QLatin1String("shadow")) registerImage(e + "_barrier_back_concept", art, 8);
    bakeBarrierBacks();
    // Nature is baked from its own art and shadow from aether's, so both ways of making a back are
    // repeated.
    for (const char* element : {"nature", "shadow"}) {
      const auto back = fx::fxSheet(QString::fromLatin1(element) + "_barrier_back_concept");
      ASSERT_TRUE(back) << element << " in battle " << battle;
      EXPECT_EQ(back->image(),
                hueRotated(art, barrierBackHueShiftFor(QString::fromLatin1(element))))
          << element << " in battle " << battle;
    }
  }
}

TEST_F(BarrierArt, FrontBakeNeedsTheWindFront) {
  // With no wind front to tint, the bake adds no sheets, and this empty run must not stop the
  // later one from working.
  bakeBarrierFronts();
  for (const QString& e : barrierElements())
    EXPECT_FALSE(fx::fxSheet(QStringLiteral("wind_barrier_front@") + e));
  registerImage(QStringLiteral("wind_barrier_front"),
                filled(QColor::fromHsvF(194.f / 360, 0.6f, 0.9f), 20, 10), 10);
  bakeBarrierFronts();
  for (const QString& e : barrierElements()) {
    const auto sheet = fx::fxSheet(QStringLiteral("wind_barrier_front@") + e);
    ASSERT_TRUE(sheet) << e.toStdString();
    EXPECT_EQ(sheet->columns(), 2);
  }
  // Tinted towards different palettes, fire and tech differ.
  EXPECT_NE(fx::fxSheet(QStringLiteral("wind_barrier_front@fire"))->image(),
            fx::fxSheet(QStringLiteral("wind_barrier_front@nature"))->image());
}

TEST_F(BarrierArt, ProjectileSprites) {
  EXPECT_FALSE(projectileSpriteFor("fireball"));
  // The cell is known even without a sheet, so the missing sprite above is down to the sheet
  // alone.
  EXPECT_TRUE(fx::ability::hasProjectileCell("fireball"));
  registerImage(QStringLiteral("projectile_sheet"), filled(Qt::white, 256, 256), 64);
  const auto sprite = projectileSpriteFor("fireball");
  ASSERT_TRUE(sprite);
  // Rows and columns count from 0, so 2 * 64 = 128 on both axes.
  EXPECT_EQ(sprite->source(), QRectF(128, 128, 64, 64));  // row 2, column 2
  EXPECT_FALSE(projectileSpriteFor("bite"));
}
