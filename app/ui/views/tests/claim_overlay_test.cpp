// The claim overlay: what the card says for each chest tier and for gold, the scale and opacity
// segments, and closing: by itself at 2.2 s, or earlier by a tap outside without a second pop.

#include <gtest/gtest.h>

#include "grivvet/ui/navigator.h"
#include "ui/views/social/claim_reward_overlay.h"
#include "ui_test_support.h"

using namespace grivvet;
using namespace grivvet::app;
using ui::testing::UiHarness;

// A tier below zero means gold, and then the amount is shown. From zero up it is a chest: 1 and 2
// have names and colours of their own, while 0 and the unknown 3 both read as common.
TEST(ClaimOverlay, CardTextsAndTintsByTier) {
  struct Case {
    std::int64_t gold, tier;
    bool chest;
    const char *headline, *amount;
    QRgb color;
    // Empty means the chest picture is left untinted, which differs from a tint in the text's
    // colour.
    std::optional<QRgb> tint;
  };
  const QRgb paleGreen = 0xFFDCEDC8;
  for (const Case& c : {
           Case{0, 2, true, "CHEST EARNED!", "LEGENDARY CHEST", 0xFFFFD700, 0xFFFFD700},
           Case{0, 1, true, "CHEST EARNED!", "RARE CHEST", 0xFFADD8E6, 0xFFADD8E6},
           Case{0, 0, true, "CHEST EARNED!", "COMMON CHEST", paleGreen, std::nullopt},
           Case{0, 3, true, "CHEST EARNED!", "COMMON CHEST", paleGreen, std::nullopt},
           Case{100, -1, false, "GOLD CLAIMED!", "+100g", paleGreen, std::nullopt},
           Case{150, -5, false, "GOLD CLAIMED!", "+150g", paleGreen, std::nullopt},
       }) {
    const ClaimRewardLook look = claimRewardLook(c.gold, c.tier);
    EXPECT_EQ(look.chest, c.chest) << c.tier;
    EXPECT_EQ(look.headline.toStdString(), c.headline);
    EXPECT_EQ(look.amount.toStdString(), c.amount);
    EXPECT_EQ(look.amountColor.rgba(), c.color) << c.amount;
    EXPECT_EQ(look.chestTint.has_value(), c.tint.has_value()) << c.amount;
    // The check above does not stop the test, so both values are tested before they are read.
    if (c.tint && look.chestTint) {
      EXPECT_EQ(look.chestTint->rgba(), *c.tint);
    }
  }
}

TEST(ClaimOverlay, ScaleAndOpacitySegments) {
  struct Case {
    double seconds, scale, opacity;
  };
  // A scale of -1 marks a moment inside an easing curve where the scale is not compared. At 0.55 s
  // the settling is half done, 1.075 between 1.15 and 1.0; at 1.98 s the fade from 1.76 to 2.2 is
  // half done.
  for (const Case& c :
       {Case{0, 0, 0}, Case{0.11, -1, 0.5}, Case{0.22, -1, 1}, Case{0.44, 1.15, 1},
        Case{0.55, 1.075, 1}, Case{0.66, 1.0, 1}, Case{1.1, 1.0, 1}, Case{1.76, 1.0, 1},
        Case{1.98, -1, 0.5}, Case{2.2, 0.8, 0}, Case{3.0, 0.8, 0}}) {
    const ClaimOverlayFrame f = claimOverlayFrame(c.seconds);
    if (c.scale >= 0) {
      EXPECT_NEAR(f.scale, c.scale, 1e-6) << c.seconds;
    }
    EXPECT_NEAR(f.opacity, c.opacity, 1e-6) << c.seconds;
  }
  // The pop-in overshoots its 1.15 before it settles.
  double peak = 0;
  for (double s = 0; s < 0.44; s += 0.01) peak = std::max(peak, claimOverlayFrame(s).scale);
  EXPECT_GT(peak, 1.15);
  // The shrink eases in: slow at first.
  EXPECT_GT(claimOverlayFrame(1.98).scale, 0.9);
}

namespace {

// A navigator with one page whose context the tests use to open the overlay. The page builder
// captures this, so the rig must not move.
struct OverlayRig {
  ui::BuildContext* page = nullptr;
  ui::GlobalKey navKey;
  std::unique_ptr<UiHarness> ui;

  OverlayRig() {
    auto route = ui::PageRoute::make({.builder = [this](ui::BuildContext& c) {
      page = &c;
      return ui::ColoredBox(Qt::darkGreen);
    }});
    ui = std::make_unique<UiHarness>(ui::Navigator::make({.initialRoute = route, .key = navKey}),
                                     QSize(800, 600));
    // Runs the page builder, which fills in page; before this frame it is null.
    ui->pump();
  }
  ui::NavigatorState& nav() { return *dynamic_cast<ui::NavigatorState*>(navKey.currentState()); }
  void seconds(double s) {
    // Rounds to whole frames: 1.1 s gives 66 and 0.1 s gives 6.
    for (int i = 0; i < int(s * 60 + 0.5); ++i) ui->pump(1.0 / 60);
  }
};

}  // namespace

TEST(ClaimOverlay, ClosesItselfAfterItsRun) {
  OverlayRig rig;
  auto closed = showClaimRewardOverlay(*rig.page, 150, -1);
  rig.seconds(1.1);
  // The page and the overlay above it.
  EXPECT_EQ(rig.nav().routes().size(), 2u);
  EXPECT_FALSE(closed.isCompleted());
  // 2.3 s in all, just past the 2.2 s run.
  rig.seconds(1.2);
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_EQ(rig.nav().routes().size(), 1u);
}

TEST(ClaimOverlay, ATapOutsideClosesAtOnceAndNothingPopsTwice) {
  OverlayRig rig;
  auto closed = showClaimRewardOverlay(*rig.page, 0, 1);
  rig.seconds(0.5);
  // A tap on the card keeps it.
  rig.ui->tap(QPointF(400, 300));
  rig.seconds(0.1);
  EXPECT_EQ(rig.nav().routes().size(), 2u);
  rig.ui->tap(QPointF(20, 20));
  rig.ui->pump();
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_EQ(rig.nav().routes().size(), 1u);
  // A second page pushed meanwhile survives the time the overlay would have run.
  rig.nav().push(
      ui::PageRoute::make({.builder = [](ui::BuildContext&) { return ui::ColoredBox(Qt::blue); }}));
  // Longer than the overlay's whole run, so a closing timer left over from it would have popped
  // the new page and left one route.
  rig.seconds(2.5);
  EXPECT_EQ(rig.nav().routes().size(), 2u);
}
