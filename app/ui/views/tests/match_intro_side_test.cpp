// The versus page's divider: blended from its kept coverage, it shows the pixels of stroking it,
// wherever it is placed and after it moves.

#include <gtest/gtest.h>

#include "grivvet/ui/basic.h"
#include "ui/views/cards/match_intro_side.h"
#include "ui_test_support.h"

#include <functional>
#include <string>
#include <vector>

using namespace grivvet;
using namespace grivvet::app;
using ui::testing::UiHarness;

namespace {

using Place = std::function<ui::WidgetPtr(ui::WidgetPtr)>;

struct Placement {
  std::string name;
  Place place;
};

// The divider over an opaque ground, as a half of the page has it.
ui::WidgetPtr dividerOverGround(const Place& place) {
  return ui::ColoredBox(QColor(0xFFB71C1C), place(diagonalLine()));
}

QImage stroked(const Place& place, QSize page) {
  dividerCoverageKept = false;
  UiHarness h(dividerOverGround(place), page);
  QImage frame = h.pump();
  dividerCoverageKept = true;
  return frame;
}

const std::vector<Placement>& placements() {
  static const std::vector<Placement> all = {
      {"as laid out", [](ui::WidgetPtr w) { return w; }},
      {"moved by whole pixels",
       [](ui::WidgetPtr w) {
         return ui::Transform::translate({7, 3}, w);
       }},
      {"moved by a fraction",
       [](ui::WidgetPtr w) {
         return ui::Transform::translate({0.25, 0.5}, w);
       }},
      {"scaled", [](ui::WidgetPtr w) { return ui::Transform::scale(1.5, w); }},
      {"narrower",
       [](ui::WidgetPtr w) {
         return ui::Padding::make({.padding = ui::EdgeInsets::only(0, 0, 90), .child = w});
       }},
      // The clip's top cuts the stroke: its coverage there is the cut stroke's.
      {"cut by a clip",
       [](ui::WidgetPtr w) {
         return ui::Padding::make({.padding = ui::EdgeInsets::only(0, 20, 0, 10),
                                   .child = ui::Clip::rect(ui::Transform::translate({0, -20}, w))});
       }},
  };
  return all;
}

TEST(MatchIntroDivider, KeptCoverageShowsTheStrokesPixels) {
  for (const QSize page : {QSize(400, 300), QSize(1280, 720)})
    for (const Placement& p : placements()) {
      const QImage reference = stroked(p.place, page);
      UiHarness h(dividerOverGround(p.place), page);
      // Stroked, then kept on its second sighting, then blended from what was kept.
      for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(h.pump(), reference) << p.name << " on " << page.width() << " frame " << frame;
    }
}

TEST(MatchIntroDivider, AMovedOrResizedDividerIsNotDrawnFromTheOldPlace) {
  const QSize page(400, 300);
  UiHarness h(dividerOverGround(placements()[0].place), page);
  // Back and forth, so that a place comes back after two others have been kept.
  for (const std::size_t i : {0, 1, 2, 4, 0, 3, 1}) {
    const Placement& p = placements()[i];
    h.setApp(dividerOverGround(p.place));
    const QImage reference = stroked(p.place, page);
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(h.pump(), reference) << p.name << frame;
  }
}

}  // namespace
