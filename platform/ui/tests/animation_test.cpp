// Animation values at exact frame times: controllers, curves, intervals, sequences, implicit
// animations and the switcher.

#include "grivvet/ui/animation.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::ui {
namespace {

using testing::UiHarness;

TEST(Animation, ControllerForwardReverseRepeatAndStatus) {
  UiHarness h(SizedBox::shrink());
  AnimationController c(h.host.clock(), 0.5);
  std::vector<AnimationStatus> statuses;
  c.addStatusListener([&](AnimationStatus s) { statuses.push_back(s); });
  c.forward();
  h.pump(0.1);
  EXPECT_NEAR(c.value(), 0.2, 1e-9);
  h.pump(0.5);
  EXPECT_DOUBLE_EQ(c.value(), 1.0);
  c.reverse();
  h.pump(0.25);
  EXPECT_NEAR(c.value(), 0.5, 1e-9);
  h.pump(0.3);
  EXPECT_EQ(statuses,
            (std::vector<AnimationStatus>{AnimationStatus::Forward, AnimationStatus::Completed,
                                          AnimationStatus::Reverse, AnimationStatus::Dismissed}));
  // Back and forth: 0.6 s into a 0.5 s period is 0.1 s into the way back.
  c.repeat(true);
  h.pump(0.6);
  EXPECT_NEAR(c.value(), 0.8, 1e-9);
  EXPECT_EQ(c.status(), AnimationStatus::Reverse);
  c.reset();
  EXPECT_DOUBLE_EQ(c.value(), 0.0);
  EXPECT_FALSE(c.isAnimating());
  // Restarting repeat: 1.2 s into 0.5 s runs = 0.2 s into the third run.
  c.repeat(false);
  h.pump(1.2);
  EXPECT_NEAR(c.value(), 0.4, 1e-9);
  c.dispose();
  h.pump(0.1);
  EXPECT_NEAR(c.value(), 0.4, 1e-9);
}

TEST(Animation, CurvesIntervalsAndWeightedSequences) {
  UiHarness h(SizedBox::shrink());
  AnimationController c(h.host.clock(), 1.0);
  CurvedAnimation eased(c, Curves::easeOutBack);
  CurvedAnimation late(c, Curve::interval(0.5, 1.0, Curves::linear));
  c.forward();
  h.pump(0.25);
  EXPECT_DOUBLE_EQ(eased.value(), Curves::easeOutBack.transform(0.25));
  EXPECT_DOUBLE_EQ(late.value(), 0.0);
  h.pump(0.5);
  EXPECT_NEAR(late.value(), 0.5, 1e-9);

  // A 20:60:20 shake: up, hold, down.
  const TweenSequence<double> seq({{{0, 1}, 20}, {{1, 1}, 60}, {{1, 0}, 20}});
  EXPECT_DOUBLE_EQ(seq.transform(0.1), 0.5);
  EXPECT_DOUBLE_EQ(seq.transform(0.5), 1.0);
  EXPECT_NEAR(seq.transform(0.9), 0.5, 1e-9);
  EXPECT_NEAR(seq.transform(1.0), 0.0, 1e-9);
}

TEST(Animation, ImplicitOpacityAnimatesFromTheCurrentValue) {
  GlobalKey k;
  auto page = [&](double opacity) {
    return ImplicitAnimation::make(
        {.target = opacity, .duration = 0.2, .builder = [&k](BuildContext&, double v) {
           return SizedBox::make({.width = v * 100, .height = 10, .key = Key(k)});
         }});
  };
  UiHarness h(Align::make({.alignment = Alignment::topLeft(), .child = page(1)}));
  EXPECT_DOUBLE_EQ(h.rectOf(k).width(), 100);
  h.setApp(Align::make({.alignment = Alignment::topLeft(), .child = page(0)}));
  h.pump(0.05);
  EXPECT_NEAR(h.rectOf(k).width(), 75, 1e-6);
  // Retargeted midway: starts from where it is.
  h.setApp(Align::make({.alignment = Alignment::topLeft(), .child = page(1)}));
  h.pump(0.1);
  EXPECT_NEAR(h.rectOf(k).width(), 75 + 25 * 0.5, 1e-6);
  h.pumpFor(0.2);
  EXPECT_DOUBLE_EQ(h.rectOf(k).width(), 100);
}

TEST(Animation, RepaintBoundaryKeepsItsCacheWhileASiblingAnimates) {
  GlobalKey boundary;
  UiHarness h(SizedBox::shrink());
  AnimationController c(h.host.clock(), 1.0);
  h.setApp(Column(
      {.children = {
           RepaintBoundary::make(
               SizedBox::make({.width = 100, .height = 100, .child = ColoredBox(Qt::red)}),
               Key(boundary)),
           AnimatedBuilder(c,
                           [&c](BuildContext&) {
                             return Opacity::make(
                                 {.opacity = c.value(),
                                  .child = SizedBox::make(
                                      {.width = 50, .height = 50, .child = ColoredBox(Qt::blue)})});
                           }),
       }}));
  auto* box = static_cast<RenderRepaintBoundary*>(boundary.currentRenderBox());
  const int before = box->cacheRenders();
  c.forward();
  h.pumpFor(0.5);
  EXPECT_EQ(box->cacheRenders(), before);
  EXPECT_EQ(testing::pixel(h.pump(0), {200, 50}), QColor(Qt::red));
  h.setApp(SizedBox::shrink());  // the builder stops listening before the controller goes
}

// Antialiased shapes with a shadow reaching outside the box, at a subpixel position.
WidgetPtr layerCacheSample(double left, bool cached, GlobalKey* key = nullptr) {
  WidgetPtr shape = SizedBox::make(
      {.width = 60,
       .height = 40,
       .child = DecoratedBox::make(
           {.decoration = {.color = QColor(40, 160, 90, 200),
                           .border = BorderSide{QColor(250, 240, 20), 3},
                           .borderRadius = BorderRadius::circular(9),
                           .boxShadow = {{.color = QColor(0, 0, 0, 120), .offset = {3, 4}}}}})});
  if (cached)
    shape = LayerCache::make({.child = shape, .overflow = 8, .key = key ? Key(*key) : Key()});
  return SizedBox::make(
      {.width = 400,
       .height = 100,
       .child = Stack::make(
           {.fit = StackFit::Expand,
            .children = {ColoredBox(QColor(30, 60, 200)),
                         Positioned::make({.left = left, .top = 20.25, .child = shape})}})});
}

TEST(Animation, LayerCacheMatchesDirectPaintingAndKeepsItsPixelsUntilTheyChange) {
  for (const double left : {10.0, 10.5, 33.3}) {
    UiHarness direct(layerCacheSample(left, false));
    UiHarness cached(layerCacheSample(left, true));
    // The cache's first paint is direct; the second is drawn from its picture.
    cached.pump(0);
    const QImage a = direct.pump(0), b = cached.pump(0);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
      }
    // The shadow and the edges reach outside the box and are kept; compositing a layer may round
    // a channel by one where shapes overlap half-covered pixels.
    EXPECT_LE(worst, 1) << "at left " << left;
  }

  GlobalKey key;
  UiHarness h(SizedBox::shrink());
  AnimationController c(h.host.clock(), 1.0);
  h.setApp(Column(
      {.children = {layerCacheSample(10.5, true, &key), AnimatedBuilder(c, [&c](BuildContext&) {
                      return SizedBox::make({.width = 10 + 50 * c.value(), .height = 5});
                    })}}));
  h.pump();
  auto* box = static_cast<RenderLayerCache*>(key.currentRenderBox());
  const int before = box->cacheRenders();
  c.forward();
  h.pumpFor(0.5);
  EXPECT_EQ(box->cacheRenders(), before);
  // Another subpixel position paints again.
  h.setApp(Column({.children = {layerCacheSample(10.75, true, &key)}}));
  h.pump();
  EXPECT_EQ(box->cacheRenders(), before + 1);
}

// A shape with a shadow 6 px outside its box, faded; the layer either keeps the wide margin or
// covers the declared overflow.
WidgetPtr fadedSample(double opacity, std::optional<double> overflow, QColor fill) {
  auto shape = SizedBox::make(
      {.width = 60,
       .height = 40,
       .child = DecoratedBox::make(
           {.decoration = {.color = fill,
                           .borderRadius = BorderRadius::circular(9),
                           .boxShadow = {{.color = QColor(0, 0, 0, 160), .offset = {6, 6}}}}})});
  return SizedBox::make(
      {.width = 200,
       .height = 100,
       .child = Stack::make(
           {.fit = StackFit::Expand,
            .children = {ColoredBox(QColor(30, 60, 200)),
                         Positioned::make({.left = 20.4,
                                           .top = 20.25,
                                           .child = Opacity::make({.opacity = opacity,
                                                                   .child = shape,
                                                                   .overflow = overflow})})}})});
}

// Every other user keeps the wide margin; a layer sized to what its child paints draws the same
// pixels, and the layer it keeps between frames shows each change.
TEST(Animation, OpacityLayerSizedToItsOverflowDrawsTheSamePixels) {
  for (const double opacity : {0.3, 0.65}) {
    UiHarness wide(fadedSample(opacity, std::nullopt, QColor(250, 240, 20)));
    UiHarness tight(fadedSample(opacity, 7.0, QColor(250, 240, 20)));
    EXPECT_EQ(wide.pump(0), tight.pump(0)) << "at opacity " << opacity;
  }
  UiHarness h(fadedSample(0.5, 7.0, QColor(250, 240, 20)));
  const QImage yellow = h.pump(0);
  h.setApp(fadedSample(0.5, 7.0, QColor(20, 240, 20)));
  const QImage green = h.pump(0);
  UiHarness fresh(fadedSample(0.5, std::nullopt, QColor(20, 240, 20)));
  EXPECT_NE(green, yellow);
  EXPECT_EQ(green, fresh.pump(0));
}

TEST(Animation, SwitcherAnimatesTheOldChildOutAndKeepsSameKeyedChild) {
  int outBuilds = 0;
  auto label = [](const char* key) {
    return SizedBox::make({.width = 10, .height = 10, .key = Key(key)});
  };
  std::vector<double> inValues;
  auto app = [&](WidgetPtr child) {
    return AnimatedSwitcher::make({.duration = 0.3,
                                   .transitionBuilder =
                                       [&](WidgetPtr c, Animation& a) {
                                         if (c->key() == Key("b")) inValues.push_back(a.value());
                                         if (c->key() == Key("a")) ++outBuilds;
                                         return FadeTransition(a, c);
                                       },
                                   .child = child});
  };
  UiHarness h(app(label("a")));
  h.setApp(app(label("b")));
  h.pump(0.15);
  h.pumpFor(0.3);
  // Both children present while switching; the old one removed after its exit.
  EXPECT_GT(outBuilds, 1);
  EXPECT_DOUBLE_EQ(inValues.front(), 0.0);
  const int before = outBuilds;
  h.setApp(app(label("b")));  // same key: no transition
  h.pumpFor(0.1);
  EXPECT_EQ(outBuilds, before);
}

}  // namespace
}  // namespace grivvet::ui
