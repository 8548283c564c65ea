// Renders a sample page of the toolkit to a PNG for a look (GRIVVET_UI_SAMPLE=path), and checks a
// few pixels of it.

#include "grivvet/ui/basic.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::ui {
namespace {

// Builds one widget page that puts text, a grid, borders, shadows, a gradient, a rotation and an
// opacity through a single layout and paint, then samples pixels of the result. The page keeps no
// state: the function returns a widget tree, the harness lays it out at a given size, and pumping
// the harness yields the image to sample. A second test paints a blurred box shadow by itself and
// compares pixels at growing distances from the box. The sampled points lie clear of the text, so
// the checks do not hang on glyph shapes.
WidgetPtr samplePage() {
  const TextStyle title{.fontFamily = QString(Fonts::kPixelFamily),
                        .fontSize = 16.0,
                        .color = QColor(Qt::white),
                        .shadows = std::vector<TextShadow>{{QColor(Qt::black), {2, 2}, 0}}};
  // Eight cells fill two rows of the four-column grid below, labelled 1 to 8.
  WidgetList cells;
  for (int i = 0; i < 8; ++i) {
    cells.push_back(Container::make({
        .alignment = Alignment::center(),
        .decoration = BoxDecoration{.color = QColor(0x3a, 0x2a, 0x20),
                                    .border = BorderSide{QColor(0x8B, 0x73, 0x55), 2},
                                    .borderRadius = BorderRadius::circular(4)},
        .child = Text::make({.text = QString::number(i + 1),
                             .style = {.fontFamily = QString(Fonts::kPixelFamily),
                                       .fontSize = 10.0,
                                       .color = QColor(Qt::white)}}),
    }));
  }
  // Two stops at 0.5 give the gradient a hard edge: the first two colours are equal, so the top
  // half is flat, and the third colour takes over from the middle down. Exact colours can
  // therefore be compared near both ends.
  return Container::make({
      .decoration = BoxDecoration{.gradient = Gradient{.colors = {QColor(0x20, 0x30, 0x60), QColor(0x20, 0x30, 0x60), QColor(0x10, 0x10, 0x20)},
                                                       .stops = {0, 0.5, 0.5},
                                                       .begin = Alignment::topCenter(),
                                                       .end = Alignment::bottomCenter()}},
      .child = Padding::make({.padding = EdgeInsets::all(16), .child = Column({.spacing = 12, .children = {
          Text::make({.text = QString::fromUtf8("INVENTORY \u2713 \U0001F389"), .style = title}),
          Row({.spacing = 12, .children = {
              Expanded(Grid::make({.crossAxisCount = 4, .mainAxisSpacing = 6, .crossAxisSpacing = 6, .children = cells}), 3),
              Expanded(Column({.spacing = 8, .children = {
                  Transform::rotate(-0.1, Container::make({.width = 100, .height = 40, .color = QColor(0xFF, 0x52, 0x52),
                                                           .child = Center(Text::make({.text = "NEW", .style = {.fontFamily = QString(Fonts::kPixelFamily), .fontSize = 10.0, .color = QColor(Qt::white)}}))})),
                  Opacity::make({.opacity = 0.5, .child = Container::make({.width = 100, .height = 40, .color = QColor(Qt::yellow)})}),
                  Container::make({.width = 100, .height = 40, .decoration = BoxDecoration{.color = QColor(Qt::white),
                                    .boxShadow = {BoxShadow{QColor(0, 0, 0, 160), {0, 4}, 8, 0}}}}),
                  Text::make({.text = "A long description that wraps and ends with an ellipsis", .style = {.fontSize = 12.0, .color = QColor(Qt::white)},
                              .maxLines = 2, .overflow = TextOverflow::Ellipsis}),
              }}), 2),
          }}),
      }})}),
  });
}

TEST(SampleRender, PaintsAPage) {
  testing::UiHarness h(samplePage(), QSize(640, 360));
  const QImage& img = h.pump();
  // An unset variable reads as an empty array, so an ordinary run writes no file; the pixel checks
  // run either way.
  if (const QByteArray out = qgetenv("GRIVVET_UI_SAMPLE"); !out.isEmpty())
    img.save(QString::fromUtf8(out));
  // Both points lie 2 px from the left edge, inside the 16 px padding, where only the background
  // paints. The page is 360 high, so the colour changes at y = 180.
  EXPECT_EQ(testing::pixel(img, {2, 2}), QColor(0x20, 0x30, 0x60));
  EXPECT_EQ(testing::pixel(img, {2, 358}), QColor(0x10, 0x10, 0x20));
}

}  // namespace
}  // namespace grivvet::ui

namespace grivvet::ui {
namespace {

TEST(SampleRender, BlurredShadowFadesOutsideTheBox) {
  testing::UiHarness h(ColoredBox(
      Qt::white,
      Center(SizedBox::make(
          {.width = 100,
           .height = 60,
           .child = DecoratedBox::make(
               {.decoration = {.color = QColor(Qt::blue),
                               .boxShadow = {BoxShadow{QColor(Qt::black), {0, 0}, 16, 0}}}})}))));
  const QImage& img = h.pump();
  // Box at (150..250, 120..180): the shadow darkens just outside and fades further out.
  const int near = testing::pixel(img, {200, 183}).red();
  // Red measures the shadow: the ground is 255 and the shadow's black is 0. The box ends at y =
  // 180, so the two samples lie 3 px and 16 px below it.
  const int far = testing::pixel(img, {200, 196}).red();
  // Bare ground would read 255, so this bound shows there is a shadow at all; the next shows it
  // thins with distance.
  EXPECT_LT(near, 200);
  EXPECT_GT(far, near);
  EXPECT_EQ(testing::pixel(img, {200, 299}), QColor(Qt::white));
}

}  // namespace
}  // namespace grivvet::ui
