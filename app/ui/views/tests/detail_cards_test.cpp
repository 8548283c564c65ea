// The texts and rules of the ability and item detail cards, and the cards on the offscreen host:
// the dimmed layer closes them, the panel does not, and the footer follows the callbacks.

#include <gtest/gtest.h>

#include "grivvet/ui/basic.h"
#include "grivvet/ui/navigator.h"
#include "simulation/combined_battle_action.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"
#include "ui/views/cards/action_detail_card.h"
#include "ui/views/cards/detail_card_shell.h"
#include "ui/views/cards/item_detail_card.h"
#include "ui_test_support.h"

using namespace grivvet;
using namespace grivvet::app;
using ui::testing::UiHarness;

namespace {

// A page of a navigator (dialogs, tooltips and pushed pages need one above them).
ui::WidgetPtr inPage(ui::WidgetPtr child) {
  // The builder keeps its own reference to the child and returns the same widget whenever the page
  // is built.
  return ui::Navigator::make({.initialRoute = ui::PageRoute::make(
                                  {.builder = [child](ui::BuildContext&) { return child; }})});
}

// The edit is applied to a copy of fireball, so a test states just the fields it cares about and
// the ability that other tests use stays as it was.
ActionPtr editedAbility(const std::function<void(BattleAction&)>& edit) {
  return BattleAction::fireball()->copyWith(edit);
}

}  // namespace

TEST(EffectDisplayText, DurationAndTheKindsExtraValue) {
  // The durations are chosen for the "Lasts n turns" sentence, which appears for 2 and 3 turns and
  // is left out for 1.
  const DoTEffect dot({.description = "Burning", .duration = 3, .damagePerTurn = 4});
  const HealOverTimeEffect hot({.description = "Mending", .duration = 1, .healAmount = 6});
  const DamageBuffEffect quarter({.description = "Fury", .duration = 2, .multiplier = 1.25});
  // 1.2 - 1 is 0.19999… in binary: truncated it would read +19.
  const DamageBuffEffect fifth({.description = "Fury", .duration = 1, .multiplier = 1.2});
  const DamageBuffEffect flat(
      {.description = "Edge", .duration = 1, .multiplier = 1.0, .flatBonus = 5});
  // With a multiplier of 1 and no flat bonus there is no value to show, so the brackets disappear
  // as well.
  const DamageBuffEffect none({.description = "Calm", .duration = 1, .multiplier = 1.0});
  const struct {
    // Points at the effects above, which live until the test ends.
    const StatusEffect* effect;
    const char* text;
  } cases[] = {{&dot, "Burning. Lasts 3 turns. (4 DMG)"},
               {&hot, "Mending (6 HP)"},
               {&quarter, "Fury. Lasts 2 turns. (+25%)"},
               {&fifth, "Fury (+20%)"},
               {&flat, "Edge (+5)"},
               {&none, "Calm"}};
  for (const auto& c : cases) EXPECT_EQ(effectDisplayText(*c.effect), QString::fromLatin1(c.text));
  EXPECT_EQ(effectKindColor(dot), QColor(0xFF8E24AA));
  EXPECT_EQ(effectKindColor(quarter), QColor(0xFF5C6BC0));
}

TEST(ActionDetailCardRules, DescriptionEnergyAndFooter) {
  const ActionPtr attack = editedAbility([](BattleAction& a) {
    // An empty description is what makes the card write its own sentence; the last ability here
    // shows that a given text wins.
    a.description.clear();
    a.type = ActionType::attack;
    a.power = 20;
    a.level = 3;
  });
  // The sentence uses the power at the ability's level: 20 at level 3 becomes 23, while the heal's
  // 10 at level 1 stays 10.
  EXPECT_EQ(actionCardDescription(*attack), "Deals 23 damage to the opponent.");
  const ActionPtr heal = editedAbility([](BattleAction& a) {
    a.description.clear();
    a.type = ActionType::heal;
    a.power = 10;
    a.level = 1;
  });
  EXPECT_EQ(actionCardDescription(*heal), "Restores 10 health to self.");
  const ActionPtr own = editedAbility([](BattleAction& a) { a.description = "Own words"; });
  EXPECT_EQ(actionCardDescription(*own), "Own words");

  struct Case {
    std::int64_t cost, gain;
    std::int64_t value;
    EnergyStat::Marker marker;
    const char* key;
  };
  // A gain takes precedence: with cost 12 and gain 5 the card shows +5 under GAIN and not the
  // cost. With both at zero the value is 0 without a sign.
  for (const Case c : {Case{0, 0, 0, EnergyStat::Marker::none, "AET"},
                       Case{12, 0, 12, EnergyStat::Marker::minus, "AET"},
                       Case{12, 5, 5, EnergyStat::Marker::plus, "GAIN"}}) {
    const ActionPtr a = editedAbility([&](BattleAction& b) {
      b.energyCost = c.cost;
      b.energyGain = c.gain;
    });
    const EnergyStat e = actionEnergyStat(*a);
    EXPECT_EQ(e.value, c.value);
    EXPECT_EQ(e.marker, c.marker);
    EXPECT_EQ(e.statKey, QString::fromLatin1(c.key));
  }

  // The labels depend on whether a callback is set, so an empty one is enough.
  const auto cb = [] {};
  struct Footer {
    const char* name;
    ActionDetailCardArgs args;
    QStringList labels;
  };
  // A button needs its callback, and being in the loop rules out ADD TO LOOP even when that
  // callback is given. The labels come in a fixed order, REMOVE, COMBINE, SPLIT, and the split
  // cost is added when there is one.
  const std::vector<Footer> footers{
      {"read-only", {.action = attack}, {}},
      {"inventory", {.action = attack, .onAddToLoop = cb}, {"ADD TO LOOP"}},
      {"loop", {.action = attack, .onRemove = cb, .isInLoop = true}, {"REMOVE"}},
      {"loop without remove", {.action = attack, .onAddToLoop = cb, .isInLoop = true}, {}},
      {"everything",
       {.action = attack,
        .onRemove = cb,
        .isInLoop = true,
        .onCombine = cb,
        .onSplit = cb,
        .splitCost = 1200},
       {"REMOVE", "COMBINE", "SPLIT (1200 G)"}},
      {"split without a cost", {.action = attack, .onSplit = cb}, {"SPLIT"}}};
  for (const auto& f : footers) EXPECT_EQ(actionFooterLabels(f.args), f.labels) << f.name;
}

TEST(DetailCardShellRules, StatRowsAndItemTexts) {
  // One or three stats share a single row. Four and five go in pairs with any odd one last: 5
  // gives 2, 2, 1.
  const std::vector<std::pair<int, std::vector<int>>> rows{
      {0, {}}, {1, {1}}, {3, {3}}, {4, {2, 2}}, {5, {2, 2, 1}}};
  for (const auto& [n, want] : rows) EXPECT_EQ(detailStatRows(n), want) << n;

  EXPECT_EQ(itemSlotDisplayName(ItemSlot::mainHand), "MAIN HAND");
  EXPECT_EQ(itemSlotDisplayName(ItemSlot::head), "HEAD");
  EXPECT_EQ(itemSlotDisplayName(ItemSlot::secondary), "SECONDARY");

  // Stats of zero get no row, so an item without bonuses has an empty list.
  EXPECT_TRUE(itemStatRows(Stats{0, 0, 0, 0, 0}).empty());
  const auto stats = itemStatRows(Stats{5, -3, 0, 0, 10});
  // The rows are indexed next, so a wrong count must stop the test. The two zeros are skipped,
  // which moves the fifth stat up to index 2.
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_EQ(stats[0].statKey, "HP");
  EXPECT_EQ(stats[1].value, "-3");
  EXPECT_EQ(stats[1].color, QColor(0xFFFF5252)) << "a negative bonus reads in red";
  EXPECT_EQ(stats[2].statKey, "AET");
}

TEST(DetailCardShell, TheDimmedLayerClosesAndThePanelDoesNot) {
  // Declared before the harness, because the close callback holds a reference to it.
  int closes = 0;
  UiHarness h(
      inPage(ActionDetailCard({.action = BattleAction::fireball(), .onClose = [&] { ++closes; }})),
      QSize(1280, 720));
  h.pump();
  h.tap({640, 120});  // the panel's title area
  EXPECT_EQ(closes, 0);
  // Near the page's corner, well away from the centred panel.
  h.tap({20, 20});
  EXPECT_EQ(closes, 1);
}

TEST(ActionDetailCard, ACardOfACombinedAbilityBuilds) {
  // Two abilities joined into one, so the card has to lay out a combination instead of a single
  // ability.
  const auto combo =
      CombinedBattleAction::make({BattleAction::fireball(), BattleAction::forcefield()});
  UiHarness h(inPage(ActionDetailCard(
                  {.action = combo, .onClose = [] {}, .onSplit = [] {}, .splitCost = 50})),
              QSize(1280, 720));
  // Reaching the end is the check: the card builds and runs for 0.2 s without failing, and nothing
  // about its contents is compared.
  h.pumpFor(0.2);
  SUCCEED();
}
