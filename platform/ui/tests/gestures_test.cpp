// Hit testing (through paint transforms, behaviours, pointer filters) and tap/drag recognition.

#include "grivvet/ui/gestures.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace grivvet::ui {
namespace {

using testing::UiHarness;

// Sends taps, drags and hover moves at chosen points of small offscreen windows and checks which
// detectors answer, in what order and with what positions. Many tests build on tapBox, which
// writes its down, tap and cancel callbacks to a log under its name, so that one list shows both
// who was hit and who won. The log is held by reference and must outlive the widgets, while the
// name is copied into each callback. Without a child the box has nothing of its own to hit, so the
// behaviour decides whether it takes the pointer.
WidgetPtr tapBox(std::vector<std::string>& log, std::string name, double w, double h,
                 HitTestBehavior behavior = HitTestBehavior::Opaque, WidgetPtr child = nullptr) {
  return GestureDetector::make(
      {.onTap = [&log, name] { log.push_back(name + " tap"); },
       .onTapDown = [&log, name](const TapDetails&) { log.push_back(name + " down"); },
       .onTapCancel = [&log, name] { log.push_back(name + " cancel"); },
       .behavior = behavior,
       .child = SizedBox::make({.width = w, .height = h, .child = child})});
}

// Only left and top are set, so the child keeps its own size.
WidgetPtr at(double x, double y, WidgetPtr child) {
  return Positioned::make({.left = x, .top = y, .child = std::move(child)});
}

TEST(HitTest, TransformsMapPointerBackToTheChild) {
  struct Case {
    const char* name;
    std::function<WidgetPtr(WidgetPtr)> wrap;
    QPointF inside, outside;
  };
  const Case cases[] = {
      // 100x100 at (100,100); scaled 0.5 about its centre covers (125..175).
      {"scale", [](WidgetPtr c) { return Transform::scale(0.5, c); }, {130, 130}, {110, 110}},
      // A half turn about the centre keeps the square in place.
      {"rotate", [](WidgetPtr c) { return Transform::rotate(M_PI, c); }, {105, 105}, {95, 95}},
      // 45 degrees: the corner region is outside, the tip beyond the box is inside.
      {"rotate45",
       [](WidgetPtr c) { return Transform::rotate(M_PI / 4, c); },
       {150, 195},
       {103, 103}},
      {"mirror", [](WidgetPtr c) { return Transform::mirror(c); }, {150, 150}, {99, 150}},
      // Moved right by half its width.
      {"fraction",
       [](WidgetPtr c) {
         // Half of 100 is 50, so the box now covers x from 150 to 250: 240 hits, and 120, inside
         // the old place, misses.
         return Transform::fractionalTranslate({0.5, 0}, c);
       },
       {240, 150},
       {120, 150}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    UiHarness h(Stack::make({.children = {at(100, 100, c.wrap(tapBox(log, "b", 100, 100)))}}));
    h.tap(c.inside);
    h.tap(c.outside);
    // One down and one tap from two taps: the inside point hit and the outside point added
    // nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"b down", "b tap"})) << c.name;
  }
}

TEST(HitTest, LocalTapPositionGoesThroughTheScale) {
  TapDetails got;
  UiHarness h(Stack::make(
      {.children = {
           at(0, 0,
              Transform::make({.transform = QTransform::fromScale(2, 2),
                               .alignment = Alignment::topLeft(),
                               .child = GestureDetector::make(
                                   {.onTapUp = [&](const TapDetails& d) { got = d; },
                                    .behavior = HitTestBehavior::Opaque,
                                    .child = SizedBox::make({.width = 50, .height = 50})})}))}}));
  // The point lies outside the unscaled 50x50 child but inside its 100x100 picture, so it is hit
  // only if the transform is undone.
  h.tap({60, 80});
  // Scaling about the top left corner gives 60 / 2 = 30 and 80 / 2 = 40. About the child's centre,
  // x would be 25 + (60 - 25) / 2 = 42.5. The global position stays in window coordinates.
  EXPECT_EQ(got.localPosition, QPointF(30, 40));
  EXPECT_EQ(got.globalPosition, QPointF(60, 80));
}

TEST(HitTest, ScaledBoxLaysOutAtTheLogicalSizeAndMapsPointersBack) {
  // A 400x300 window showing a 200x150 logical canvas at scale 2.
  GlobalKey k;
  TapDetails got;
  UiHarness h(ScaledBox::make(
      2, Stack::make({.children = {at(50, 50,
                                      GestureDetector::make(
                                          {.onTapUp = [&](const TapDetails& d) { got = d; },
                                           .behavior = HitTestBehavior::Opaque,
                                           .child = SizedBox::make(
                                               {.width = 20, .height = 20, .key = Key(k)})}))}})));
  // rectOf answers in window pixels: 50 * 2 = 100 for the corner and 20 * 2 = 40 for the side.
  EXPECT_EQ(h.rectOf(k), QRectF(100, 100, 40, 40));
  h.tap({130, 110});
  // (130 - 100) / 2 = 15 and (110 - 100) / 2 = 5, in the button's logical units.
  EXPECT_EQ(got.localPosition, QPointF(15, 5));
}

TEST(HitTest, BehavioursDecideWhoIsBehind) {
  struct Case {
    HitTestBehavior top;
    bool topTapped, bottomHitAtAll;
  };
  // Top layer: full-screen detector over a button; the innermost tap recognizer wins.
  const Case cases[] = {{HitTestBehavior::Opaque, true, false},
                        {HitTestBehavior::Translucent, true, true},
                        {HitTestBehavior::DeferToChild, false, true}};
  for (const Case& c : cases) {
    std::vector<std::string> log;
    // Set by a plain Listener, which takes no part in the contest between tap recognizers. It
    // shows that the button was hit even when the layer above wins the tap.
    bool bottomDown = false;
    UiHarness h(Stack::make(
        {.children = {
             at(10, 10,
                Listener::make({.onPointerDown = [&](const PointerEvent&) { bottomDown = true; },
                                .child = tapBox(log, "button", 50, 50)})),
             Positioned::fill(tapBox(log, "layer", 0, 0, c.top)),
         }}));
    // The point is inside both the button, which covers 10 to 60, and the layer. The layer comes
    // last in the stack, so it is asked first: opaque stops the search there, translucent takes
    // the hit and lets it go on, and deferring to its empty child takes nothing.
    h.tap({20, 20});
    EXPECT_EQ(std::find(log.begin(), log.end(), "layer tap") != log.end(), c.topTapped)
        << int(c.top);
    EXPECT_EQ(bottomDown, c.bottomHitAtAll) << int(c.top);
  }
}

TEST(HitTest, IgnoreAbsorbAndInvisibleRegions) {
  std::vector<std::string> log;
  UiHarness h(Stack::make({.children = {
                               Positioned::fill(tapBox(log, "back", 0, 0)),
                               at(0, 0, IgnorePointer::make(tapBox(log, "ignored", 50, 50))),
                               at(100, 0, AbsorbPointer::make(tapBox(log, "absorbed", 50, 50))),
                               at(200, 0,
                                  Visibility::make({.visible = false,
                                                    .maintainSize = true,
                                                    .child = tapBox(log, "hidden", 50, 50)})),
                           }}));
  // One tap each for the ignored box at x 0 to 50, the absorbed one at 100 to 150 and the hidden
  // one at 200 to 250. The back layer lies under all three.
  h.tap({10, 10});
  h.tap({110, 10});
  h.tap({210, 10});
  // The ignored and hidden boxes let the back layer get the tap; the absorber swallows it.
  EXPECT_EQ(log, (std::vector<std::string>{"back down", "back tap", "back down", "back tap"}));
}

TEST(Gestures, TapCancelsWhenDraggedOffAndDragWinsOverTap) {
  std::vector<std::string> log;
  UiHarness h(Stack::make({.children = {at(0, 0, tapBox(log, "b", 100, 100))}}));
  h.down({10, 10});
  // The pointer is still over the 100 px wide box here, so it is the 50 px of travel that cancels
  // the tap, not leaving the box.
  h.move({60, 10});
  h.up({60, 10});
  EXPECT_EQ(log, (std::vector<std::string>{"b down", "b cancel"}));

  // The second harness writes to the same log, so the entries of the first part must go.
  log.clear();
  double dragged = 0;
  bool started = false;
  UiHarness d(Stack::make(
      {.children = {
           at(0, 0,
              GestureDetector::make(
                  {.onHorizontalDragStart = [&](const DragStartDetails&) { started = true; },
                   .onHorizontalDragUpdate =
                       [&](const DragUpdateDetails& u) { dragged += u.primaryDelta; },
                   .child = tapBox(log, "inner", 200, 50)}))}}));
  d.down({10, 10});
  d.move({13, 10});  // within the drag slop: still undecided
  EXPECT_FALSE(started);
  d.move({30, 12});
  d.move({40, 12});
  d.up({40, 12});
  EXPECT_TRUE(started);
  // From 10 to 40 is 30: the travel made before the drag was recognised is delivered too, not lost
  // to the slop. The 2 px of vertical movement do not count.
  EXPECT_DOUBLE_EQ(dragged, 30);
  // The tap reports its down before the contest is settled, so it has to be cancelled once the
  // drag wins. The later up then gives no tap.
  EXPECT_EQ(log, (std::vector<std::string>{"inner down", "inner cancel"}));
}

TEST(Gestures, HoverEnterExitAndCursor) {
  std::vector<std::string> log;
  UiHarness h(Stack::make(
      {.children = {
           at(50, 50,
              MouseRegion::make({.onEnter = [&](const PointerEvent&) { log.push_back("enter"); },
                                 .onExit = [&](const PointerEvent&) { log.push_back("exit"); },
                                 .cursor = MouseCursor::Click,
                                 .child = SizedBox::make({.width = 40, .height = 40})}))}}));
  // The region covers 50 to 90 both ways, so this move is outside it and the cursor stays the
  // arrow.
  h.move({10, 10});
  EXPECT_EQ(h.host.cursor(), Qt::ArrowCursor);
  h.move({60, 60});
  EXPECT_EQ(h.host.cursor(), Qt::PointingHandCursor);
  // A move within the region must not enter again; the next one, to (100, 100), leaves it.
  h.move({70, 70});
  h.move({100, 100});
  EXPECT_EQ(log, (std::vector<std::string>{"enter", "exit"}));
}

}  // namespace
}  // namespace grivvet::ui
