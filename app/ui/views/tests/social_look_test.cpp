// The see-through fills shared by the social lists and panels let what lies under them show.

#include <gtest/gtest.h>

#include "ui/views/social/social_look.h"
#include "ui_test_support.h"

using namespace grivvet;
using namespace grivvet::app;
using ui::testing::UiHarness;

namespace {

// `fill`'s alpha over white, one channel.
int overWhite(int channel, int alpha) {
  return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

}  // namespace

TEST(SocialLook, PanelsAndRowShadowsAreSeeThrough) {
  struct Case {
    const char* name;
    ui::WidgetPtr widget;
    QPointF probe;  // inside the see-through fill, clear of borders and content
    QRgb fill;
  };
  const ui::WidgetPtr empty = ui::SizedBox::make({.width = 160, .height = 60});
  // The card spans the 200 x 100 box at (20, 20); its shadow plaque sticks out 2 on the right.
  const ui::WidgetPtr card =
      ui::Positioned::make({.left = 20,
                            .top = 20,
                            .width = 200,
                            .height = 100,
                            .child = rowCard(ui::SizedBox::shrink(), ui::EdgeInsets::all(8))});
  for (const Case& c : {
           Case{"dark panel", ui::Center(darkPanel(empty)), {200, 150}, 0xE01B110C},
           Case{"row shadow", ui::Stack::make({.children = {card}}), {221, 70}, 0x991B110C},
       }) {
    UiHarness h(ui::ColoredBox(Qt::white, c.widget));
    const QColor seen = ui::testing::pixel(h.pump(), c.probe);
    const QColor fill = QColor::fromRgba(c.fill);
    EXPECT_NEAR(seen.red(), overWhite(fill.red(), fill.alpha()), 2) << c.name;
    EXPECT_NEAR(seen.green(), overWhite(fill.green(), fill.alpha()), 2) << c.name;
    EXPECT_NEAR(seen.blue(), overWhite(fill.blue(), fill.alpha()), 2) << c.name;
  }
}
