// Reward options: which layout, the upgrade line, the card size and accent, the badge, the pop-up
// profile, and the server icon path that is read only inside the image folder.

#include <gtest/gtest.h>

#include "core/curves.h"
#include "models/species.h"
#include "ui/views/rewards/reward_card.h"
#include "ui/views/rewards/reward_visuals.h"
#include "ui_test_support.h"

using namespace grivvet;
using namespace grivvet::app;

// The layout follows the option's type, except that a character also needs a species: without one
// it falls back to the resource layout that gold uses.
TEST(RewardContentRules, LayoutChoiceAndUpgradeLine) {
  RewardOption ability;
  ability.action = BattleAction::fireball()->copyWithLevel(3);
  ability.type = RewardType::action;
  RewardOption item;
  item.item = Item::ironSword();
  item.type = RewardType::item;
  RewardOption character;
  character.type = RewardType::character;
  character.characterSpecies = Species::owl;
  RewardOption characterWithoutSpecies;
  characterWithoutSpecies.type = RewardType::character;
  RewardOption gold;
  gold.type = RewardType::gold;
  EXPECT_EQ(rewardLayoutOf(ability), RewardLayout::ability);
  EXPECT_EQ(rewardLayoutOf(item), RewardLayout::item);
  EXPECT_EQ(rewardLayoutOf(character), RewardLayout::character);
  EXPECT_EQ(rewardLayoutOf(characterWithoutSpecies), RewardLayout::resource);
  EXPECT_EQ(rewardLayoutOf(gold), RewardLayout::resource);

  // The option already carries a level 3 action here, so the absent line shows that isUpgrade
  // decides, not the action.
  EXPECT_FALSE(rewardUpgradeLine(ability, nullptr));
  ability.isUpgrade = true;
  // Held in a variable because the call below takes a raw pointer. With level 2 present the line
  // names both levels; with none it names only the target.
  const ActionPtr present = BattleAction::fireball()->copyWithLevel(2);
  EXPECT_EQ(*rewardUpgradeLine(ability, present.get()), "LVL 2 -> 3");
  EXPECT_EQ(*rewardUpgradeLine(ability, nullptr), "UPGRADE TO LVL 3");
}

TEST(RewardVisualsRules, ServerIconPathsStayInsideTheImageFolder) {
  // Accepted paths come back with assets/images/ in front; the rest give no path at all.
  // ui/../../x.png starts in a valid subfolder, but its second parent step climbs above the image
  // folder. An empty path is refused too.
  const std::vector<std::pair<std::string, std::optional<QString>>> cases{
      {"ui/coin.png", "assets/images/ui/coin.png"},
      {"rewards/gift_box.png", "assets/images/rewards/gift_box.png"},
      {"../../secrets.txt", std::nullopt},
      {"ui/../../x.png", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"C:/Windows/x.png", std::nullopt},
      {"https://example.com/x.png", std::nullopt},
      {"file:///x.png", std::nullopt},
      {"ui\\..\\x.png", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [path, want] : cases) EXPECT_EQ(safeRewardIconPath(path), want) << path;
}

TEST(RewardCardRules, SizeAccentAndBadge) {
  // The widths fit a fifth of the screen held between 240 and 600: 1000 would give 200 and is
  // raised, 2000 gives 400, 4000 would give 800 and is cut. Each height is 1.62 times the width.
  const std::vector<std::pair<double, QSizeF>> sizes{
      {1000, {240, 388.8}}, {2000, {400, 648}}, {4000, {600, 972}}};
  for (const auto& [screen, want] : sizes) {
    const QSizeF got = rewardCardSize(screen);
    EXPECT_DOUBLE_EQ(got.width(), want.width()) << screen;
    EXPECT_NEAR(got.height(), want.height(), 1e-9) << screen;
  }
  RewardOption o;
  o.rarity = RewardRarity::legendary;
  EXPECT_EQ(rewardCardColor(o), QColor(0xFFFFAB40));
  o.color = 0xFFFF0000;
  EXPECT_EQ(rewardCardColor(o), QColor(0xFFFF0000)) << "the option's own colour wins on cards";
  // fromRgba keeps the alpha of 0xB3; the QColor(QRgb) constructor used for the opaque colours
  // ignores alpha.
  EXPECT_EQ(rewardRarityColor(RewardRarity::common), QColor::fromRgba(0xB3FFFFFF));
  EXPECT_EQ(rewardRarityColor(RewardRarity::rare), QColor(0xFF448AFF));
  EXPECT_EQ(rewardBadgeText(o), "NEW");
  o.isUpgrade = true;
  EXPECT_EQ(rewardBadgeText(o), "UPGRADE");
}

TEST(RewardCardRules, EpicAndLegendaryGlowReachesPastTheCardsEdge) {
  // The glow was once cut off at the card's edge; on black, the glow alone lights up there.
  for (const RewardRarity rarity : {RewardRarity::rare, RewardRarity::epic}) {
    // Both passes show the same gold content, so rarity alone can change the sampled pixel.
    RewardOption o;
    o.type = RewardType::gold;
    o.goldValue = 10;
    o.rarity = rarity;
    ui::testing::UiHarness h(
        ui::Stack::make(
            {.fit = ui::StackFit::Expand,
             .children = {ui::ColoredBox(Qt::black),
                          ui::Center(RewardCard::make({.option = o, .showShadow = false}))}}),
        QSize(1280, 720));
    h.pumpFor(0.1);
    const QSizeF card = rewardCardSize(1280);
    // Six pixels left of the card's edge at mid-height; for a 256-wide card that is x = 640 - 128
    // - 6 = 506.
    const QPointF left(640 - card.width() / 2 - 6, 360);
    const QColor outside = ui::testing::pixel(h.pump(), left);
    if (rarity == RewardRarity::epic)
      EXPECT_GT(outside.red() + outside.blue(), 40) << "the epic glow shows outside the card";
    else
      EXPECT_EQ(outside, QColor(Qt::black)) << "no glow below epic";
  }
}

TEST(RewardPopupProfile, GrowsHoldsSwellsAndFades) {
  struct Case {
    double t, scale, opacity;
  };
  // Growth ends at 0.3 s and the hold at 1.2 s. The swell then takes 0.3 s, so 1.35 s is its
  // halfway point, easeIn(0.5), and also the last moment of full opacity.
  for (const Case c : {Case{0, 0, 1}, Case{0.3, 1.2, 1}, Case{0.8, 1.2, 1}, Case{1.2, 1.2, 1},
                       Case{1.35, 1.2 + 0.3 * Curves::easeIn(0.5), 1}, Case{1.5, 1.5, 0}}) {
    const RewardPopupFrame f = rewardPopupFrame(c.t);
    EXPECT_NEAR(f.scale, c.scale, 1e-9) << c.t;
    EXPECT_NEAR(f.opacity, c.opacity, 1e-9) << c.t;
  }
  EXPECT_GT(rewardPopupFrame(0.2).scale, 1.2) << "the ease-out-back overshoots before 300 ms";
  // The fade fills only the last 0.15 s: (1.425 - 1.35) / 0.15 = 0.5.
  EXPECT_NEAR(rewardPopupFrame(1.425).opacity, 0.5, 1e-9);
}
