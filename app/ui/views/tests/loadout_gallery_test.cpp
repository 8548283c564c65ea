// Renders the loadout, card and reward views on the offscreen host into PNG files under the build
// tree (loadout_gallery/), for looking at; the checks only guard that each view draws something.

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <qcoro/qcorotask.h>

#include "core/services/app_asset_loader.h"
#include "grivvet/ui/navigator.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/combine_confirm_dialog.h"
#include "kit/widgets/dashboard_stats_panel.h"
#include "kit/widgets/equipment_slot.h"
#include "kit/widgets/fight_loop_panel.h"
#include "kit/widgets/inventory_grid.h"
#include "scene_test_support.h"
#include "simulation/combined_battle_action.h"
#include "ui/views/battle/victory_overlay.h"
#include "ui/views/cards/action_detail_card.h"
#include "ui/views/cards/item_detail_card.h"
#include "ui/views/rewards/reward_card.h"
#include "ui_test_support.h"
#include "visuals/bitmap_font.h"

using namespace grivvet;
using namespace grivvet::app;
using ui::testing::UiHarness;

namespace {

// Builds views from sample data, runs each for a moment in a UiHarness on a 1280 by 720 page and
// writes the last frame as a PNG. Both tests load the art first, then wrap each view in a gallery
// page that gives it a route and a plain backdrop. Two of the harness frames are also checked for
// drawn content; the other images are only written. The fusion ceremony needs no harness: its
// painter draws straight onto a QImage, at four moments side by side.
void loadArt() {
  // Exceptions end here, so the gallery still renders with whatever art did load.
  try {
    auto t = AppAssetLoader::loadAssets();
    QCoro::waitFor(t);
  } catch (...) {
  }
  // The font is loaded by itself only when the step above left no shared one, as when it threw
  // before reaching it.
  if (!visuals::BitmapFont::shared()) {
    try {
      auto f = visuals::BitmapFont::load();
      QCoro::waitFor(f);
    } catch (...) {
    }
  }
}

// Writes below the working directory of the test run. mkpath also succeeds when the folder is
// already there, and a picture of the same name from an earlier run is replaced.
void save(const QImage& img, const QString& name) {
  const QString dir = QDir::currentPath() + QStringLiteral("/loadout_gallery");
  QDir().mkpath(dir);
  img.save(dir + "/" + name + ".png");
}

ui::WidgetPtr inGalleryPage(ui::WidgetPtr child) {
  // The builder holds its own copy of the child pointer, because it runs after this function has
  // returned.
  return ui::Navigator::make(
      {.initialRoute = ui::PageRoute::make({.builder = [child](ui::BuildContext&) {
         // The backdrop stands first in the stack, so it lies under the child.
         return ui::Stack::make({.fit = ui::StackFit::Expand,
                                 .children = {ui::ColoredBox(QColor(0xFF2A1E18)), child}});
       }})});
}

// Samples every seventh pixel both ways and compares it with the top left one, so a page showing
// only its backdrop gives false. On 1280 by 720 that is at most 183 by 103 samples; a detail
// thinner than seven pixels can fall between them. The image must not be empty, since pixel (0, 0)
// is read first.
bool drawsSomething(const QImage& img) {
  const QColor first = img.pixelColor(0, 0);
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7)
      if (img.pixelColor(x, y) != first) return true;
  return false;
}

// Kind 0 gives an item and kind 1 an action; any other number gives gold.
RewardOption option(RewardRarity rarity, int kind) {
  RewardOption o;
  o.rarity = rarity;
  o.title = "Reward";
  o.description = "A reward of the battle, shown on its card.";
  if (kind == 0) {
    o.type = RewardType::item;
    o.item = Item::voidBlade();
  } else if (kind == 1) {
    o.type = RewardType::action;
    // The level is set on a copy, and the upgrade flag goes with it.
    o.action = BattleAction::fireball()->copyWithLevel(2);
    o.isUpgrade = true;
  } else {
    o.type = RewardType::gold;
    // Replaces the general title set above; item and action stay unset for gold.
    o.title = "150 Gold";
  }
  return o;
}

}  // namespace

// Each block is a scope of its own, so its harness and widget tree are gone before the next block
// builds another.
TEST(LoadoutGallery, CardsRewardsAndLoadoutPanels) {
  loadArt();
  {
    UiHarness h(inGalleryPage(ActionDetailCard({.action = BattleAction::fireball(),
                                                .onClose = [] {},
                                                .onAddToLoop = [] {},
                                                .onCombine = [] {}})),
                QSize(1280, 720));
    h.pumpFor(0.3);
    const QImage& img = h.pump();
    EXPECT_TRUE(drawsSomething(img));
    save(img, "action_detail_card");
  }
  {
    UiHarness h(
        inGalleryPage(ItemDetailCard(
            {.item = Item::voidBlade(), .onClose = [] {}, .onUnequip = [] {}, .isEquipped = true})),
        QSize(1280, 720));
    h.pumpFor(0.3);
    save(h.pump(), "item_detail_card");
  }
  {
    ui::WidgetList cards;
    const RewardRarity rarities[] = {RewardRarity::common, RewardRarity::uncommon,
                                     RewardRarity::rare, RewardRarity::epic,
                                     RewardRarity::legendary};
    // i % 3 deals out the kinds in turn: common item, uncommon action, rare gold, epic item,
    // legendary action.
    for (int i = 0; i < 5; ++i)
      cards.push_back(RewardCard::make({.option = option(rarities[i], i % 3), .onSelect = [] {}}));
    // The box scales the row of five cards to the page, whatever their natural width is.
    UiHarness h(
        inGalleryPage(ui::Center(ui::FittedBox::make(
            {.child = ui::Row(
                 {.mainAxisSize = ui::MainAxisSize::Min, .spacing = 30, .children = cards})}))),
        QSize(1280, 720));
    h.pumpFor(0.5);
    save(h.pump(), "reward_cards");
  }
  {
    std::vector<EntrySlot> slots;
    // One counter runs through both loops, so slot indexes go on without a gap: actions take 0 to
    // 13 at most, and items follow from there up to 21. In four columns, 22 slots make five full
    // rows and two more.
    int i = 0;
    for (const auto& a : BattleAction::allActionsList()) {
      if (i >= 14) break;
      slots.push_back({.slotType = SlotType::inventory,
                       .slotIndex = i++,
                       .item = nullptr,
                       .action = a,
                       .level = 1});
    }
    for (const auto& it : Item::allItems()) {
      if (i >= 22) break;
      slots.push_back({.slotType = SlotType::inventory,
                       .slotIndex = i++,
                       .item = it,
                       .action = nullptr,
                       .level = 1});
    }
    Inventory inv;
    inv.slots = slots;
    // Slots 0 to 5 must hold actions here and in the loop below, so the action list needs at least
    // six entries; with fewer, these places would hold items with a null action.
    const auto combo =
        CombinedBattleAction::make({slots[0].action, slots[1].action, slots[2].action});
    std::vector<ActionPtr> loop{combo, slots[3].action, slots[4].action, slots[5].action};
    // Naming slot 0 as the combine source shows the grid in the middle of a combine.
    auto grid =
        kit::InventoryGrid::make({.inventory = inv, .columns = 4, .combineSource = slots[0]});
    auto strip = kit::FightLoopPanel::make({.abilities = loop});
    ui::WidgetList gear;
    const ItemSlot positions[] = {ItemSlot::head, ItemSlot::body, ItemSlot::mainHand,
                                  ItemSlot::secondary};
    // Only the third position, the main hand, is filled; the other three show as empty slots.
    for (int g = 0; g < 4; ++g)
      gear.push_back(ui::SizedBox::make(
          {.width = 90,
           .height = 90,
           .child = kit::EquipmentSlot::make(
               {.position = positions[g], .item = g == 2 ? Item::voidBlade() : nullptr})}));
    auto fighter = game::testing::fighterOf(Species::owl, "owl");
    // The harness is declared after the fighter and the inventory, so it is destroyed before them.
    // Without loaded sprite sheets the stats panel gets an empty image, which avoids reading
    // through a null pointer.
    UiHarness h(
        inGalleryPage(ui::Row(
            {.children = {ui::SizedBox::make({.width = 320, .height = 700, .child = grid}),
                          ui::Column(
                              {.mainAxisSize = ui::MainAxisSize::Min,
                               .spacing = 20,
                               .children = {ui::Row({.mainAxisSize = ui::MainAxisSize::Min,
                                                     .spacing = 10,
                                                     .children = gear}),
                                            ui::SizedBox::make(
                                                {.width = 700, .height = 100, .child = strip}),
                                            ui::SizedBox::make(
                                                {.width = 260,
                                                 .height = 260,
                                                 .child = kit::DashboardStatsPanel(
                                                     *fighter,
                                                     AppAssetLoader::spriteSheets()
                                                         ? AppAssetLoader::spriteSheets()->value(
                                                               "stats_icons")
                                                         : QImage(),
                                                     fighter->baseStats)}),
                                            kit::RankUpBubble::make(5)}})}})),
        QSize(1280, 720));
    h.pumpFor(0.5);
    save(h.pump(), "loadout_panels_veil");
  }
  {
    // The partner is the first plain ability of the same rarity with another id. If there is none,
    // the assertion ends the test before the preview is asked to combine a null action.
    const auto a = BattleAction::fireball();
    std::shared_ptr<const CombinedBattleAction> combo;
    ActionPtr b;
    for (const auto& x : BattleAction::allActionsList())
      if (x->rarity == a->rarity && x->id != a->id && !x->asCombined()) {
        b = x;
        break;
      }
    ASSERT_TRUE(b);
    combo = kit::combinePreview(a, b);
    // Four panels of 340 by 190 in one row, 1360 pixels wide.
    QImage sheet(340 * 4, 190, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xFF2A1E18));
    kit::FusionCeremonyPainter painter(nullptr, combo, b, a, AppAssetLoader::spriteSheets(),
                                       kit::AbilityAssetLoader::frameSheet(), 0,
                                       int(combo->rarity));
    QPainter p(&sheet);
    const double ts[] = {0.1, 0.36, 0.55, 0.95};
    // Panels start at x 0, 340, 680 and 1020. Saving and restoring around each one keeps the
    // offsets from adding up and drops any painter state left by the panel before.
    for (int i = 0; i < 4; ++i) {
      p.save();
      p.translate(340 * i, 0);
      painter.paintAt(p, QSizeF(340, 190), ts[i]);
      p.restore();
    }
    // The painter is still in scope, so it has to be ended before the image is written.
    p.end();
    save(sheet, "fusion_ceremony");
  }
}

TEST(LoadoutGallery, VictoryOverlayWonAndLost) {
  loadArt();
  for (bool won : {true, false}) {
    game::testing::DecidedBattle battle;
    BattleResult r = battle.result;
    // Changes a copy of the decided battle's result, so one fixture serves for both a win and a
    // loss. The timeout flag is set in both cases.
    r.winnerId = won ? battle.left->id : battle.right->id;
    r.isTimeout = true;
    BattleOutcome outcome;
    outcome.goldReward = 40;
    outcome.xpReward = 60;
    for (auto rarity : {RewardRarity::rare, RewardRarity::epic, RewardRarity::legendary})
      outcome.itemRewards.push_back(option(rarity, 0));
    // The overlay gets a bare pointer to the game, so the scene is declared before the harness and
    // outlives it.
    game::testing::SceneRig scene(battle.left, battle.right, r, 7, true, outcome);
    UiHarness h(inGalleryPage(VictoryOverlay::make({.game = scene.game.get(), .onExit = [] {}})),
                QSize(1280, 720));
    // Timers and frames move together in steps of 16 ms. The last step is not shortened: 2100 ms
    // takes 132 steps and comes to 2112.
    auto ms = [&](int total) {
      for (int left = total; left > 0; left -= 16) {
        h.timers.advance(std::chrono::milliseconds(16));
        h.pump(0.016);
      }
    };
    // The won case needs two taps at the same place with a short wait between them, then runs 1150
    // ms more so that the picture catches what the second tap started. The lost case is only left
    // to run.
    if (won) {
      ms(2100);
      h.tap({640, 472});
      ms(100);
      h.tap({640, 472});
      ms(700 + 450);
    } else {
      ms(3200);
    }
    const QImage& img = h.pump();
    EXPECT_TRUE(drawsSomething(img));
    save(img, won ? "victory_won_cards_flying" : "victory_lost_timeout");
  }
}
