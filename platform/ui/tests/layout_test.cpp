// Layout numbers of the box widgets, checked through global rects after a frame.

#include "grivvet/ui/basic.h"
#include "grivvet/ui/ui_root.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::ui {
namespace {

using testing::UiHarness;

// An axis left at -1 puts no size of its own on the box, so the parent decides. Under loose
// constraints it collapses to 0, as the heights in the row test show; under tight ones it fills,
// as an expanded child or a grid cell does.
WidgetPtr box(const GlobalKey& k, double w = -1, double h = -1) {
  return SizedBox::make({.width = w, .height = h, .key = Key(k)});
}

// Align hands its child loose constraints, so the 400 x 50 box keeps that size inside the larger
// root. The row centres its children across, which puts these zero-height boxes at y = 25.
TEST(Layout, RowSharesFreeSpaceByFlexAfterFixedChildrenAndSpacing) {
  GlobalKey a, b, c;
  UiHarness h(Align::make(
      {.alignment = Alignment::topLeft(),
       .child = SizedBox::make(
           {.width = 400,
            .height = 50,
            .child = Row({.spacing = 10,
                          .children = {box(a, 40), Expanded(box(b), 3), Expanded(box(c), 1)}})})}));
  // 400 - 40 - 2*10 = 340 free: 255 and 85.
  EXPECT_EQ(h.rectOf(a), QRectF(0, 25, 40, 0));
  // Starts after the fixed 40 and one gap of 10; three of the four flex shares of 340 make 255.
  EXPECT_EQ(h.rectOf(b), QRectF(50, 25, 255, 0));
  // 50 + 255 + 10 = 315, and the last share of 85 ends exactly at 400.
  EXPECT_EQ(h.rectOf(c), QRectF(315, 25, 85, 0));
}

TEST(Layout, MainAxisAlignmentAndMinSize) {
  struct Case {
    MainAxisAlignment align;
    double firstX, secondX;
  };
  // Two 20 px boxes in 400 leave 360 free. SpaceAround gives each child 180, half on either side:
  // 90, then 90 + 20 + 180 = 290. SpaceEvenly cuts 360 into three gaps of 120: 120, then 120 + 20
  // + 120 = 260.
  const Case cases[] = {
      {MainAxisAlignment::Start, 0, 20},         {MainAxisAlignment::End, 360, 380},
      {MainAxisAlignment::Center, 180, 200},     {MainAxisAlignment::SpaceBetween, 0, 380},
      {MainAxisAlignment::SpaceAround, 90, 290}, {MainAxisAlignment::SpaceEvenly, 120, 260}};
  for (const Case& c : cases) {
    GlobalKey a, b;
    // The column aligns to the start and does not stretch the row; the row still takes the full
    // 400 because its main axis size is left at the default.
    UiHarness h(Column({.crossAxisAlignment = CrossAxisAlignment::Start,
                        .children = {Row({.mainAxisAlignment = c.align,
                                          .children = {box(a, 20, 10), box(b, 20, 10)}})}}));
    EXPECT_DOUBLE_EQ(h.rectOf(a).x(), c.firstX) << int(c.align);
    EXPECT_DOUBLE_EQ(h.rectOf(b).x(), c.secondX) << int(c.align);
  }
  // With MainAxisSize::Min the row shrinks to its 30 x 10 child and Center places it at (400 - 30)
  // / 2 and (300 - 10) / 2. A row of full width would leave the child at x = 0.
  GlobalKey row;
  UiHarness h(Center(KeyedSubtree::make(
      {}, Row({.mainAxisSize = MainAxisSize::Min,
               .children = {SizedBox::make({.width = 30, .height = 10, .key = Key(row)})}}))));
  EXPECT_EQ(h.rectOf(row), QRectF(185, 145, 30, 10));
}

TEST(Layout, StackPlacesPositionedChildrenOutsideItsBoxWithoutClipping) {
  GlobalKey base, badge, fill;
  UiHarness h(Align::make(
      {.alignment = Alignment::topLeft(),
       .child = Padding::make(
           {.padding = EdgeInsets::all(20),
            .child = Stack::make(
                {.children = {
                     box(base, 100, 60),
                     Positioned::make({.top = -8, .right = -6, .child = box(badge, 12, 12)}),
                     Positioned::fill(box(fill), 5)}})})}));
  // Positioned children do not count towards the stack's size: it is as large as the base, 100 x
  // 60, moved by the padding of 20.
  EXPECT_EQ(h.rectOf(base), QRectF(20, 20, 100, 60));
  // Negative insets push outwards: the right edge lies at 120 + 6 = 126, so x = 126 - 12 = 114,
  // and y = 20 - 8 = 12.
  EXPECT_EQ(h.rectOf(badge), QRectF(114, 12, 12, 12));
  EXPECT_EQ(h.rectOf(fill), QRectF(25, 25, 90, 50));
  // Painted outside the stack: a red badge shows at its place.
  UiHarness p(Align::make(
      {.alignment = Alignment::topLeft(),
       .child = Padding::make(
           {.padding = EdgeInsets::all(20),
            .child = Stack::make(
                {.children = {
                     SizedBox::make({.width = 50, .height = 50}),
                     Positioned::make(
                         {.left = -10,
                          .top = -10,
                          .child = SizedBox::make(
                              {.width = 8, .height = 8, .child = ColoredBox(Qt::red)})})}})})}));
  // The red box covers 10 to 18 on both axes, wholly outside the stack that begins at 20.
  EXPECT_EQ(testing::pixel(p.pump(), {14, 14}), QColor(Qt::red));
}

TEST(Layout, AlignBeyondTheBoxAndFractionalSizes) {
  GlobalKey a, f;
  UiHarness h(
      Stack::make({.children = {Align::make({.alignment = {2, -1}, .child = box(a, 100, 20)}),
                                FractionallySizedBox::make(
                                    {.widthFactor = 0.5, .heightFactor = 0.9, .child = box(f)})}}));
  // x = (400 - 100) * (2 + 1) / 2 = 450: outside to the right.
  EXPECT_EQ(h.rectOf(a), QRectF(450, 0, 100, 20));
  // The factors apply to the 400 x 300 on offer, and the unsized box fills the result.
  EXPECT_EQ(h.rectOf(f).size(), QSizeF(200, 270));
}

TEST(Layout, ConstrainedAspectRatioFittedAndIntrinsicHeight) {
  GlobalKey ar, fitted, tall, shortOne;
  UiHarness h(Column(
      {.crossAxisAlignment = CrossAxisAlignment::Start,
       .children = {
           ConstrainedBox::make({.constraints = {0, 120, 0, kInfinity},
                                 .child = AspectRatio::make({.aspectRatio = 2, .child = box(ar)})}),
           SizedBox::make({.width = 50,
                           .height = 50,
                           .child = FittedBox::make(
                               {.fit = BoxFit::ScaleDown, .child = box(fitted, 200, 100)})}),
           IntrinsicHeight::make(Row({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                                      .children = {box(tall, 10, 40), box(shortOne, 10)}})),
       }}));
  // The column leaves the height unbounded, so the width limit of 120 decides and the ratio of 2
  // gives 60.
  EXPECT_EQ(h.rectOf(ar), QRectF(0, 0, 120, 60));
  // 200x100 scaled down by 0.25 into 50x50, centred vertically.
  EXPECT_EQ(h.rectOf(fitted), QRectF(0, 60 + 12.5, 50, 25));
  // The tallest child sets the row's height to 40, and Stretch passes it on to the box without a
  // height.
  EXPECT_DOUBLE_EQ(h.rectOf(shortOne).height(), 40);
}

TEST(Layout, GridAndWrap) {
  std::vector<GlobalKey> cells(5);
  WidgetList kids;
  for (auto& k : cells) kids.push_back(box(k));
  GlobalKey w1, w2, w3;
  UiHarness h(Column(
      {.crossAxisAlignment = CrossAxisAlignment::Start,
       .children = {
           SizedBox::make({.width = 230,
                           .child = Grid::make({.crossAxisCount = 4,
                                                .mainAxisSpacing = 10,
                                                .crossAxisSpacing = 10,
                                                .childAspectRatio = 2,
                                                .padding = EdgeInsets::all(5),
                                                .children = kids})}),
           SizedBox::make({.width = 100,
                           .child = Wrap::make(
                               {.spacing = 10,
                                .runSpacing = 4,
                                .children = {box(w1, 40, 10), box(w2, 40, 12), box(w3, 40, 10)}})}),
       }}));
  // (230 - 10 - 30) / 4 = 47.5 wide, 23.75 high.
  EXPECT_EQ(h.rectOf(cells[0]), QRectF(5, 5, 47.5, 23.75));
  EXPECT_EQ(h.rectOf(cells[3]), QRectF(5 + 3 * 57.5, 5, 47.5, 23.75));
  // The fifth cell opens the second row, one cell height plus one gap further down: 23.75 + 10.
  EXPECT_EQ(h.rectOf(cells[4]), QRectF(5, 5 + 33.75, 47.5, 23.75));
  // Top and bottom padding (5 + 5), two rows and the gap between them: 67.5, where the wrap
  // begins.
  const double gridH = 10 + 2 * 23.75 + 10;
  EXPECT_EQ(h.rectOf(w1), QRectF(0, gridH, 40, 10));
  EXPECT_EQ(h.rectOf(w2), QRectF(50, gridH, 40, 12));
  // Two boxes and a gap take 90 of the 100, so the third wraps. The first run is as high as its
  // tallest box: 12 + 4 = 16.
  EXPECT_EQ(h.rectOf(w3), QRectF(0, gridH + 16, 40, 10));
}

TEST(Layout, RootFollowsTheHostSizeAndMetricsReachTheTree) {
  WindowMetricsData seen;
  GlobalKey k;
  // Reading the metrics through the context ties this builder to them, so a frame after the resize
  // runs it again and refreshes `seen`.
  UiHarness h(Builder::make([&](BuildContext& c) {
    seen = WindowMetrics::of(c);
    return SizedBox::make({.key = Key(k)});
  }));
  EXPECT_EQ(seen.size, QSizeF(400, 300));
  h.host.resize(QSize(1000, 500), 2.0);
  h.pump();
  EXPECT_EQ(seen.size, QSizeF(1000, 500));
  EXPECT_DOUBLE_EQ(seen.devicePixelRatio, 2.0);
  EXPECT_EQ(h.rectOf(k).size(), QSizeF(1000, 500));
  // Rects are in logical pixels, the frame in device pixels: 1000 x 500 at ratio 2.
  EXPECT_EQ(h.pump().size(), QSize(2000, 1000));
}

TEST(Layout, LayoutBuilderSeesAvailableSizeAndBoundedness) {
  std::vector<BoxConstraints> seen;
  auto probe = LayoutBuilder::make([&](BuildContext&, const BoxConstraints& c) {
    seen.push_back(c);
    return SizedBox::make({.width = 10, .height = 10});
  });
  UiHarness h(
      Row({.children = {SizedBox::make({.width = 120, .child = Column({.children = {probe}})})}}));
  ASSERT_FALSE(seen.empty());
  // The last constraints count, however often layout runs the builder. The box limits the width to
  // 120, while the column offers its children endless height.
  EXPECT_DOUBLE_EQ(seen.back().maxWidth, 120);
  EXPECT_FALSE(seen.back().hasBoundedHeight());
}

}  // namespace
}  // namespace grivvet::ui
