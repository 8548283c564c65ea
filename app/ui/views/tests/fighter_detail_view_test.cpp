// The fighter detail view: its slide, the backdrop that closes it from the first frame (before
// the sheets have loaded) and FIGHT only when asked for.

#include <gtest/gtest.h>

#include "core/services/app_asset_loader.h"
#include "grivvet/ui/navigator.h"
#include "ui/views/cards/fighter_detail_view.h"
#include "ui_test_support.h"

using namespace grivvet;
using namespace grivvet::app;
using ui::testing::UiHarness;

namespace {

ui::WidgetPtr inDetailPage(ui::WidgetPtr child) {
  return ui::Navigator::make({.initialRoute = ui::PageRoute::make(
                                  {.builder = [child](ui::BuildContext&) { return child; }})});
}

Fighter fighter(std::string name) {
  return Fighter(Fighter::Init{.id = "x", .name = std::move(name), .species = Species::owl});
}

}  // namespace

TEST(FighterDetailView, SlidesInFromItsSideDuringTheFirstFifteenPercent) {
  struct Case {
    double t;
    bool fromLeft;
    double offset;
  };
  for (const Case& c : {Case{0, true, -1.2}, Case{0, false, 1.2}, Case{0.15, true, 0},
                        Case{0.5, false, 0}, Case{1, true, 0}})
    EXPECT_NEAR(fighterDetailSlide(c.t, c.fromLeft), c.offset, 1e-9) << c.t << c.fromLeft;
  EXPECT_LT(std::abs(fighterDetailSlide(0.075, true)), 1.2 * 0.5)
      << "ease-out: past half way at half the time";
}

TEST(FighterDetailView, TheBackdropClosesItFromTheFirstFrame) {
  int closed = 0;
  UiHarness h(inDetailPage(fighterDetailView(
                  {.fighter = fighter("Hoot"), .onClose = [&] { ++closed; }, .fromLeft = true})),
              QSize(1280, 720));
  h.pump();
  h.tap({1200, 360});  // beside the left half
  h.pump();
  EXPECT_EQ(closed, 1);
}

TEST(FighterDetailView, FightOnlyWhenGiven) {
  // The view shows its loader until the shared sheets are in; they decode on worker threads.
  QCoro::waitFor(AppAssetLoader::loadAssets());
  // FIGHT sits centred 40 above the bottom edge, beside the left half: without it, that place
  // is backdrop.
  for (const bool withFight : {true, false}) {
    int fights = 0, closed = 0;
    auto load = []() -> QCoro::Task<std::optional<Fighter>> { co_return fighter("Full Owl"); };
    FighterDetailViewArgs args{.fighter = fighter("Placeholder"),
                               .onClose = [&] { ++closed; },
                               .fromLeft = true,
                               .skipAnimation = true,
                               .loadFullFighter = load};
    if (withFight) args.onFight = [&] { ++fights; };
    UiHarness h(inDetailPage(fighterDetailView(std::move(args))), QSize(1280, 720));
    for (int i = 0; i < 30; ++i) h.pump();
    h.tap({640, 720 - 40 - 35});
    h.pump();
    EXPECT_EQ(fights, withFight ? 1 : 0);
    EXPECT_EQ(closed, withFight ? 0 : 1);
  }
}
