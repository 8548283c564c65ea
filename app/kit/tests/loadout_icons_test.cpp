// The ability and item icons: sheet cell maths, the combo frame's icon cycle, gems and effect
// strip, the type looks, the glyph grids, and the portrait's path and crop.

#include "kit/utils/portrait_config.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/action_slot.h"
#include "kit/widgets/combined_ability_frame.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/pixel_glyphs.h"

#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

TEST(SheetCells, IndexToRowAndColumn) {
  const QSize sheet(1024, 1024);
  struct Case {
    int index;
    QRectF rect;
  };
  for (const Case c : {Case{0, {0, 0, 256, 256}}, Case{5, {256, 256, 256, 256}},
                       Case{15, {768, 768, 256, 256}}, Case{6, {512, 256, 256, 256}}})
    EXPECT_EQ(sheetCellRect(sheet, c.index), c.rect) << c.index;
}

TEST(CombinedFrameMaths, IconCycleFlashesTheFirst66Ms) {
  struct Case {
    int n;
    double ms;  // into the n × 900 ms cycle
    int component;
    bool flashing;
  };
  for (const Case c : {Case{1, 0, 0, true}, Case{1, 65, 0, true}, Case{1, 67, 0, false},
                       Case{1, 899, 0, false}, Case{5, 0, 0, true}, Case{5, 950, 1, true},
                       Case{5, 1000, 1, false}, Case{5, 4499, 4, false}, Case{5, 3620, 4, true}}) {
    const ComboIconPhase p = comboIconPhase(c.ms / (900.0 * c.n), c.n);
    EXPECT_EQ(p.component, c.component) << c.n << " @" << c.ms;
    EXPECT_EQ(p.flashing, c.flashing) << c.n << " @" << c.ms;
  }
}

TEST(CombinedFrameMaths, HighlightTravelsOverTheLitGemsAndWraps) {
  // Five lit gems: the highlight is on gem i when u × 5 = i + 0.5.
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(comboGemHighlight((i + 0.5) / 5, 5, i), 1.0);
  EXPECT_DOUBLE_EQ(comboGemHighlight(0.5, 5, 0), 0.0);
  // Wrapping: at u = 0 the highlight is half on the first and half on the last gem.
  EXPECT_DOUBLE_EQ(comboGemHighlight(0.0, 5, 0), 0.5);
  EXPECT_DOUBLE_EQ(comboGemHighlight(0.0, 5, 4), 0.5);
  // One lit gem stays lit through the sweep.
  EXPECT_DOUBLE_EQ(comboGemHighlight(0.5, 1, 0), 1.0);
}

TEST(CombinedFrameMaths, EffectStripFramesAndOpacity) {
  EXPECT_EQ(comboFxFrameCount(QSize(640, 64)), 10);
  EXPECT_EQ(comboFxFrameCount(QSize(64, 64)), 1);
  EXPECT_EQ(comboFxFrameCount(QSize(64 * 100, 64)), 64);
  EXPECT_EQ(comboFxFrameCount(QSize(10, 64)), 1);
  // Ten frames over 620 ms: 62 ms each.
  EXPECT_EQ(comboFxFrame(61.0 / 620, 10), 0);
  EXPECT_EQ(comboFxFrame(63.0 / 620, 10), 1);
  EXPECT_EQ(comboFxFrame(0.999, 10), 9);
  EXPECT_DOUBLE_EQ(comboFxOpacity(1), 0.58);
  EXPECT_DOUBLE_EQ(comboFxOpacity(5), 0.9);
  EXPECT_DOUBLE_EQ(comboFxOpacity(0), 0.58);
}

TEST(AbilityLooks, TypesRaritiesAndGlyphs) {
  struct Case {
    ActionType type;
    AbilityFrameType frame;
    QRgb tint;
    PixelGlyph glyph;
  };
  for (const Case c :
       {Case{ActionType::attack, AbilityFrameType::attack, 0xFFF44336, PixelGlyph::lightning},
        Case{ActionType::buff, AbilityFrameType::support, 0xFF2196F3, PixelGlyph::upArrow},
        Case{ActionType::deploy, AbilityFrameType::tactical, 0xFF2196F3, PixelGlyph::crosshair},
        Case{ActionType::zone, AbilityFrameType::attack, 0xFFFF9800, PixelGlyph::layers},
        Case{ActionType::heal, AbilityFrameType::heal, 0xFF4CAF50, PixelGlyph::heart}}) {
    const ActionTypeLook look = actionTypeLook(c.type);
    EXPECT_EQ(look.frame, c.frame);
    EXPECT_EQ(look.tint, QColor::fromRgba(c.tint));
    EXPECT_EQ(look.glyph, c.glyph);
  }
  EXPECT_EQ(comboRarityColors(ItemRarity::legendary).main, QColor(0xFFFFD54F));
  EXPECT_EQ(comboRarityColors(ItemRarity::rare).second, QColor(0xFF80CBC4));
  for (int g = 0; g <= int(PixelGlyph::gift); ++g) {
    const QStringList& rows = pixelGlyphRows(PixelGlyph(g));
    for (const QString& row : rows) EXPECT_EQ(row.size(), rows.size()) << "glyph " << g;
  }
}

TEST(FighterPortraitRules, OnlySpeciesNamesReadAFile) {
  EXPECT_EQ(FighterPortrait::referencePath("bear"), "assets/images/characters/bear/reference.png");
  EXPECT_EQ(FighterPortrait::referencePath("OWL"), "assets/images/characters/owl/reference.png");
  for (const char* text : {"unknown", "../../etc", "bear/../../x", ""})
    EXPECT_FALSE(FighterPortrait::referencePath(text)) << text;
  // A text that names no species fills the inner area (offset 0, scale 1).
  EXPECT_EQ(FighterPortrait::pictureRect("unknown", 100), QRectF(0, 0, 100, 100));
  EXPECT_EQ(FighterPortrait::pictureRect("Bear", 100),
            portraitImageRect(portraitConfigFor("bear"), 100));
}

TEST(ActionSlotLayout, SizeZeroTakesTheParentsWidth) {
  ui::GlobalKey slot;
  ui::testing::UiHarness h(
      ui::Align::make(
          {.alignment = ui::Alignment::topLeft(),
           .child = ui::SizedBox::make(
               {.width = 80,
                .child = ActionSlot::make({.ability = BattleAction::fireball(), .key = slot})})}),
      QSize(200, 200));
  h.pump();
  EXPECT_EQ(h.rectOf(slot), QRectF(0, 0, 80, 80));
}

}  // namespace
}  // namespace grivvet::kit

namespace grivvet::kit {
namespace {

// A portrait half outside a clipping parent (a scrolled list's viewport) draws only inside it.
TEST(FighterPortraitPaint, StaysInsideItsParentsClip) {
  const QColor ground(0xFF00FF00);
  ui::testing::UiHarness h(
      ui::ColoredBox(
          ground,
          ui::Align::make(
              {.alignment = ui::Alignment::topLeft(),
               .child = ui::Clip::rect(ui::SizedBox::make(
                   {.width = 100,
                    .height = 60,
                    .child = ui::Stack::make({.children = {ui::Positioned::make(
                                                  {.left = 0,
                                                   .top = 20,
                                                   .child = FighterPortrait::make(
                                                       {.species = "bear", .size = 96})})}})}))})),
      QSize(200, 200));
  const QImage& frame = h.pump();
  // Inside the clip the portrait shows; below it, only the ground.
  EXPECT_NE(ui::testing::pixel(frame, QPointF(48, 50)), ground);
  for (double y : {64.0, 80.0, 100.0})
    EXPECT_EQ(ui::testing::pixel(frame, QPointF(48, y)), ground) << y;
}

}  // namespace
}  // namespace grivvet::kit
