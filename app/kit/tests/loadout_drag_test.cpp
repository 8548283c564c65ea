// Loadout drag sources and highlights: the tap-or-drag threshold and the order of a click's
// events through a real gesture, the reward pop sequence, the loop strip's paging and the gear rim.

#include "kit/widgets/equipment_slot.h"
#include "kit/widgets/fight_loop_panel.h"
#include "kit/widgets/reward_highlighter.h"
#include "kit/widgets/tappable_draggable.h"

#include "grivvet/ui/navigator.h"

#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

using ui::testing::UiHarness;

// Drags, overlays and highlights need a navigator's overlay above them.
ui::WidgetPtr inRoot(ui::WidgetPtr page) {
  // The builder holds the page by value, so the page lives as long as the route and the same
  // widget object comes back on each build.
  return ui::Navigator::make({.initialRoute = ui::PageRoute::make(
                                  {.builder = [page](ui::BuildContext&) { return page; }})});
}

// Once a move passes 8 px from the press, the gesture stays a drag until the next press. end()
// also uses up the press, so asking twice does not give two taps.
TEST(TapOrDragRule, EightPixelsStillTapAndANewPressResets) {
  struct Case {
    const char* name;
    std::vector<QPointF> moves;
    bool tap;
  };
  // Distance counts in a straight line: (5, 6) is about 7.8 px and still taps, though its two
  // parts add up to 11. "Out and back" ends on the press point, yet its 20 px move has already
  // ruled out the tap.
  const std::vector<Case> cases{{"no move", {}, true},
                                {"exactly 8 px", {{8, 0}}, true},
                                {"8.1 px", {{8.1, 0}}, false},
                                {"out and back", {{20, 0}, {0, 0}}, false},
                                {"diagonal under 8", {{5, 6}}, true}};
  for (const auto& c : cases) {
    TapOrDrag t;
    t.down({0, 0});
    for (QPointF m : c.moves) t.move(m);
    EXPECT_EQ(t.end(), c.tap) << c.name;
  }
  TapOrDrag t;
  t.down({0, 0});
  t.move({30, 0});
  t.down({30, 0});  // a new press forgets the earlier move
  EXPECT_TRUE(t.end());
  EXPECT_FALSE(t.end()) << "without a remembered press there is no tap";
}

// Handlers that select on tap and clean up on drag end rely on this order: the tap comes after the
// drop but before the end.
TEST(TappableDraggableGesture, AClickIsStartThenDropThenTapThenEnd) {
  std::vector<std::string> events;
  auto source = TappableDraggable::make(
      {.data = 7,
       .onTap = [&] { events.push_back("tap"); },
       .onDragStarted = [&] { events.push_back("start"); },
       .onDragEnd = [&](const ui::DraggableDetails&) { events.push_back("end"); },
       .child = ui::SizedBox::make({.width = 60, .height = 60, .child = ui::ColoredBox(Qt::blue)}),
       .feedback = ui::SizedBox::make({.width = 60, .height = 60})});
  // The target builds the source as its own content, so a press released in place drops the source
  // on itself. That is why a plain click reports a drop.
  auto target =
      ui::DragTarget::make({.onAccept = [&](const std::any&) { events.push_back("drop"); },
                            .builder = [source](ui::BuildContext&, const std::vector<std::any>&,
                                                const std::vector<std::any>&) { return source; }});
  UiHarness h(inRoot(ui::Align::make({.alignment = ui::Alignment::topLeft(), .child = target})));
  h.pump();
  h.tap({30, 30});
  h.pump();
  EXPECT_EQ(events, (std::vector<std::string>{"start", "drop", "tap", "end"}));

  events.clear();
  h.down({30, 30});
  h.pump();
  // 15 px is past the tap threshold but still inside the 60 px box, so the drop is accepted as
  // before and just the tap is missing.
  h.move({45, 30});
  h.pump();
  h.up({45, 30});
  h.pump();
  EXPECT_EQ(events, (std::vector<std::string>{"start", "drop", "end"}))
      << "a moved press is no tap";
}

TEST(RewardPopSequence, PopHoldSettle) {
  struct Case {
    double t;
    bool isNew;
    double scale, angle, tag;
  };
  // A scale or angle of -1 means it is not checked in that case. A new reward starts from scale 0
  // and a known one from 1, and both reach 1.25. The tag is still clear at 0.24 and full at 0.3.
  for (const Case c : {Case{0, true, 0, 0, 0}, Case{0, false, 1, 0, 0}, Case{0.24, true, -1, -1, 0},
                       Case{0.3, true, 1.25, 0.15, 1}, Case{0.5, false, 1.25, 0.15, 1},
                       Case{1.0, true, 1.0, 0, 1}}) {
    const RewardPopFrame f = rewardPopFrame(c.t, c.isNew);
    if (c.scale >= 0) {
      EXPECT_NEAR(f.scale, c.scale, 1e-9) << c.t;
    }
    if (c.angle >= 0) {
      EXPECT_NEAR(f.angle, c.angle, 1e-9) << c.t;
    }
    EXPECT_NEAR(f.tagOpacity, c.tag, 1e-9) << c.t;
  }
  // The tag fades in over the last fifth of the pop.
  EXPECT_NEAR(rewardPopFrame(0.27, true).tagOpacity, 0.5, 1e-9);
}

// A highlight that starts while a dialog covers its page pops inside the page: an overlay entry of
// its own would be drawn over the dialog.
TEST(RewardHighlight, UnderADialogThePopStaysBelowTheDialog) {
  // Declared before the harness, since the widgets keep its address and it must outlive them.
  ui::ValueNotifier<bool> enabled(false);
  ui::BuildContext* page = nullptr;
  auto body = ui::Builder::make([&](ui::BuildContext& c) -> ui::WidgetPtr {
    // Keeps the context from inside the route, which is needed below to find the overlay and open
    // the dialog. It is null until the first pump has built the page.
    page = &c;
    // Listening here lets the switch flip later and rebuild the highlighter under the open dialog.
    return ui::ListenableBuilder::make(
        {.listenable = &enabled, .builder = [&](ui::BuildContext&) -> ui::WidgetPtr {
           return ui::Align::make(
               {.alignment = ui::Alignment::topLeft(),
                .child = ui::SizedBox::make(
                    {.width = 64,
                     .height = 64,
                     .child = RewardHighlighter::make({.child = ui::ColoredBox(Qt::red),
                                                       .id = QStringLiteral("under_a_dialog"),
                                                       .isNew = true,
                                                       .enabled = enabled.value()})})});
         }});
  });
  UiHarness h(inRoot(body), QSize(400, 300));
  h.pump();
  ASSERT_TRUE(page);
  auto* overlay = page->findAncestorState<ui::OverlayState>();
  ASSERT_TRUE(overlay);
  ui::showDialog(*page, [](ui::BuildContext&) { return ui::ColoredBox(Qt::blue); });
  h.pumpFor(0.5);
  // Counted with the dialog already open, so its own entries are part of the baseline and any
  // growth must come from the highlight.
  const auto entries = overlay->entries().size();
  enabled.setValue(true);
  // Several frames, so that an entry added a frame or more after the switch would still be
  // counted.
  for (int i = 0; i < 5; ++i) h.pump();
  EXPECT_EQ(overlay->entries().size(), entries);
  // (32, 32) is the middle of the 64 px highlighter. Blue there shows that the dialog still covers
  // it, which the entry count alone would not prove.
  EXPECT_EQ(ui::testing::pixel(h.pump(), {32, 32}), QColor(Qt::blue));
}

TEST(FightLoopPaging, CellsArrowsAndOffset) {
  struct Case {
    const char* name;
    double w, h;
    int n, offset;
    FightLoopLayout want;
  };
  // The expected values are cells, paging, offset, left enabled and right enabled. Five abilities
  // in 4 cells leave one step, so at offset 1 the right arrow is off. Offset 3 is past that last
  // step and is returned unchanged, with the left arrow on to page back. When all abilities fit,
  // the offset goes back to 0.
  const std::vector<Case> cases{
      {"3 fit in 6 cells", 600, 100, 3, 0, {6, false, 0, false, false}},
      {"offset resets when it fits", 600, 100, 3, 2, {6, false, 0, false, false}},
      {"5 page: 4 cells", 600, 100, 5, 0, {4, true, 0, false, true}},
      {"one step on", 600, 100, 5, 1, {4, true, 1, true, false}},
      {"narrow strip keeps one cell", 150, 100, 5, 0, {1, true, 0, false, true}},
      {"removed abilities keep the offset", 600, 100, 5, 3, {4, true, 3, true, false}}};
  for (const auto& c : cases) {
    const FightLoopLayout l = fightLoopLayout(c.w, c.h, c.n, c.offset);
    EXPECT_EQ(l.cells, c.want.cells) << c.name;
    EXPECT_EQ(l.paging, c.want.paging) << c.name;
    EXPECT_EQ(l.offset, c.want.offset) << c.name;
    EXPECT_EQ(l.leftEnabled, c.want.leftEnabled) << c.name;
    EXPECT_EQ(l.rightEnabled, c.want.rightEnabled) << c.name;
  }
}

// A click on a loop cell also passes through the drag path, so onAccept runs with the same source
// and target index before onTap. A handler must expect that pair.
TEST(FightLoopCells, ALoopClickAcceptsOnItsOwnCellBeforeTheTap) {
  std::vector<std::string> events;
  const std::vector<ActionPtr> loop{BattleAction::fireball(), BattleAction::forcefield()};
  auto strip = FightLoopPanel::make(
      {.abilities = loop,
       .onTap = [&](const ActionPtr& a) { events.push_back("tap " + a->id); },
       .onAccept =
           [&](const InventoryDragData& d, int j) {
             // The source index is read without a check, which holds here because the drag starts
             // from a loop cell.
             events.push_back("accept " + std::to_string(*d.loopIndex) + "->" + std::to_string(j));
           }});
  UiHarness h(inRoot(ui::Align::make(
                  {.alignment = ui::Alignment::topLeft(),
                   .child = ui::SizedBox::make({.width = 600, .height = 100, .child = strip})})),
              QSize(700, 200));
  h.pump();
  // Two abilities fit in the 600 by 100 strip without paging, so its six cells are 100 px wide and
  // x = 150 is the middle of the second.
  h.tap({150, 50});  // loop cell 1
  h.pump();
  EXPECT_EQ(events, (std::vector<std::string>{"accept 1->1", "tap " + loop[1]->id}));
}

// Each channel is 65 % rarity colour plus 35 % brown, rounded. For the common red, 0.65 × 62 +
// 0.35 × 42 = 55, which is 0x37.
TEST(EquipmentRim, RarityMixedTowardThePanelBrown) {
  // common FF3E2723 mixed 35 % toward FF2A1E18.
  EXPECT_EQ(equipmentRimColor(ItemRarity::common), QColor(0x37, 0x24, 0x1F));
  // The blue of 8 comes from the brown alone: 0.35 × 24 = 8.4.
  EXPECT_EQ(equipmentRimColor(ItemRarity::legendary), QColor(0xAA, 0x51, 0x08));
}

}  // namespace
}  // namespace grivvet::kit
