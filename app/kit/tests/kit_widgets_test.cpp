// Behaviour of the kit's controls on the offscreen host: clicks, dialogs, scaling, animations.
#include "kit/utils/kit_services.h"
#include "kit/widgets/action_slot.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/scaler_dialog_bar.h"

#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace grivvet::kit {
namespace {

using ui::testing::UiHarness;

// Records the sounds the kit plays, in order with the actions.
struct SoundLog {
  // Sounds and button callbacks append to this one vector, so a single comparison checks both
  // their order and their count.
  std::vector<QString> events;
  // Holds an entry for each sound but none for actions, so an index here matches the nth sound,
  // not the nth entry of events.
  std::vector<SfxOptions> options;
  SoundLog() {
    // The lambda keeps a pointer to this log, so the log must stay in place while installed. The
    // tests declare it before their harness, so that the harness and its widgets are destroyed
    // first.
    KitSound::setPlayer([this](const QString& name, const SfxOptions& o) {
      events.push_back("sound:" + name);
      options.push_back(o);
    });
  }
  // The player is shared by all tests. Replacing it here drops the lambda before the pointer it
  // holds goes stale.
  ~SoundLog() { KitSound::setPlayer({}); }
};

// Pins the child's top left corner, so tap points can be worked out by hand: a button 120 wide at
// (20, 20) spans x from 20 to 140, and a tap at x 80 lands in its middle.
ui::WidgetPtr at(QPointF pos, ui::WidgetPtr child) {
  return ui::Stack::make({.children = {ui::Positioned::make(
                              {.left = pos.x(), .top = pos.y(), .child = std::move(child)})}});
}

TEST(GrivvButtonTest, ClickSoundBeforeTheAction) {
  SoundLog log;
  UiHarness h(at({20, 20}, GrivvButton::make({.label = "go",
                                              .onPressed = [&] { log.events.push_back("pressed"); },
                                              .width = 120})));
  h.tap({80, 40});
  h.pump();
  EXPECT_EQ(log.events, (std::vector<QString>{"sound:ui_click.mp3", "pressed"}));
}

// Leaving out onPressed is what disables the button. The click sound must stay away as well as the
// action.
TEST(GrivvButtonTest, DisabledButtonDoesNothing) {
  SoundLog log;
  UiHarness h(at({20, 20}, GrivvButton::make({.label = "go", .width = 120})));
  h.tap({80, 40});
  h.pump();
  EXPECT_TRUE(log.events.empty());
}

// The press starts on the button and the release lands at (300, 250), well past its right edge at
// 140. The empty log shows that the sound belongs to the finished tap, not to the press.
TEST(GrivvButtonTest, DraggingOffCancelsTheTap) {
  SoundLog log;
  int pressed = 0;
  UiHarness h(at(
      {20, 20}, GrivvButton::make({.label = "go", .onPressed = [&] { ++pressed; }, .width = 120})));
  h.down({80, 40});
  h.pump();
  h.move({300, 250});
  h.pump();
  h.up({300, 250});
  h.pump();
  EXPECT_EQ(pressed, 0);
  EXPECT_TRUE(log.events.empty());
}

// The sound comes before the action, so an exception escaping the player would skip the action.
// The button has to swallow it.
TEST(GrivvButtonTest, FailingSoundStillRunsTheAction) {
  KitSound::setPlayer(
      [](const QString&, const SfxOptions&) { throw std::runtime_error("no audio"); });
  int pressed = 0;
  UiHarness h(at(
      {20, 20}, GrivvButton::make({.label = "go", .onPressed = [&] { ++pressed; }, .width = 120})));
  h.tap({80, 40});
  h.pump();
  // No SoundLog is here to clean up, so the throwing player is removed by hand; otherwise it would
  // stay installed for later tests.
  KitSound::setPlayer({});
  EXPECT_EQ(pressed, 1);
}

// With the first argument false the scale stays 1.0 whatever the others say. When the second and
// third are both true the third wins, giving 0.95 rather than 1.05.
TEST(GrivvButtonTest, PressScale) {
  EXPECT_EQ(pressScale(true, false, true), 0.95);
  EXPECT_EQ(pressScale(true, true, true), 0.95);
  EXPECT_EQ(pressScale(true, true, false), 1.05);
  EXPECT_EQ(pressScale(false, true, true), 1.0);
}

TEST(LeagueButtonTest, TapClicksThenActs) {
  SoundLog log;
  UiHarness h(
      at({20, 20}, LeagueButton::make({.label = "fight",
                                       .onPressed = [&] { log.events.push_back("pressed"); },
                                       .width = 160,
                                       .height = 50})));
  // The centre of the button: 20 + 160 / 2 = 100 and 20 + 50 / 2 = 45.
  h.tap({100, 45});
  h.pump();
  EXPECT_EQ(log.events, (std::vector<QString>{"sound:ui_click.mp3", "pressed"}));
}

TEST(GestureDetectorTest, ClicksOnlyWithACallback) {
  SoundLog log;
  UiHarness h(at({0, 0}, GrivvetGestureDetector::make(
                             {.child = ui::SizedBox::make({.width = 50, .height = 50}),
                              .onTap = [&] { log.events.push_back("tap"); },
                              .behavior = ui::HitTestBehavior::Opaque})));
  h.tap({25, 25});
  h.pump();
  EXPECT_EQ(log.events, (std::vector<QString>{"sound:ui_click.mp3", "tap"}));
}

// The expected numbers fit a tenth of the given size for the plaque (500 gives 50) and six percent
// for the item padding (100 gives 6, 200 gives 12). With no usable size, the fixed values 20 and 8
// apply; infinity means an unbounded side.
TEST(PanelTest, PlaqueMarginsAndItemPadding) {
  EXPECT_EQ(GrivvetPanel::plaqueMargin(std::nullopt), 20);
  EXPECT_EQ(GrivvetPanel::plaqueMargin(500.0), 50);
  EXPECT_DOUBLE_EQ(GrivvetItemPanel::autoPadding(100.0, ui::kInfinity), 6);
  EXPECT_DOUBLE_EQ(GrivvetItemPanel::autoPadding(std::nullopt, ui::kInfinity), 8);
  EXPECT_DOUBLE_EQ(GrivvetItemPanel::autoPadding(std::nullopt, 200), 12);
}

// A hovered cell grows its ability frame past its own box; its cached drawing keeps those pixels.
TEST(PanelTest, HoveredItemPanelDrawsTheSameCachedAsDirectly) {
  // Renders the same scene with the layer cache on or off. The point parameter hides the helper
  // function of the same name, so Positioned is written out here.
  auto draw = [](bool cached, QPointF at) {
    ui::RenderLayerCache::enabled = cached;
    auto well = ActionSlot::make({.ability = BattleAction::fireball()});
    UiHarness h(ui::Stack::make(
        {.fit = ui::StackFit::Expand,
         .children = {
             ui::ColoredBox(QColor(0xFF815C4C)),
             ui::Positioned::make(
                 {.left = at.x(),
                  .top = at.y(),
                  .child = GrivvetItemPanel::make(
                      {.child = well, .width = 101, .height = 106, .hoverGrow = true})})}}));
    // A drag passing over the cell, as when an ability is carried across the grid.
    h.down(QPointF(5, 5));
    // The press began at (5, 5), outside the cell, so these moves carry a held pointer into it.
    // Both points lie inside the 101 by 106 box.
    h.move(at + QPointF(40, 40));
    h.move(at + QPointF(50, 50));
    h.pumpFor(0.3);
    QImage frame = h.pump();
    // The switch is global, so it is turned back on before later tests draw.
    ui::RenderLayerCache::enabled = true;
    return frame;
  };
  // One whole-pixel position and two fractional ones, since a cached layer placed between pixels
  // could be sampled differently from direct drawing.
  for (const QPointF at : {QPointF(40, 30), QPointF(40.4, 30.6), QPointF(39.5, 29.5)}) {
    const QImage direct = draw(false, at), cached = draw(true, at);
    // The largest difference found in any red, green or blue channel over the whole frame, so one
    // bad pixel is enough to fail.
    int worst = 0;
    for (int y = 0; y < direct.height(); ++y)
      for (int x = 0; x < direct.width(); ++x) {
        const QRgb p = direct.pixel(x, y), q = cached.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
      }
    // Compositing a layer may round a channel by one at half-covered pixels.
    EXPECT_LE(worst, 1) << "at " << at.x() << "," << at.y();
  }
}

// Start alignment and the minimal main size let each badge keep its own size, which the keys then
// measure. Zero takes no room at all, one digit gives a width of 24, and three digits need more.
TEST(BadgeTest, SizeFollowsTheCount) {
  ui::GlobalKey zero, seven, many;
  UiHarness h(ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Start,
                          .mainAxisSize = ui::MainAxisSize::Min,
                          .children = {ui::KeyedSubtree::make(zero, NotificationBadge(0)),
                                       ui::KeyedSubtree::make(seven, NotificationBadge(7)),
                                       ui::KeyedSubtree::make(many, NotificationBadge(120))}}));
  EXPECT_EQ(h.rectOf(zero).size(), QSizeF(0, 0));
  EXPECT_EQ(h.rectOf(seven).width(), 24);
  EXPECT_GE(h.rectOf(seven).height(), 20);
  EXPECT_GT(h.rectOf(many).width(), 24);
}

TEST(ScalerTest, PagesLayOutAtTheLogicalSizeAndTapsMapBack) {
  // Both variables are filled through references from callbacks, so they are declared before the
  // harness that runs them.
  ui::BoxConstraints seen;
  QPointF tapped;
  auto page = ui::LayoutBuilder::make([&](ui::BuildContext&, const ui::BoxConstraints& c) {
    seen = c;
    return at({600, 300},
              ui::GestureDetector::make(
                  {.onTapUp = [&](const ui::TapDetails& d) { tapped = d.globalPosition; },
                   .behavior = ui::HitTestBehavior::Opaque,
                   .child = ui::SizedBox::make({.width = 100, .height = 100})}));
  });
  UiHarness h(FixedResolutionScaler::make(page), QSize(640, 360));
  h.pump();
  // The window is half the design size each way (640 / 1280 and 360 / 720), yet the page must be
  // laid out at the full 1280 by 720.
  EXPECT_EQ(seen, ui::BoxConstraints::tight({1280, 720}));
  h.tap({325, 175});  // (650, 350) in the page
  h.pump();
  // A default QPointF is (0, 0) and counts as null, so a non-null point shows that the tap reached
  // the detector.
  EXPECT_FALSE(tapped.isNull());
}

// A resize across the design size changes the scale, never the tree: the page keeps its state.
struct StateCounter final : ui::StatefulWidget {
  explicit StateCounter(int* made) : made(made) {}
  std::shared_ptr<ui::State> createState() const override {
    struct S final : ui::StateOf<StateCounter> {
      ui::WidgetPtr build(ui::BuildContext&) override { return ui::SizedBox::expand(); }
    };
    // Counts states rather than widgets: a second state would mean the old one, with all the page
    // had stored in it, was thrown away. The method is const, but the counter it points to may
    // still change.
    ++*made;
    return std::make_shared<S>();
  }
  // Borrowed from the test, which must keep the counter alive as long as the harness.
  int* made;
};

TEST(FixedResolutionScalerTest, ResizesAcrossTheDesignSizeKeepThePageState) {
  int made = 0;
  UiHarness h(FixedResolutionScaler::make(std::make_shared<StateCounter>(&made)), QSize(1280, 720));
  h.pump();
  ASSERT_EQ(made, 1);
  // The list crosses the design size from both sides and lands on it exactly, where a scaler might
  // be tempted to drop its transform and so change the tree. It also covers an empty window and
  // one with another aspect ratio.
  for (QSize size : {QSize(1300, 731), QSize(1280, 720), QSize(1920, 1080), QSize(1280, 720),
                     QSize(0, 0), QSize(1000, 900)}) {
    h.host.resize(size, 1.0);
    h.pump();
    EXPECT_EQ(made, 1) << size.width() << "x" << size.height();
  }
}

// ----- bounce dialog ----------------------------------------------------------------------------

struct DialogFixture {
  // Set when the home route is built and not owned. open() dereferences it, so the home page must
  // have been built first.
  ui::BuildContext* context = nullptr;
  ui::GlobalKey content;
  // Created in the constructor body, once the route exists. Being the last member it is destroyed
  // first, while the context and key its builders use are still there.
  std::unique_ptr<UiHarness> h;
  DialogFixture() {
    auto home = ui::PageRoute::make({.builder = [this](ui::BuildContext& c) {
      context = &c;
      return ui::SizedBox::expand();
    }});
    h = std::make_unique<UiHarness>(ui::Navigator::make({.initialRoute = home}), QSize(400, 300));
    // Builds the home page, so the context is set before a test calls open().
    h->pump();
  }
  // The returned future stays open while the dialog is shown and completes once it is closed, with
  // the popped value or an empty one.
  ui::Future<std::any> open() {
    return showBounceDialog(
        [this](ui::BuildContext&) {
          return ui::Center(
              ui::KeyedSubtree::make(content, ui::SizedBox::make({.width = 100, .height = 60})));
        },
        *context);
  }
};

TEST(BounceDialogTest, PopsInOverThreeTenthsWithOvershoot) {
  DialogFixture f;
  auto result = f.open();
  f.h->pump(0.1);
  // easeOutBack passes 1 before the end of the 300 ms.
  f.h->pumpFor(0.1);
  // Stops the test here if the dialog has not been built, before its rectangle is read.
  ASSERT_NE(f.content.currentRenderBox(), nullptr);
  const QRectF mid = f.h->rectOf(f.content);
  EXPECT_GT(mid.width(), 100);
  f.h->pumpFor(0.2);
  EXPECT_NEAR(f.h->rectOf(f.content).width(), 100, 1e-6);
  // The end of the opening animation must not complete the future; closing the dialog does that.
  EXPECT_FALSE(result.isCompleted());
}

TEST(BounceDialogTest, BarrierTapGivesNoValueAndTheContentGoesAtOnce) {
  DialogFixture f;
  auto result = f.open();
  f.h->pumpFor(0.4);
  // The content is 100 by 60, centred in 400 by 300, so it covers x 150 to 250 and y 120 to 180.
  // Point (10, 10) shows just the barrier over an empty home page, and its alpha measures the
  // fade.
  const int shown = qAlpha(f.h->pump().pixel(10, 10));
  f.h->tap({10, 10});
  f.h->pump();
  const int fading = qAlpha(f.h->pump().pixel(10, 10));
  EXPECT_EQ(f.content.currentRenderBox(), nullptr);  // content removed at once
  EXPECT_GT(fading, 0);                              // while the barrier fades
  EXPECT_LT(fading, shown);
  f.h->pumpFor(0.4);
  EXPECT_EQ(qAlpha(f.h->pump().pixel(10, 10)), 0);
  ASSERT_TRUE(result.isCompleted());
  // The future completes even without a choice; the empty any is how a caller tells a dismissal
  // from a value.
  EXPECT_FALSE(result.value().has_value());
}

TEST(BounceDialogTest, ClosingWithAValueReturnsIt) {
  DialogFixture f;
  auto result = f.open();
  f.h->pumpFor(0.4);
  // The home page's context finds the navigator, and pop closes the dialog on top. The any must
  // hold exactly an int, or the cast below throws.
  ui::Navigator::of(*f.context).pop(std::any(42));
  f.h->pumpFor(0.4);
  ASSERT_TRUE(result.isCompleted());
  EXPECT_EQ(std::any_cast<int>(result.value()), 42);
}

// ----- animation helpers ------------------------------------------------------------------------

TEST(PopInTest, ZeroDelayStartsAtOnceWithBasePitch) {
  SoundLog log;
  ui::GlobalKey key;
  UiHarness h(at({50, 50}, PopIn::make({.child = ui::KeyedSubtree::make(
                                            key, ui::SizedBox::make({.width = 40, .height = 40})),
                                        .duration = 0.5,
                                        .playSound = true})));
  // Checked before the test pumps a frame, so the sound must come with the first build. The
  // assertion also guards the reads of options[0].
  ASSERT_EQ(log.events, (std::vector<QString>{"sound:ui_pop_in.mp3"}));
  EXPECT_DOUBLE_EQ(*log.options[0].pitch, 0.9);
  EXPECT_DOUBLE_EQ(log.options[0].volumeMultiplier, 0.6);
  h.pumpFor(0.1);
  EXPECT_GT(h.rectOf(key).width(), 0);
  // A delay of 0 gives pitch 0.9 and a delay of 0.3 gives 1.2, so pictures popping in one after
  // another sound higher and higher.
  EXPECT_DOUBLE_EQ(PopIn::soundPitch(0.3), 1.2);
}

TEST(PopInTest, RemovedBeforeItsDelayPlaysNothing) {
  SoundLog log;
  UiHarness h(PopIn::make(
      {.child = ui::SizedBox::make({.width = 40, .height = 40}), .delay = 0.3, .playSound = true}));
  h.timers.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(log.events.empty());
  h.setApp(ui::SizedBox::shrink());
  // Brings the total to 600 ms, twice the delay. A timer that outlived its widget would have fired
  // by now.
  h.timers.advance(std::chrono::milliseconds(500));
  h.pump();
  EXPECT_TRUE(log.events.empty());
}

TEST(PopInTest, DelayedStartPlaysHigher) {
  SoundLog log;
  UiHarness h(PopIn::make(
      {.child = ui::SizedBox::make({.width = 40, .height = 40}), .delay = 0.3, .playSound = true}));
  // The delay is given in seconds and the timers in milliseconds, so this lands exactly on the 0.3
  // s start.
  h.timers.advance(std::chrono::milliseconds(300));
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_NEAR(*log.options[0].pitch, 1.2, 1e-9);
}

double scaleOf(const ui::GlobalKey& key) {
  // The key sits on the transform box that BounceOnUpdate draws through.
  auto* box = dynamic_cast<ui::RenderTransform*>(key.currentRenderBox());
  // A missing box or one of another type gives -1, which matches no expected scale, so the check
  // fails instead of crashing.
  return box ? box->transform.m11() : -1;
}

TEST(BounceOnUpdateTest, BouncesOnlyWhenTheValueChanges) {
  ui::GlobalKey key;
  auto make = [&](int v) {
    return ui::Center(ui::KeyedSubtree::make(
        key, BounceOnUpdate::make(
                 {.child = ui::SizedBox::make({.width = 20, .height = 20}), .value = v})));
  };
  UiHarness h(make(1));
  // A new widget with an equal value: being rebuilt must not start a bounce.
  h.setApp(make(1));
  h.pump();
  EXPECT_DOUBLE_EQ(scaleOf(key), 1.0);
  h.setApp(make(2));  // one frame ran: one easing step from the peak
  // One step closes 15% of the gap to 1: 1.15 - 0.15 * 0.15 = 1.1275.
  EXPECT_NEAR(scaleOf(key), 1.15 + (1 - 1.15) * 0.15, 1e-9);
  h.pumpFor(1.0);
  EXPECT_DOUBLE_EQ(scaleOf(key), 1.0);
  // Per-frame easing: about 31 frames to settle.
  double s = 1.15;
  int frames = 0;
  while (s != 1.0) {
    // The loop ends because step finally returns exactly 1.0 instead of creeping towards it. After
    // 31 steps plain easing would still leave 0.15 * 0.85^31, about 0.00097.
    s = BounceOnUpdate::step(s);
    ++frames;
  }
  EXPECT_EQ(frames, 31);
}

// The logo wakes for each change of its pixel pose, and asks for no frames in between: an idle
// start screen then sleeps between its few redraws a second instead of ticking at the display's
// rate.
TEST(AnimatedTitleTest, RedrawsOnlyWhenItsPixelPoseChangesAndSleepsBetween) {
  UiHarness h(AnimatedTitle::make(), QSize(800, 300));
  h.pump();
  int frames = 0;
  for (int step = 0; step < 240; ++step) {  // one 4 s cycle
    // 240 steps of 16.667 ms make the 4 s cycle. Time moves even when no frame is wanted, so the
    // title has to wake itself through a timer.
    h.timers.advance(std::chrono::microseconds(16'667));
    if (h.host.clock().needsFrame()) {
      ++frames;
      // Zero seconds, since the loop has already moved the time for this step.
      h.pump(0);
    }
  }
  // About 24 one-pixel steps of the bob and a dozen of the rock, a frame or two each, not the 240
  // frames of a clock ticking at the display's rate.
  EXPECT_GT(frames, 12);
  EXPECT_LT(frames, 100);
}

// The pose is an angle and a vertical offset. The offset of 6 at a quarter of the cycle fits the
// 24 one-pixel steps counted above: out and back on both sides is 4 * 6.
TEST(AnimatedTitleTest, RocksAndBobs) {
  const auto [a0, d0] = AnimatedTitle::poseAt(0);
  EXPECT_DOUBLE_EQ(a0, 0);
  EXPECT_DOUBLE_EQ(d0, 0);
  const auto [a1, d1] = AnimatedTitle::poseAt(0.25);
  EXPECT_DOUBLE_EQ(a1, 0.008);
  EXPECT_DOUBLE_EQ(d1, 6);
}

}  // namespace
}  // namespace grivvet::kit

#include "kit/bitmapfont/bitmap_text.h"

namespace grivvet::kit {
namespace {

// The number of digits a RollingStatValue shows, read from its measured width (one line).
int digitsShown(const ui::GlobalKey& key) {
  // Needs a box that is already laid out, at text scale 1. Since 2 / 0.23 is about 8.7, a digit
  // advances 73 to 106 pixels; divided by 105 that is 0.70 to 1.01, and both round to one digit.
  const double w = key.currentRenderBox()->size().width();
  // Digits are 82 … 115 atlas pixels wide, minus 2 / 0.23 spacing, plus a 17-pixel margin.
  return static_cast<int>(std::lround((w - 17) / 105.0));
}

TEST(RollingStatValueTest, FirstShowRestsChangesCountFromTheNumberOnScreen) {
  QImage atlas(1024, 850, QImage::Format_ARGB32_Premultiplied);
  atlas.fill(Qt::white);
  // The font is shared by the whole process, so the old one is kept and put back at the end. The
  // checks in between are EXPECTs, which do not return early, so the restore is reached.
  auto previous = visuals::BitmapFont::shared();
  visuals::BitmapFont::setShared(std::make_shared<visuals::BitmapFont>(atlas));
  ui::GlobalKey key;
  auto make = [&](int v) {
    // Align lets the value take its natural width. Stretched to the 800-pixel window it would read
    // as (800 - 17) / 105, seven digits.
    return ui::Align::make({.alignment = ui::Alignment::topLeft(),
                            .child = ui::KeyedSubtree::make(
                                key, RollingStatValue::make({.value = v, .textScale = 1}))});
  };
  UiHarness h(make(250), QSize(800, 300));
  EXPECT_EQ(digitsShown(key), 3);  // no count on first show
  h.setApp(make(10));
  // Long enough for the count from 250 to finish, so the next one starts from a resting 10.
  h.pumpFor(1.1);
  h.setApp(make(20));
  // Stops partway from 10 to 20, so the next change arrives while the number is still rolling.
  h.pumpFor(0.5);
  EXPECT_EQ(digitsShown(key), 2);
  h.setApp(make(5));
  h.pump();
  EXPECT_EQ(digitsShown(key), 2);  // still near 18, counting down, not jumping to 5
  h.pumpFor(1.1);
  EXPECT_EQ(digitsShown(key), 1);
  visuals::BitmapFont::setShared(previous);
}

}  // namespace
}  // namespace grivvet::kit
