// What a window host may skip: it leaves the window as it is for frames where the root says the
// last painted frame is still current. Driven offscreen, every frame is painted and compared with
// what such a window would show.

#include "grivvet/ui/animation.h"
#include "grivvet/ui/navigator.h"
#include "ui_test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace grivvet::ui {
namespace {

using testing::UiHarness;

// Frames of 1/60 s as the window host runs them, under a repaint boundary as the app's root has
// one; the frames whose window picture differs from a fresh paint that uses no cache.
int staleFrames(UiHarness& h, int frames) {
  QImage shown = h.pump(0).copy();
  int stale = 0;
  for (int i = 0; i < frames; ++i) {
    QCoreApplication::processEvents();
    h.host.advance(1.0 / 60);  // tickers, build and layout, as before the host's check
    const bool outOfDate = h.root.frameOutOfDate();
    const QImage painted = h.pump(0).copy();
    if (outOfDate) shown = painted;
    if (shown != h.root.renderView()->child()->toImage()) ++stale;
  }
  return stale;
}

TEST(FrameOutOfDate, DialogsPagesAndCoveredAnimationsAreNeverLeftStale) {
  GlobalKey nav, home;
  UiHarness h(SizedBox::shrink());
  // A box on the first page that changes colour for a second, also while a page covers it.
  AnimationController pulse(h.host.clock(), 1.0);
  h.setApp(RepaintBoundary::make(Navigator::make(
      {.initialRoute = PageRoute::make(
           {.builder =
                [&](BuildContext&) {
                  return KeyedSubtree::make(
                      Key(home),
                      Stack::make(
                          {.children = {ColoredBox(Qt::blue),
                                        Center(SizedBox::make(
                                            {.width = 40,
                                             .height = 40,
                                             .child = AnimatedBuilder(pulse, [&](BuildContext&) {
                                               return ColoredBox(
                                                   QColor::fromRgbF(float(pulse.value()), 0, 0));
                                             })}))}}));
                },
            .name = "home"}),
       .key = Key(nav)})));
  h.pump(0);
  auto& navigator = *nav.state<NavigatorState>();
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  for (const Step& s : {
           Step{"dialog opens, its barrier fading in",
                [&] {
                  showDialog(*home.currentElement(), [](BuildContext&) {
                    return Center(SizedBox::make(
                        {.width = 50, .height = 50, .child = ColoredBox(Qt::white)}));
                  });
                }},
           Step{"dialog closes", [&] { navigator.pop(); }},
           Step{"a page fades in over the moving box",
                [&] {
                  pulse.forward(0);
                  navigator.push(PageRoute::make(
                      {.builder = [](BuildContext&) { return ColoredBox(Qt::green); },
                       .duration = 0.2,
                       .name = "cover"}));
                }},
           Step{"the page goes; the box shows where it has got to", [&] { navigator.pop(); }},
       }) {
    s.act();
    EXPECT_EQ(staleFrames(h, 40), 0) << s.what;
  }
}

// A subtree rebuilt with the same transform leaves the painted frame current; any real change of
// the transform (or its origin) makes it out of date and shows.
TEST(FrameOutOfDate, RebuildingAnUnchangedTransformNeedsNoRepaint) {
  ChangeNotifier rebuild;
  QTransform transform;
  QPointF origin;
  UiHarness h(SizedBox::shrink());
  h.setApp(RepaintBoundary::make(Center(ListenableBuilder::make(
      {.listenable = &rebuild, .builder = [&](BuildContext&) {
         return Transform::make(
             {.transform = transform,
              .origin = origin,
              .child = SizedBox::make({.width = 40, .height = 40, .child = ColoredBox(Qt::red)})});
       }}))));
  h.pump(0);
  struct Case {
    const char* what;
    std::function<void()> change;
    bool outOfDate;
  };
  for (const Case& c : {
           Case{"same transform", [] {}, false},
           Case{"scaled", [&] { transform = QTransform::fromScale(0.5, 0.5); }, true},
           Case{"same scale again", [] {}, false},
           Case{"origin moved", [&] { origin = QPointF(10, 0); }, true},
       }) {
    c.change();
    rebuild.notifyListeners();
    h.host.advance(1.0 / 60);
    EXPECT_EQ(h.root.frameOutOfDate(), c.outOfDate) << c.what;
    const QImage painted = h.pump(0).copy();
    EXPECT_EQ(painted, h.root.renderView()->child()->toImage()) << c.what;
  }
}

}  // namespace
}  // namespace grivvet::ui
