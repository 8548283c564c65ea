// Character card sizing, styling and stat bars; a rendering for the gallery.
#include "ui/widgets/character_card.h"

#include "simulation/fighter.h"

#include "kit_gallery.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

TEST(CharacterCardTest, WidthAndBars) {
  // The widths fit a fifth of the screen within 240 to 600: 1280 gives 256, 1000 would give 200
  // and is raised, 3200 would give 640 and is cut.
  EXPECT_DOUBLE_EQ(characterCardWidth(1280), 256);
  EXPECT_DOUBLE_EQ(1.62 * characterCardWidth(1280), 414.72);
  EXPECT_DOUBLE_EQ(characterCardWidth(1000), 240);
  EXPECT_DOUBLE_EQ(characterCardWidth(3200), 600);
  // A stat of 20 fills the bar, so 10 fills half; values beyond either end are clamped to 0 or 1.
  EXPECT_DOUBLE_EQ(statBarFraction(10), 0.5);
  EXPECT_DOUBLE_EQ(statBarFraction(20), 1);
  EXPECT_DOUBLE_EQ(statBarFraction(35), 1);
  EXPECT_DOUBLE_EQ(statBarFraction(-3), 0);
}

TEST(CharacterCardTest, SpeciesStyling) {
  EXPECT_EQ(characterCardStyle(Species::bear, 3).pattern, BackgroundPattern::bamboo);
  EXPECT_EQ(characterCardStyle(Species::bear, 3).theme.base, backgroundThemes()[1].base);
  EXPECT_EQ(characterCardStyle(Species::lizard, 0).nameColor, QColor(0xFF6BFF6B));
  EXPECT_EQ(characterCardStyle(Species::fox, 0).pattern, BackgroundPattern::swirl);
  const CardStyle owl = characterCardStyle(Species::owl, 7);
  EXPECT_EQ(owl.pattern, BackgroundPattern::checker);
  EXPECT_EQ(owl.theme.base, backgroundThemes()[1].base);
  EXPECT_EQ(owl.nameColor, QColor(Qt::white));
}

TEST(KitGallery, CharacterCards) {
  loadGalleryFont();
  ui::WidgetList cards;
  int index = 0;
  for (Species s : {Species::bear, Species::lizard, Species::fox, Species::owl}) {
    // The stats differ from each other so that the bars can be told apart in the saved picture.
    auto fighter = std::make_shared<const Fighter>(Fighter::Init{.id = "f", .name = std::string(nameOf(s)) + "y", .species = s,
                                                                .baseStats = {.health = 100, .attack = 12, .defense = 8, .speed = 16}});
    // A copy for the lambda to capture by value: the builder can run after index has moved on.
    // Capturing fighter by value likewise keeps it alive for later builds.
    const int i = index++;
    cards.push_back(ReflectedCard::make({.builder = [fighter, i](ui::BuildContext&, bool hovered, bool reflection) {
      return CharacterCard({.fighter = fighter, .index = i, .isHovered = hovered, .showShadow = !reflection});
    }}));
  }
  ui::testing::UiHarness h(ui::ColoredBox(QColor(0xFF1A1A2E), ui::Align::make({.alignment = ui::Alignment::topCenter(),
                                                                                 .child = ui::Padding::make({.padding = ui::EdgeInsets::all(30),
                                                                                     .child = ui::Row({.mainAxisSize = ui::MainAxisSize::Min, .children = cards})})})),
                           QSize(1280, 720));
  h.pumpFor(0.5);
  const QImage& img = h.pump();
  saveGalleryImage(img, "kit_character_cards");
  // Checks only that something covers the background. Four 256-wide cards without gaps would start
  // at x = 640 - 512 = 128, which puts this point inside the first one.
  EXPECT_NE(img.pixelColor(190, 300), QColor(0xFF1A1A2E));
}

}  // namespace
}  // namespace grivvet::kit
