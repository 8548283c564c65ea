// Drag and drop routing: start modes, accept predicates, refused drops passing outwards, event
// order, feedback position and survival of source rebuilds.

#include "grivvet/ui/drag_drop.h"
#include "grivvet/ui/navigator.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::ui {
namespace {

using testing::UiHarness;

// The dragged payload; the gear flag is what the accept predicates in the routing test sort by.
struct Item {
  int id;
  bool gear;
};

// Gives the page a Navigator above it. Calling it again with a new page yields the same structure,
// which the rebuild test relies on.
WidgetPtr inRoot(WidgetPtr page) {
  return Navigator::make(
      {.initialRoute = PageRoute::make({.builder = [page](BuildContext&) { return page; }})});
}

WidgetPtr at(double x, double y, double w, double h, WidgetPtr child) {
  return Positioned::make(
      {.left = x, .top = y, .width = w, .height = h, .child = std::move(child)});
}

// Logs accepted drops as "name accept id". The log is held by reference and must outlive the tree,
// and the cast throws if an accepted payload is not an Item.
WidgetPtr target(std::vector<std::string>& log, std::string name,
                 std::function<bool(const std::any&)> will, WidgetPtr child = nullptr) {
  return DragTarget::make(
      {.onWillAccept = std::move(will),
       .onAccept =
           [&log, name](const std::any& d) {
             log.push_back(name + " accept " + std::to_string(std::any_cast<Item>(d).id));
           },
       .builder =
           [child](BuildContext&, const std::vector<std::any>&, const std::vector<std::any>&) {
             return child ? child : ColoredBox(Qt::gray);
           }});
}

// Child, feedback and placeholder have different colours, so a single pixel tells which one is
// showing. The log records the start and whether the drop was accepted.
WidgetPtr source(std::vector<std::string>& log, Item item, DragStart start) {
  return Draggable::make(
      {.data = item,
       .child = ColoredBox(Qt::blue),
       .feedback = SizedBox::make({.width = 20, .height = 20, .child = ColoredBox(Qt::magenta)}),
       .childWhenDragging = ColoredBox(Qt::darkGray),
       .start = start,
       .onDragStarted = [&log] { log.push_back("started"); },
       .onDragEnd =
           [&log](const DraggableDetails& d) {
             log.push_back(d.wasAccepted ? "end accepted" : "end refused");
           }});
}

// With OnDown the press alone starts the drag, so a release at the same point drops on the target
// wrapped around the source.
TEST(DragDrop, ImmediateDragDropsOnItsOwnTargetWithoutMoving) {
  std::vector<std::string> log;
  UiHarness h(inRoot(Stack::make(
      {.children = {
           at(0, 0, 100, 100,
              target(log, "cell", acceptsType<Item>(), source(log, {1, false}, DragStart::OnDown))),
       }})));
  h.down({50, 50});
  EXPECT_EQ(activeDragCount(), 1);
  h.up({50, 50});
  EXPECT_EQ(log, (std::vector<std::string>{"started", "cell accept 1", "end accepted"}));
  EXPECT_EQ(activeDragCount(), 0);
}

TEST(DragDrop, RefusedInnerTargetPassesTheDropToTheOuterOne) {
  std::vector<std::string> log;
  // Captured by reference, so flipping it changes the background's answer at the next query
  // without a rebuild.
  bool gearDragging = false;
  UiHarness h(inRoot(Stack::make(
      {.children = {
           // The page-wide background takes drops only while a gear drag is on.
           Positioned::fill(
               target(log, "background", [&](const std::any&) { return gearDragging; })),
           at(200, 0, 200, 200,
              target(log, "panel", acceptsType<Item>([](const Item& i) { return i.gear; }),
                     Stack::make(
                         {.children = {at(20, 20, 60, 60,
                                          target(log, "cell", acceptsType<Item>([](const Item& i) {
                                                   return !i.gear;
                                                 })))}}))),
           at(0, 250, 40, 40, source(log, {7, true}, DragStart::OnMove)),
           at(50, 250, 40, 40, source(log, {8, false}, DragStart::OnMove)),
       }})));
  // A gear item over the cell: the cell refuses, the panel takes it.
  h.down({20, 270});
  h.move({40, 270});
  // The panel starts at x 200 and the cell covers 20 to 80 inside it, so (240, 40) is over the
  // cell, the panel and the background at once. Item 7 is gear, which the cell refuses.
  h.move({240, 40});
  h.up({240, 40});
  // A plain item over the cell: the cell takes it.
  h.down({70, 270});
  h.move({100, 270});
  h.move({240, 40});
  h.up({240, 40});
  // Off the panels while no gear drag is flagged: nobody.
  h.down({70, 270});
  // At (70, 200) the panel is out of reach and the background is the sole target, so the flag
  // alone decides the two drops made here.
  h.move({70, 200});
  h.up({70, 200});
  gearDragging = true;
  h.down({70, 270});
  h.move({70, 200});
  h.up({70, 200});
  // The background is absent from the first two drags: a target further in took the item, and the
  // drop went no further outwards.
  EXPECT_EQ(log,
            (std::vector<std::string>{"started", "panel accept 7", "end accepted", "started",
                                      "cell accept 8", "end accepted", "started", "end refused",
                                      "started", "background accept 8", "end accepted"}));
}

TEST(DragDrop, MoveStartedDragIgnoresClicksAndFeedbackFollowsThePointer) {
  std::vector<std::string> log;
  GlobalKey srcKey;
  auto page = [&](QColor marker) {
    // The marker colour is the sole difference between two builds of this page, and the key marks
    // the source as the same widget in both.
    return inRoot(Stack::make(
        {.children = {
             at(0, 0, 40, 40,
                KeyedSubtree::make(Key(srcKey), source(log, {3, false}, DragStart::OnMove))),
             at(300, 0, 10, 10, ColoredBox(marker)),
         }}));
  };
  UiHarness h(page(Qt::red));
  // A press and release without movement must leave the log empty in OnMove mode.
  h.tap({10, 10});
  EXPECT_TRUE(log.empty());
  h.down({10, 10});
  h.move({20, 10});
  h.move({150, 150});
  const QImage img = h.pump();
  // Grabbed at (10, 10) of the child: the 20x20 feedback's top-left is at (140, 140).
  EXPECT_EQ(testing::pixel(img, {145, 145}), QColor(Qt::magenta));
  // This point is two pixels outside the expected corner and the previous one five inside.
  // Feedback hung with its corner at the pointer would begin at 150 and miss (145, 145).
  EXPECT_NE(testing::pixel(img, {138, 138}), QColor(Qt::magenta));
  EXPECT_EQ(testing::pixel(img, {5, 5}), QColor(Qt::darkGray));
  // The page rebuilds (same structure): the drag goes on.
  h.setApp(page(Qt::green));
  // There is no target at (160, 160), so the drag ends refused. A single "started" in the log
  // shows that the rebuild did not restart it.
  h.move({160, 160});
  h.up({160, 160});
  EXPECT_EQ(log, (std::vector<std::string>{"started", "end refused"}));
  // The source shows its normal child again, so the placeholder went away with the drag, even
  // after a rebuild in the middle.
  EXPECT_EQ(testing::pixel(h.pump(), {5, 5}), QColor(Qt::blue));
}

}  // namespace
}  // namespace grivvet::ui
