// The dashboard's loadout: the drop protocol driven through real drags between the GEAR,
// INVENTORY and FIGHT LOOP sections, the background and another panel; the sections' rules,
// reward marks, combine partners, the select-mode tap and the split texts.

#include "ui/screens/dashboard/dashboard_loadout.h"

#include "grivvet/ui/navigator.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/panels.h"
#include "simulation/combine_rules.h"
#include "simulation/combined_battle_action.h"
#include "ui_test_support.h"

#include <gmock/gmock.h>

namespace grivvet::app {
namespace {

using ui::testing::UiHarness;

// Writes an absent index as "-", so it can't be mistaken for cell 0: an ability taken from
// inventory cell 0 with no loop source logs as "inv0 loop-".
std::string opt(std::optional<std::int64_t> v) {
  return v ? std::to_string(*v) : std::string("-");
}

// Two commons that combine, a third common for the loop, one ability of another rarity, a head
// item and a body item.
struct Kit {
  ActionPtr a, b, x, other, otherLoop;
  ItemPtr head, body;
  // Picks from the game's own lists instead of naming ids, so which abilities and items a test
  // gets follows the order of those lists.
  Kit() {
    std::vector<ActionPtr> commons;
    for (const auto& s : BattleAction::allActionsList()) {
      // Leaves out abilities that are already combined, so the five picks below are plain ones.
      if (dynamic_cast<const CombinedBattleAction*>(s.get())) continue;
      if (s->rarity == ItemRarity::common) {
        commons.push_back(s);
      } else if (!other) {
        // The first ability that isn't common becomes other, and the next of the same rarity under
        // another id becomes otherLoop. Both differ in rarity from a, b and x, so a common dropped
        // on their cells doesn't meet a combine partner.
        other = s;
      } else if (!otherLoop && s->rarity == other->rarity && s->id != other->id) {
        otherLoop = s;
      }
    }
    // There is no break: the !a guard keeps the first pair found and, being tested first, also
    // spares the remaining pairs the validation. A falsy answer from validatePair means the two
    // may combine.
    for (const auto& p : commons)
      for (const auto& q : commons)
        if (!a && p->id != q->id && !CombineRules::validatePair(*p, *q)) {
          a = p;
          b = q;
        }
    // Without a break the last match wins, so x is the final common that is neither a nor b. A
    // later test drops x on a and expects the combine dialog, so x has to combine with a as well.
    for (const auto& s : commons)
      if (s->id != a->id && s->id != b->id) x = s;
    for (const auto& i : Item::allItems()) {
      if (!head && i->slot == ItemSlot::head) head = i;
      if (!body && i->slot == ItemSlot::body) body = i;
    }
  }
};

// An entry carries either an ability or an item here: item entries pass nullptr for the ability,
// and ability entries leave item at its default.
EntrySlot slot(SlotType type, std::int64_t index, ActionPtr a, ItemPtr item = nullptr) {
  return {.slotType = type, .slotIndex = index, .item = std::move(item), .action = std::move(a)};
}

// Every board starts from this layout: a, b, the head item and other in inventory cells 0 to 3, x
// and otherLoop in loop cells 0 and 1, the body item in gear. Inventory cell 5 stays empty, which
// the drops on an empty cell depend on. The level is what the combine tests vary.
Fighter fighterOf(const Kit& k, std::int64_t level) {
  return Fighter(Fighter::Init{
      .id = "f1",
      .name = "Tester",
      .slots = {slot(SlotType::inventory, 0, k.a), slot(SlotType::inventory, 1, k.b),
                slot(SlotType::inventory, 2, nullptr, k.head),
                slot(SlotType::inventory, 3, k.other), slot(SlotType::loop, 0, k.x),
                slot(SlotType::loop, 1, k.otherLoop), slot(SlotType::gear, 1, nullptr, k.body)},
      .level = level});
}

struct Log {
  std::vector<std::string> actions;
  std::vector<QString> sounds;
};

// Each callback holds its own copy of the shared pointer, so the log lives as long as any of them.
// They write down the call and change nothing else: the fighter stays as it was, and a drop
// doesn't alter what the sections show.
LoadoutActions recording(std::shared_ptr<Log> log) {
  return {
      .addToLoop =
          [log](const Fighter&, const ActionPtr& a, std::optional<std::int64_t> fromInv,
                std::optional<std::int64_t> fromLoop, std::optional<std::int64_t> toLoop) {
            // One line holds the source and the target. "inv0 loop- to1" after the id means from
            // inventory cell 0, not from the loop, into loop cell 1; "to-" means that no
            // particular cell was named.
            log->actions.push_back("loop " + a->id + " inv" + opt(fromInv) + " loop" +
                                   opt(fromLoop) + " to" + opt(toLoop));
          },
      .removeFromLoop =
          [log](const Fighter&, const ActionPtr& a, std::optional<std::int64_t> toInv,
                std::optional<std::int64_t> fromLoop) {
            log->actions.push_back("unloop " + a->id + " to" + opt(toInv) + " from" +
                                   opt(fromLoop));
          },
      .equip =
          [log](const Fighter&, const ItemPtr& item, std::optional<std::int64_t> fromInv) {
            log->actions.push_back("equip " + item->id + " inv" + opt(fromInv));
          },
      .unequip =
          [log](const Fighter&, ItemSlot s, std::optional<std::int64_t> toInv) {
            log->actions.push_back("unequip " + std::string(nameOf(s)) + " to" + opt(toInv));
          },
      .reorder =
          [log](const Fighter&, std::int64_t from, std::int64_t to) {
            log->actions.push_back("reorder " + std::to_string(from) + "->" + std::to_string(to));
          },
      .sort = [log](const Fighter&) { log->actions.push_back("sort"); },
      .playSfx = [log](const QString& name) { log->sounds.push_back(name); }};
}

// The three sections, the background and one more panel, laid out at fixed places.
class LoadoutPage final : public ui::StatefulWidget {
 public:
  LoadoutPage(Fighter f, std::shared_ptr<Log> log, ui::Key key)
      : StatefulWidget(std::move(key)), fighter(std::move(f)), log(std::move(log)) {}
  std::shared_ptr<ui::State> createState() const override;
  Fighter fighter;
  std::shared_ptr<Log> log;
};

class LoadoutPageState final : public ui::StateOf<LoadoutPage> {
 public:
  void initState() override {
    // Made once here and not in build(), because the object holds the state of a running drag
    // (isDraggingAbility, combineSource), which would be lost if each rebuild made a new one.
    loadout = std::make_unique<DashboardLoadout>(*this, recording(widget().log));
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    const Fighter& f = widget().fighter;
    using ui::Positioned;
    // The background comes first and so lies beneath the rest. The sections leave gaps: GEAR ends
    // at x 310, INVENTORY and FIGHT LOOP at x 730, and the extra panel covers 750 to 890 across
    // and 10 to 150 down. The fixed points background() and otherPanel() depend on these numbers.
    return ui::Stack::make(
        {.fit = ui::StackFit::Expand,
         .children = {loadout->background(f),
                      Positioned::make({.left = 10,
                                        .top = 10,
                                        .width = 300,
                                        .height = 300,
                                        .child = loadout->gearSection(f, 300, 300)}),
                      Positioned::make({.left = 330,
                                        .top = 10,
                                        .width = 400,
                                        .height = 430,
                                        .child = loadout->inventorySection(f, 4, 400, 430)}),
                      Positioned::make({.left = 10,
                                        .top = 460,
                                        .width = 720,
                                        .height = 140,
                                        .child = loadout->loopSection(f, 64)}),
                      Positioned::make({.left = 750,
                                        .top = 10,
                                        .width = 140,
                                        .height = 140,
                                        .child = DashboardLoadout::blocksBackground(
                                            ui::ColoredBox(QColor(0xFF444444)))})}});
  }
  std::unique_ptr<DashboardLoadout> loadout;
};

std::shared_ptr<ui::State> LoadoutPage::createState() const {
  return std::make_shared<LoadoutPageState>();
}

// The harness with the page under a navigator, and where things are on it.
struct Board {
  // The route's builder captures this, so a Board must stay where it was constructed; the tests
  // keep it as a local and don't copy or move it.
  explicit Board(Fighter f)
      : log(std::make_shared<Log>()),
        h(ui::Navigator::make({.initialRoute = ui::PageRoute::make(
                                   {.builder = [this, f](ui::BuildContext&) -> ui::WidgetPtr {
                                     return std::make_shared<LoadoutPage>(f, log, ui::Key(page));
                                   }}),
                               .key = ui::Key(nav)}),
          QSize(900, 620)) {
    // Pumped before the constructor returns, since the tests read positions straight away and
    // rect() needs elements that are built and laid out.
    h.pump();
    h.pump();
  }

  // Depth first, the element itself before its children. The visitor has no way to stop the walk,
  // so the !hit guard keeps the first match and skips the remaining siblings.
  static ui::Element* find(ui::Element& e, const ui::Key& key) {
    if (e.widget() && e.widget()->key() == key) return &e;
    ui::Element* hit = nullptr;
    e.visitChildren([&](ui::Element& c) {
      if (!hit) hit = find(c, key);
    });
    return hit;
  }
  // Gives an empty rectangle when the key isn't on the page. Its centre is (0, 0), a point outside
  // all the sections, so a wrong key shows up as a drag that does nothing expected.
  QRectF rect(const QString& key) {
    auto* root = nav.currentElement();
    auto* e = root ? find(*root, ui::Key(key)) : nullptr;
    auto* box = e ? e->findRenderBox() : nullptr;
    return box ? box->globalRect() : QRectF();
  }
  // A filled cell's key contains the id of what lies in it, so the caller must name the right
  // content: cell(5) looks for "empty_slot_5", while cell(0, id) looks for "slot_0_" followed by
  // the id.
  QPointF cell(std::int64_t i, const std::string& id = {}) {
    const QString key = id.empty()
                            ? QStringLiteral("empty_slot_%1").arg(i)
                            : QStringLiteral("slot_%1_%2").arg(i).arg(QString::fromStdString(id));
    return rect(key).center();
  }
  // Works the point out from the strip, taking the cells as squares as wide as the strip is high.
  // With a height of 64, cell 0 is centred 32 from the left edge and cell 1 at 96.
  QPointF loopCell(int j) {
    const QRectF strip = rect(QStringLiteral("dashboard_loop_strip"));
    return {strip.left() + strip.height() * (j + 0.5), strip.center().y()};
  }
  // Lies 10 pixels inside the right edge, past the two filled cells. A drop here names no cell,
  // hence the "to-" in the expected actions.
  QPointF stripEnd() {
    const QRectF strip = rect(QStringLiteral("dashboard_loop"));
    return {strip.right() - 10, strip.center().y()};
  }
  QPointF gear(ItemSlot s) { return rect(QStringLiteral("gear_%1").arg(int(s))).center(); }
  QPointF gearPanel() {
    const QRectF r = rect(QStringLiteral("dashboard_gear"));
    return {r.center().x(), r.top() + 30};
  }
  // A point inside the panel but on none of its cells: a loop ability released here is logged with
  // "to-", and an inventory ability isn't moved at all.
  QPointF inventoryPanelEdge() {
    const QRectF r = rect(QStringLiteral("dashboard_inventory"));
    return {r.left() + 12, r.bottom() - 12};
  }
  // Background is right of the FIGHT LOOP (860 > 730) and below the extra panel (590 > 150), yet
  // inside the 900 by 620 window. The other point is well within the extra panel.
  static QPointF background() { return {860, 590}; }
  static QPointF otherPanel() { return {820, 80}; }

  // Moves in four equal steps and pumps after each, so the page can follow the pointer before the
  // release. From x 100 to x 500 the stops are 200, 300, 400 and 500; the last is exactly where
  // the pointer goes up. With from equal to to, the pointer never leaves its place and the gesture
  // is a click.
  void drag(QPointF from, QPointF to) {
    h.down(from);
    h.pump();
    for (int k = 1; k <= 4; ++k) {
      h.move(from + (to - from) * (k / 4.0));
      h.pump();
    }
    h.up(to);
    h.pump();
    h.pump();
  }
  // Titles of the panels and labels of the buttons on screen, dialogs included.
  QStringList shown() {
    QStringList out;
    // Held in a std::function because the lambda passes itself on to the children. The walk begins
    // at the navigator and not at the page, which is how it reaches the routes of open dialogs.
    std::function<void(ui::Element&)> walk = [&](ui::Element& e) {
      if (const auto* p = dynamic_cast<const kit::GrivvetPanel*>(e.widget().get()))
        out << p->args.title;
      if (const auto* b = dynamic_cast<const kit::GrivvButton*>(e.widget().get()))
        out << b->args.label;
      e.visitChildren(walk);
    };
    if (auto* root = nav.currentElement()) walk(*root);
    return out;
  }
  // The page itself is the navigator's first route, so any further route counts as a dialog.
  bool dialogOpen() {
    auto* n = nav.state<ui::NavigatorState>();
    return n && n->routes().size() > 1;
  }

  // The order matters: members are initialized as declared, and the initializer of h uses nav,
  // page and log. They are also destroyed after h, so the widget tree never outlives them.
  ui::GlobalKey nav, page;
  std::shared_ptr<Log> log;
  UiHarness h;
};

// Each case gets its own Board, so neither the log nor an open dialog carries over to the next.
// One real drag is made per case, then the logged actions and the dialog are compared with the
// table.
TEST(DashboardLoadoutProtocol, EveryDragGoesWhereTheTableSays) {
  const Kit k;
  ASSERT_TRUE(k.a && k.b && k.x && k.other && k.otherLoop && k.head && k.body);
  enum class From { inv0, inv2, loop0, gearBody };
  enum class To {
    inv0,
    inv1,
    inv2,
    inv3,
    empty5,
    gearPanel,
    loop0,
    loop1,
    stripEnd,
    inventoryEdge,
    background,
    otherPanel
  };
  struct Case {
    const char* name;
    From from;
    To to;
    // The full list in order: an empty one demands that the drop calls none of the logged actions.
    std::vector<std::string> actions;
    bool dialog = false;
  };
  const std::string a = k.a->id, x = k.x->id;
  // An empty cell passes on its index, as in "to5". For a drag from the loop or from gear, a
  // filled cell gives "to-" instead, while an inventory drag onto a filled cell it can't combine
  // with still reorders. A click on a loop cell does two things: it logs a move from 0 to 0 and
  // opens the details.
  const std::vector<Case> cases = {
      {"inventory click on its own cell: its details", From::inv0, To::inv0, {}, true},
      {"inventory onto an empty cell", From::inv0, To::empty5, {"reorder 0->5"}},
      {"inventory onto a cell it cannot combine with", From::inv2, To::inv3, {"reorder 2->3"}},
      {"inventory onto a partner: the combine dialog", From::inv0, To::inv1, {}, true},
      {"inventory item onto GEAR", From::inv2, To::gearPanel, {"equip " + k.head->id + " inv2"}},
      {"inventory ability onto loop cell 1",
       From::inv0,
       To::loop1,
       {"loop " + a + " inv0 loop- to1"}},
      {"inventory ability onto the strip's end",
       From::inv0,
       To::stripEnd,
       {"loop " + a + " inv0 loop- to-"}},
      {"inventory ability onto GEAR", From::inv0, To::gearPanel, {}},
      {"inventory onto its own panel's edge", From::inv0, To::inventoryEdge, {}},
      {"inventory off the panels", From::inv0, To::background, {}},
      {"loop onto an empty cell", From::loop0, To::empty5, {"unloop " + x + " to5 from0"}},
      {"loop onto a filled cell it cannot combine with",
       From::loop0,
       To::inv2,
       {"unloop " + x + " to- from0"}},
      {"loop onto the inventory panel's edge",
       From::loop0,
       To::inventoryEdge,
       {"unloop " + x + " to- from0"}},
      {"loop click: moved to its own place, then its details",
       From::loop0,
       To::loop0,
       {"loop " + x + " inv- loop0 to0"},
       true},
      {"loop onto loop cell 1", From::loop0, To::loop1, {"loop " + x + " inv- loop0 to1"}},
      {"loop onto the strip's end", From::loop0, To::stripEnd, {"loop " + x + " inv- loop0 to-"}},
      {"loop onto GEAR", From::loop0, To::gearPanel, {}},
      {"loop off the panels", From::loop0, To::background, {}},
      {"gear onto an empty cell", From::gearBody, To::empty5, {"unequip body to5"}},
      {"gear onto a filled cell", From::gearBody, To::inv0, {"unequip body to-"}},
      {"gear onto the open background", From::gearBody, To::background, {"unequip body to-"}},
      {"gear onto GEAR again", From::gearBody, To::gearPanel, {}},
      {"gear onto the FIGHT LOOP", From::gearBody, To::loop0, {}},
      {"gear onto another panel", From::gearBody, To::otherPanel, {}},
  };
  for (const auto& c : cases) {
    Board board(fighterOf(k, 60));
    // Resolves targets against the board of this case, since the positions are read from its
    // laid-out widgets.
    auto at = [&](To t) -> QPointF {
      switch (t) {
        case To::inv0:
          return board.cell(0, k.a->id);
        case To::inv1:
          return board.cell(1, k.b->id);
        case To::inv2:
          return board.cell(2, k.head->id);
        case To::inv3:
          return board.cell(3, k.other->id);
        case To::empty5:
          return board.cell(5);
        case To::gearPanel:
          return board.gearPanel();
        case To::loop0:
          return board.loopCell(0);
        case To::loop1:
          return board.loopCell(1);
        case To::stripEnd:
          return board.stripEnd();
        case To::inventoryEdge:
          return board.inventoryPanelEdge();
        case To::background:
          return Board::background();
        case To::otherPanel:
          return Board::otherPanel();
      }
      return {};
    };
    QPointF from;
    switch (c.from) {
      case From::inv0:
        from = board.cell(0, k.a->id);
        break;
      case From::inv2:
        from = board.cell(2, k.head->id);
        break;
      case From::loop0:
        from = board.loopCell(0);
        break;
      case From::gearBody:
        from = board.gear(ItemSlot::body);
        break;
    }
    board.drag(from, at(c.to));
    EXPECT_EQ(board.log->actions, c.actions) << c.name;
    EXPECT_EQ(board.dialogOpen(), c.dialog) << c.name;
  }
}

// First counts the sounds of a finished drop, then stops halfway through a drag to look at the
// state the sections share, and once more after the release.
TEST(DashboardLoadoutProtocol, OneEquipSoundPerDropAndDragStateLastsAsLongAsTheDrag) {
  const Kit k;
  {
    Board board(fighterOf(k, 60));
    board.drag(board.loopCell(0), board.cell(5));
    // Counts this one sound instead of comparing the whole list, because starting the drag plays a
    // sound of its own.
    EXPECT_EQ(std::count(board.log->sounds.begin(), board.log->sounds.end(), "ui_equip.mp3"), 1);
  }
  struct Case {
    std::int64_t level;
    bool combineSource;
  };
  // Both levels must report a dragged ability, but combineSource is set at 60 and stays empty at
  // 10.
  for (const Case& c : {Case{60, true}, Case{10, false}}) {
    Board board(fighterOf(k, c.level));
    const QPointF from = board.cell(0, k.a->id);
    board.h.down(from);
    board.h.pump();
    // Moves 40 pixels without releasing, which is enough for the drag to have begun. drag() can't
    // be used here, as it would also let go.
    board.h.move(from + QPointF(40, 0));
    board.h.pump();
    auto* page = board.page.state<LoadoutPageState>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->loadout->isDraggingAbility) << c.level;
    EXPECT_EQ(page->loadout->combineSource.has_value(), c.combineSource) << c.level;
    // An inventory ability released on the background changes nothing, so what is checked next is
    // purely the clearing of the drag state.
    board.h.up(Board::background());
    board.h.pump();
    EXPECT_FALSE(page->loadout->isDraggingAbility);
    EXPECT_FALSE(page->loadout->combineSource.has_value());
    // Must stop the test when it fails, because front() on an empty vector is undefined.
    ASSERT_FALSE(board.log->sounds.empty());
    EXPECT_EQ(board.log->sounds.front(), "ui_drag.mp3");
  }
}

// How a player finds combining: from the combine level on, an ability's details offer COMBINE and
// a dragged ability veils what it cannot combine with; below it neither, but dropping an ability
// on a partner still opens the combine confirmation (the server's answer then says no).
TEST(DashboardLoadoutProtocol, CombiningIsOfferedByDropAtEveryLevelAndInDetailsFromFifty) {
  const Kit k;
  struct Case {
    std::int64_t level;
    bool inDetails;
  };
  // 49 and 50 stand on either side of the level where the details begin to offer COMBINE; 10 and
  // 60 lie well away from it.
  for (const Case& c : {Case{10, false}, Case{49, false}, Case{50, true}, Case{60, true}}) {
    SCOPED_TRACE(c.level);
    {
      Board board(fighterOf(k, c.level));
      board.drag(board.cell(0, k.a->id), board.cell(1, k.b->id));
      EXPECT_TRUE(board.log->actions.empty()) << "no reorder";
      EXPECT_THAT(board.shown(), testing::Contains(QStringLiteral("COMBINE?")));
      EXPECT_THAT(board.shown(), testing::Contains(QStringLiteral("SWAP")));
    }
    {
      Board board(fighterOf(k, c.level));
      // The drag starts in the loop this time, so the dialog offers no SWAP, unlike the drop
      // between two inventory cells above.
      board.drag(board.loopCell(0), board.cell(0, k.a->id));
      EXPECT_TRUE(board.log->actions.empty()) << "no move out of the loop";
      EXPECT_THAT(board.shown(), testing::Contains(QStringLiteral("COMBINE?")));
      EXPECT_THAT(board.shown(), testing::Not(testing::Contains(QStringLiteral("SWAP"))));
    }
    {
      Board board(fighterOf(k, c.level));
      board.drag(board.cell(0, k.a->id), board.cell(0, k.a->id));
      ASSERT_TRUE(board.dialogOpen());
      EXPECT_THAT(board.shown(), testing::Contains(QStringLiteral("ADD TO LOOP")));
      // QStringList::contains compares whole strings, so the dialog title "COMBINE?" would not
      // count as the button "COMBINE".
      EXPECT_EQ(board.shown().contains(QStringLiteral("COMBINE")), c.inDetails);
    }
  }
}

TEST(DashboardLoadoutRules, SectionsTakeTheirDrags) {
  const Kit k;
  const auto item = slot(SlotType::inventory, 2, nullptr, k.head);
  const auto ability = slot(SlotType::inventory, 0, k.a);
  struct Case {
    const char* name;
    // The two optionals are the source's inventory index and loop index. At most one is set, and a
    // gear item has neither.
    InventoryDragData drag;
    bool gear, inventory, loop;
  };
  // The inventory section refuses drags that come from the inventory itself, although the protocol
  // test shows them reordering when released on a cell.
  const std::vector<Case> cases = {
      {"inventory item", {item, 2, std::nullopt}, true, false, false},
      {"inventory ability", {ability, 0, std::nullopt}, false, false, true},
      {"loop ability", {slot(SlotType::loop, 1, k.x), std::nullopt, 1}, false, true, true},
      {"gear item",
       {slot(SlotType::gear, 1, nullptr, k.body), std::nullopt, std::nullopt},
       false,
       true,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gearSectionAccepts(c.drag), c.gear) << c.name;
    EXPECT_EQ(inventorySectionAccepts(c.drag), c.inventory) << c.name;
    EXPECT_EQ(loopSectionAccepts(c.drag), c.loop) << c.name;
  }
  // The first size gives a side of about 79.09. The second is too narrow for any cell and must
  // give exactly 0, even with a height of 400.
  EXPECT_DOUBLE_EQ(gearCellSide(300, 250), 174 / 2.2);
  EXPECT_DOUBLE_EQ(gearCellSide(60, 400), 0);
}

TEST(DashboardLoadoutRules, RewardMarksFollowTheRecord) {
  RewardAnimationData record;
  // Ids in the list and the single rewardedId both count as rewarded, so fang and helm are each
  // new.
  record.rewardIds = {"fang"};
  record.rewardedId = "helm";
  EXPECT_TRUE(loadoutRewardIsNew(record, "fang"));
  EXPECT_TRUE(loadoutRewardIsNew(record, "helm"));
  EXPECT_FALSE(loadoutRewardIsUpgraded(record, "fang"));
  EXPECT_FALSE(loadoutRewardIsNew(record, "other"));
  // The flag switches the whole record: fang turns from new to upgraded and is never both.
  record.isUpgrade = true;
  EXPECT_TRUE(loadoutRewardIsUpgraded(record, "fang"));
  EXPECT_FALSE(loadoutRewardIsNew(record, "fang"));
  EXPECT_FALSE(loadoutRewardIsNew(std::nullopt, "fang"));
  EXPECT_TRUE(loadoutRewardIds(std::nullopt).isEmpty());
}

TEST(DashboardLoadoutRules, CombinePartnersAndTheSelectTap) {
  const Kit k;
  const Fighter f = fighterOf(k, 60);
  EXPECT_TRUE(hasCombinePartner(f, k.a)) << "b sits in the inventory";
  // Holds a twice and, in the loop, an ability of another rarity, so nothing here may count as a
  // partner for a.
  Fighter alone(
      Fighter::Init{.id = "f2",
                    .slots = {slot(SlotType::inventory, 0, k.a), slot(SlotType::inventory, 1, k.a),
                              slot(SlotType::loop, 0, k.other)},
                    .level = 60});
  EXPECT_FALSE(hasCombinePartner(alone, k.a)) << "a copy of the same id is no partner";

  const auto source = slot(SlotType::inventory, 0, k.a);
  struct Case {
    const char* name;
    EntrySlot tapped;
    std::int64_t index;
    bool opens;
  };
  // The source is a in inventory cell 0. Of the four taps, b alone opens the dialog.
  const std::vector<Case> cases = {
      {"a partner", slot(SlotType::inventory, 1, k.b), 1, true},
      {"the source itself", source, 0, false},
      {"another rarity", slot(SlotType::inventory, 3, k.other), 3, false},
      {"an item", slot(SlotType::inventory, 2, nullptr, k.head), 2, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(combineSelectTapOpens(source, SlotType::inventory, 0, c.tapped, c.index), c.opens)
        << c.name;
  // With no source selected, even the tap on b, which opened above, must do nothing.
  EXPECT_FALSE(combineSelectTapOpens(std::nullopt, SlotType::inventory, 0, cases[0].tapped, 1));
}

TEST(DashboardLoadoutRules, SplitTexts) {
  const Kit k;
  // Made from two abilities, which is the 2 in the expected question; the combined name appears in
  // upper case.
  const auto combo = CombinedBattleAction::make({k.a, k.b});
  EXPECT_EQ(splitQuestion(*combo), QStringLiteral("SPLIT %1 BACK INTO 2 ABILITIES?")
                                       .arg(QString::fromStdString(combo->name).toUpper()));
  EXPECT_EQ(splitCostLine(CombineRules::uncombineCost(ItemRarity::legendary, 4)),
            "COST: 1200 GOLD");
}

}  // namespace
}  // namespace grivvet::app
