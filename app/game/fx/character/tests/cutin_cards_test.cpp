/*
 * Covers the path from a combined action to the cards of its cut-in: how damage is shared among
 * the parts, what each card carries, which colours the parts take, and which art a card loads. The
 * first tests call pure functions on actions picked from the game's own list. The art tests go
 * from the cell and file lookups to real card components, which need a sized host game and one
 * tick before their art is asked for.
 */
#include <gtest/gtest.h>

#include "constants/ability_icon_registry.h"
#include "fx/ability/ability_palette.h"
#include "fx/character/cutin_cards.h"
#include "fx/cut_in_card.h"
#include "fx/tests/fx_test_support.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {
// Walks the action list in order and takes the first match, so the tests follow the game data and
// not fixed ids. Combined actions are skipped because the tests build their own from single ones.
// An empty element matches any. The result is null when nothing matches, so callers assert it
// before reading through it.
ActionPtr firstOf(ActionType type, std::string_view element = {}) {
  for (const auto& a : BattleAction::allActionsList())
    if (a->type == type && !a->asCombined() &&
        (element.empty() || fx::ability::elementFor(*a) == element))
      return a;
  return nullptr;
}
}  // namespace

TEST(CutInCards, DamageSplitsByWeightWithLargestRemaindersFirst) {
  struct Row {
    const char* name;
    std::vector<double> weights;
    long long total;
    std::vector<long long> parts;
  };
  // Each part gets the floor of its share, and leftover points go to the largest remainders. With
  // 60, 20, 0 and a total of 100 the shares are 75, 25 and 0. With 10, 10, 0 and a total of 3 they
  // are 1.5 each: the floors leave one point, which goes to index 0. The parts must add up to the
  // total in every row, including the negative one and the one without weights.
  const Row rows[] = {
      {"worked example", {60, 20, 0}, 100, {75, 25, 0}},
      {"later buffs only: all to the first", {60, 0, 0}, 100, {100, 0, 0}},
      {"zero total", {60, 20}, 0, {0, 0}},
      {"negative total to the first", {60, 20}, -7, {-7, 0}},
      {"no weight at all", {0, 0}, 9, {9, 0}},
      {"equal remainders: the lower index first", {10, 10, 0}, 3, {2, 1, 0}},
      {"a zero weight never takes a leftover point", {1, 0, 1}, 3, {2, 0, 1}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(splitByWeights(row.weights, row.total), row.parts) << row.name;
}

TEST(CutInCards, CombinationWeighsLaterAttacksAtHalfPowerAndBuffsAtNothing) {
  const ActionPtr attack = firstOf(ActionType::attack);
  const ActionPtr buff = firstOf(ActionType::buff);
  ASSERT_TRUE(attack && buff);
  const auto combo = CombinedBattleAction::make({attack, attack, buff});
  const auto parts = cutInSplitDamage(*combo, 90);
  ASSERT_EQ(parts.size(), 3u);
  // The same attack stands in both places, so its power cancels out: weights P and P / 2 share 90
  // as 60 and 30. The buff keeps its place in the list with a part of 0, so the indices of parts
  // still match the components.
  EXPECT_EQ(parts, splitByWeights({double(attack->power), attack->power * 0.5, 0}, 90));
  EXPECT_EQ(parts[0] + parts[1], 90);
}

TEST(CutInCards, CardsCarryTheComponentsAndTheirTextForm) {
  const ActionPtr attack = firstOf(ActionType::attack);
  const ActionPtr heal = firstOf(ActionType::heal);
  const ActionPtr buff = firstOf(ActionType::buff);
  const ActionPtr deploy = firstOf(ActionType::deploy);
  ASSERT_TRUE(attack && heal && buff && deploy);
  // Attack and zone share frame 0, so a frame number can't be turned back into one action type.
  const std::pair<ActionType, int> frames[] = {{ActionType::attack, 0},
                                               {ActionType::zone, 0},
                                               {ActionType::heal, 1},
                                               {ActionType::buff, 2},
                                               {ActionType::deploy, 3}};
  for (const auto& [type, frame] : frames) EXPECT_EQ(cutInFrameTypeOf(type), frame);

  // The component cards keep the order of the combination, so index 1 is the heal with frame type
  // 1. The fused card is held apart from them and isn't counted among the three.
  const auto combo = CombinedBattleAction::make({attack, heal, deploy});
  const fx::CutInCards cards = cutInCardsOf(*combo);
  ASSERT_EQ(cards.components.size(), 3u);
  EXPECT_EQ(cards.components[1].frameType, 1);
  EXPECT_FALSE(cards.components[0].fused);
  EXPECT_TRUE(cards.fusedCard.fused);
  EXPECT_EQ(cards.components[0].title, QString::fromStdString(attack->name).toUpper());
  EXPECT_EQ(cutInPartNames(*combo), (QStringList{QString::fromStdString(attack->name).toUpper(),
                                                 QString::fromStdString(heal->name).toUpper(),
                                                 QString::fromStdString(deploy->name).toUpper()}));

  fx::CutInCard card;
  card.iconKey = "claw";
  card.title = "RUNE-STRIKE";
  card.rarity = 2;
  card.frameType = 3;
  // Rarity and frame type are written as the raw numbers on the card, and the fused mark is added
  // only when it is set.
  EXPECT_EQ(cutInCardText(card), "CutInCard(claw \"RUNE-STRIKE\" r2 t3)");
  card.fused = true;
  EXPECT_EQ(cutInCardText(card), "CutInCard(claw \"RUNE-STRIKE\" r2 t3 fused)");
}

TEST(CutInCards, PhysicalPartsTakeTheFallbackColour) {
  const ActionPtr physical = firstOf(ActionType::attack, "physical");
  const ActionPtr fire = firstOf(ActionType::attack, "fire");
  ASSERT_TRUE(physical && fire);
  const auto combo = CombinedBattleAction::make({physical, fire});
  const auto plain = cutInPartColors(*combo);
  // A physical part has no glow of its own here and takes the fixed fallback, while the fire part
  // takes the glow of its own palette.
  EXPECT_EQ(plain[0], 0xFF50C0B0u);
  EXPECT_EQ(plain[1], fx::ability::paletteFor(*fire)->glow);
  const auto& aether = *fx::abilityPalette("aether");
  // A palette passed in replaces the fixed fallback for the physical part.
  EXPECT_EQ(cutInPartColors(*combo, &aether)[0], aether.glow);
}

TEST(CutInCards, SparkNumbersAreFixedPerIndexAndInRange) {
  for (int i = 0; i < 26; ++i) {
    // The numbers depend on the index alone. Asking twice must give equal values, or sparks would
    // jump between frames when they are worked out anew.
    const auto a = fx::CutInCardComponent::sparkNumbers(i);
    EXPECT_EQ(a, fx::CutInCardComponent::sparkNumbers(i));
    for (double u : a) {
      EXPECT_GE(u, 0);
      EXPECT_LE(u, 1);
    }
  }
  EXPECT_NE(fx::CutInCardComponent::sparkNumbers(1), fx::CutInCardComponent::sparkNumbers(2));
  // Large indices wrap instead of overflowing.
  const auto big = fx::CutInCardComponent::sparkNumbers(1 << 30);
  for (double u : big) EXPECT_TRUE(u >= 0 && u <= 1);
}

TEST(CutInCardArt, FrameCellsHoldRarityAndTypeToTheGrid) {
  struct Row {
    bool fused;
    int rarity, type;
    QRect cell;
  };
  // Cells are 256 square, with rarity choosing the column and type the row: rarity 2, type 1
  // starts at (512, 256). Both are held to 0..3, so 7 and 9 land on (768, 768) and negatives on
  // the first cell. Fused cards have a single row, so their type has no effect on the cell.
  const Row rows[] = {{false, 0, 0, {0, 0, 256, 256}},     {false, 2, 1, {512, 256, 256, 256}},
                      {false, 7, 9, {768, 768, 256, 256}}, {false, -1, -2, {0, 0, 256, 256}},
                      {true, 3, 2, {768, 0, 256, 256}},    {true, 9, 0, {768, 0, 256, 256}}};
  for (const Row& r : rows)
    EXPECT_EQ(fx::CutInCardComponent::frameCell(r.fused, r.rarity, r.type), r.cell)
        << r.fused << " " << r.rarity << " " << r.type;
  EXPECT_EQ(fx::cutInIconSheetFile(3), "ui/special_moves_03.png");
  // The 0 is a fixed part of the name and not padding, so sheet 10 becomes 010. Sheet 12 falls in
  // the second set, whose numbers start over: 12 - 10 = 2.
  EXPECT_EQ(fx::cutInIconSheetFile(10), "ui/special_moves_010.png");
  EXPECT_EQ(fx::cutInIconSheetFile(12), "ui/core_moves_02.png");
}

// The icon registry's row wins over the sheet and cell a card carries.
TEST(CutInCardArt, IconComesFromTheRegistryFirst) {
  ASSERT_FALSE(AbilityIconRegistry::rows().empty());
  const auto& [key, info] = AbilityIconRegistry::rows().front();
  fx::CutInCard listed;
  listed.iconKey = key;
  // Sheet and cell are set one off from the registry's row, so the expected pair can only come
  // from the registry.
  listed.iconSheet = int(info.sheet) + 1;
  listed.iconCell = int(info.index) + 1;
  EXPECT_EQ(fx::CutInCardComponent::iconFor(listed),
            std::make_pair(int(info.sheet), int(info.index)));
  fx::CutInCard own;
  own.iconKey = "no such icon";
  own.iconSheet = 4;
  own.iconCell = 6;
  EXPECT_EQ(fx::CutInCardComponent::iconFor(own), std::make_pair(4, 6));
  // With no registry row to help, a sheet of 0 is passed through as 0 and not replaced by a
  // default.
  own.iconSheet = 0;
  EXPECT_EQ(fx::CutInCardComponent::iconFor(own).first, 0);
}

TEST(CutInCardArt, FusedCardsLoadTheirFrameAndSparkle) {
  fxtest::FakeHostGame game;
  game.resize(QSizeF(1280, 720));
  fx::CutInCard fused;
  fused.fused = true;
  fused.rarity = 3;
  fx::CutInCard plain;
  plain.iconSheet = 1;
  auto* a = game.addNew<fx::CutInCardComponent>(fused);
  auto* b = game.addNew<fx::CutInCardComponent>(plain);
  // The cards are added first and the art is checked after this tick, which passes no time but
  // lets the game take them in.
  game.tick(0);
  EXPECT_TRUE(a->hasFrameArt());
  EXPECT_TRUE(a->hasSparkleArt());
  // No icon sheet was set on the fused card, and its key is not set either, so it has a frame and
  // a sparkle but no icon.
  EXPECT_FALSE(a->hasIconArt());
  EXPECT_TRUE(b->hasFrameArt());
  EXPECT_FALSE(b->hasSparkleArt());
  EXPECT_TRUE(b->hasIconArt());
  EXPECT_EQ(b->iconSheetUsed(), 1);
}
