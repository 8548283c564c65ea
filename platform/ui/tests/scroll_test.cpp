// Scroll views, controllers, lazy lists and grids, pager.

#include "grivvet/ui/scroll.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::ui {
namespace {

using testing::UiHarness;

// Drives scroll views, lazy lists and grids and a pager through a test harness, and checks both
// what their controllers report and which pixels show. Each test hands a controller's address to
// the widget, sends input or calls the controller, pumps frames, then reads the offset, the
// extents or a pixel. Content is mostly equal stripes, green at even indices and red at odd ones,
// so a pixel's colour tells which item lies under it. The lazy tests count builder calls or
// created states instead, to see how much was built.
WidgetPtr stripes(int n, double h) {
  WidgetList kids;
  for (int i = 0; i < n; ++i)
    kids.push_back(SizedBox::make({.height = h, .child = ColoredBox(i % 2 ? Qt::red : Qt::green)}));
  return Column({.crossAxisAlignment = CrossAxisAlignment::Stretch, .children = kids});
}

TEST(Scroll, WheelDragExtentsAndClipping) {
  // Declared before the harness, so it is destroyed after the tree that holds its address.
  ScrollController c;
  UiHarness h(Align::make(
      {.alignment = Alignment::topLeft(),
       .child = SizedBox::make(
           {.width = 100,
            .height = 200,
            .child = ScrollView::make({.controller = &c, .child = stripes(10, 50)})})}));
  EXPECT_TRUE(c.hasClients());
  // Ten stripes of 50 make 500, less the 200 viewport.
  EXPECT_DOUBLE_EQ(c.maxScrollExtent(), 300);
  EXPECT_DOUBLE_EQ(c.viewportDimension(), 200);
  h.host.sendWheel({.position = {50, 50}, .angleDelta = {0, -120}});
  EXPECT_DOUBLE_EQ(c.offset(), 40);
  // The drag covers 50 px in two moves, and all of it counts, including the first 10: the wheel's
  // 40 plus 50 gives 90.
  h.down({50, 150});
  h.move({50, 140});
  h.move({50, 100});
  h.up({50, 100});
  EXPECT_DOUBLE_EQ(c.offset(), 90);
  // A jump past the end stops at the largest extent, 300, instead of leaving the content behind.
  c.jumpTo(1000);
  EXPECT_DOUBLE_EQ(c.offset(), 300);
  // Clipped: nothing of the content below the viewport.
  const QImage img = h.pump();
  EXPECT_EQ(testing::pixel(img, {50, 10}), QColor(Qt::green));  // item 6 at 300..350
  // The view ends at y = 200 and nothing else paints there, so a transparent pixel shows that the
  // stripes were cut.
  EXPECT_EQ(testing::pixel(img, {50, 250}).alpha(), 0);
}

// Shrink-wrapped, a scroll view is as long as its content up to the space given; only then does it
// scroll. Its width stays the space given.
TEST(Scroll, ShrinkWrapTakesTheContentsLengthUpToTheSpaceGiven) {
  for (const int items : {2, 10}) {
    ScrollController c;
    UiHarness h(Align::make(
        {.alignment = Alignment::topLeft(),
         .child = ConstrainedBox::make(
             {.constraints = BoxConstraints{100, 100, 0, 200},
              .child = ScrollView::make(
                  {.controller = &c, .shrinkWrap = true, .child = stripes(items, 50)})})}));
    // Two items are 100 long, so the view is 100 and cannot scroll; ten are 500, so it stops at
    // 200 with 300 left to scroll.
    EXPECT_DOUBLE_EQ(c.viewportDimension(), std::min(200, 50 * items)) << items;
    EXPECT_DOUBLE_EQ(c.maxScrollExtent(), std::max(0, 50 * items - 200)) << items;
  }
}

TEST(Scroll, PixelScrollbarShowsWhileScrollingAndFadesAfter) {
  ScrollController c;
  UiHarness h(
      ScrollConfiguration::make(ScrollbarStyle{.thickness = 8, .color = QColor(0x8B, 0x73, 0x55)},
                                ScrollView::make({.controller = &c, .child = stripes(20, 50)})));
  // Thumb column: x in 392..400, with a 2 px margin at the top.
  EXPECT_NE(testing::pixel(h.pump(), {396, 10}), QColor(0x8B, 0x73, 0x55));
  c.jumpTo(100);
  h.pump(0.1);
  // The content is 1000 long in a 300 px view, so at offset 100 the thumb starts near 300 * 100 /
  // 1000 = 30, and the sample at y = 40 falls on it.
  EXPECT_EQ(testing::pixel(h.pump(0), {396, 300 * 100.0 / 1000 + 10}), QColor(0x8B, 0x73, 0x55));
  h.pumpFor(0.8);
  const QColor fading = testing::pixel(h.pump(0), {396, 40});
  // Neither the full thumb colour nor the bare stripe: the thumb is partly transparent. Under it
  // lies content y = 140, in the third stripe, which is green.
  EXPECT_NE(fading, QColor(0x8B, 0x73, 0x55));
  EXPECT_NE(fading, QColor(Qt::green));
  h.pumpFor(0.4);
  EXPECT_EQ(testing::pixel(h.pump(0), {396, 40}), QColor(Qt::green));
}

TEST(Scroll, AnimateToFollowsTheCurveOnTheFrameClock) {
  ScrollController c;
  UiHarness h(ScrollView::make({.controller = &c, .child = stripes(20, 50)}));
  bool done = false;
  c.animateTo(400, 1.0, Curves::easeOutCubic).then([&](const bool& ok) { done = ok; });
  h.pump(0.5);
  // Half of the one-second run has passed, so the offset is the curve's value at 0.5 times the
  // distance from 0.
  EXPECT_NEAR(c.offset(), 400 * Curves::easeOutCubic.transform(0.5), 1e-6);
  // This takes the clock to 1.1 s, past the end, where the offset must be exactly the target and
  // not merely near it.
  h.pumpFor(0.6);
  EXPECT_DOUBLE_EQ(c.offset(), 400);
  h.pump();
  EXPECT_TRUE(done);
}

class CellState;
class Cell final : public StatefulWidget {
 public:
  explicit Cell(int i) : index(i) {}
  std::shared_ptr<State> createState() const override;
  int index;
};
int gCellsCreated = 0;
class CellState final : public StateOf<Cell> {
 public:
  // Runs once for each new state and not on rebuilds, so the counter tells created cells from kept
  // ones.
  void initState() override { ++gCellsCreated; }
  WidgetPtr build(BuildContext&) override { return ColoredBox(Qt::gray); }
};
std::shared_ptr<State> Cell::createState() const {
  return std::make_shared<CellState>();
}

TEST(Scroll, LazyGridBuildsOnlyVisibleRowsAndKeepsCellStates) {
  // The counter is global, so it is cleared before the grid is built.
  gCellsCreated = 0;
  ScrollController c;
  // 400 wide, 4 columns, spacing 10, padding 5: cells 90x90, stride 100; 300 high viewport.
  UiHarness h(
      LazyGrid::make({.crossAxisCount = 4,
                      .mainAxisSpacing = 10,
                      .crossAxisSpacing = 10,
                      .padding = EdgeInsets::all(5),
                      .itemCount = 200,
                      .itemBuilder = [](BuildContext&, int i) { return std::make_shared<Cell>(i); },
                      .controller = &c}));
  // 200 items in 4 columns make 50 rows of 90 with 49 gaps of 10, plus 10 of padding: 5000, less
  // the 300 viewport.
  EXPECT_DOUBLE_EQ(c.maxScrollExtent(), 10 + 50 * 90 + 49 * 10 - 300);
  EXPECT_EQ(gCellsCreated, 4 * 3);  // rows at 5, 105, 205; the next starts at 305
  const int first = gCellsCreated;
  c.jumpTo(4);
  h.pump();
  EXPECT_EQ(gCellsCreated, first);  // same rows in view: cells keep their states
  // The view now ends at 306, past the fourth row's start at 305, so four cells are added; at
  // offset 4 it ended at 304.
  c.jumpTo(6);
  h.pump();
  EXPECT_EQ(gCellsCreated, first + 4);
  c.jumpTo(c.maxScrollExtent());
  h.pump();
  // The last view holds three rows, at 4705, 4805 and 4905. The bound leaves room for one more row
  // but fails if the jump builds the rows it skipped.
  EXPECT_LE(gCellsCreated, first + 4 * 5);
}

TEST(Scroll, LazyListWithFixedStrideAndPager) {
  ScrollController c;
  std::vector<int> built;
  UiHarness h(LazyList::make({.itemCount = 100,
                              .itemExtent = 108,
                              .itemBuilder =
                                  [&](BuildContext&, int i) {
                                    built.push_back(i);
                                    return SizedBox::shrink();
                                  },
                              .controller = &c}));
  // Only the highest index is checked, so building a row more than once does no harm.
  EXPECT_EQ(*std::max_element(built.begin(), built.end()), 2);  // 300 px show rows 0..2
  EXPECT_DOUBLE_EQ(c.maxScrollExtent(), 100 * 108 - 300);

  PageController pages;
  std::vector<int> changes;
  UiHarness p(PageView::make(
      {.controller = &pages,
       .itemCount = 3,
       .itemBuilder = [](BuildContext&, int i) { return ColoredBox(i == 1 ? Qt::red : Qt::blue); },
       .onPageChanged = [&](int i) { changes.push_back(i); }}));
  pages.animateToPage(1, 0.3);
  p.pumpFor(0.4);
  EXPECT_EQ(pages.page(), 1);
  // The page change must be reported once, for the page reached.
  EXPECT_EQ(changes, (std::vector<int>{1}));
  EXPECT_EQ(testing::pixel(p.pump(), {200, 150}), QColor(Qt::red));
}

}  // namespace
}  // namespace grivvet::ui
