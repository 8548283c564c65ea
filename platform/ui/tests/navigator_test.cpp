// The page stack, dialogs with results, Escape handling and overlays.

#include "grivvet/ui/navigator.h"
#include "grivvet/ui/gestures.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace grivvet::ui {
namespace {

using testing::UiHarness;

// Puts a navigator over a given home widget and keeps the key through which a test reaches its
// state. The home widget is captured by the route's builder, so a rebuild returns the same
// instance.
struct App {
  GlobalKey nav;
  WidgetPtr widget(WidgetPtr home) {
    return Navigator::make(
        {.initialRoute =
             PageRoute::make({.builder = [home](BuildContext&) { return home; }, .name = "home"}),
         .key = Key(nav)});
  }
  // Dereferences without a check: call it once the widget is mounted in a harness and while it
  // stays there, since the key has no state otherwise.
  NavigatorState& navigator() { return *nav.state<NavigatorState>(); }
};

// A page filled with one colour, so that a single pixel tells which page is showing. Tests that
// look at the stack and not at the fade pass PageTransition::None.
std::shared_ptr<PageRoute> page(QColor color, std::string name, bool opaque = true,
                                PageTransition t = PageTransition::Fade, double duration = 0.3) {
  return PageRoute::make({.builder = [color](BuildContext&) { return ColoredBox(color); },
                          .opaque = opaque,
                          .transition = t,
                          .duration = duration,
                          .name = std::move(name)});
}

TEST(Navigator, PushReturnsTheResultOfPopAndPagesFade) {
  App app;
  UiHarness h(app.widget(ColoredBox(Qt::blue)));
  std::optional<std::any> result;
  app.navigator().push(page(Qt::red, "red")).then([&](const std::any& r) { result = r; });
  // Half of the 0.3 s fade. The pump(0) that follows draws another frame without moving the clock.
  h.pump(0.15);
  // Halfway through the fade: a mix of red over blue.
  const QColor mid = testing::pixel(h.pump(0), {10, 10});
  // An even mix has about 128 of each colour; the bound of 100 leaves room for rounding and still
  // rules out either page alone.
  EXPECT_GT(mid.red(), 100);
  EXPECT_GT(mid.blue(), 100);
  h.pumpFor(0.2);
  EXPECT_EQ(testing::pixel(h.pump(0), {10, 10}), QColor(Qt::red));
  EXPECT_TRUE(app.navigator().canPop());
  // The result travels as std::any, so the reader has to cast to the exact type given here,
  // std::string and not const char*.
  app.navigator().pop(std::string("chosen"));
  h.pumpFor(0.4);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(std::any_cast<std::string>(*result), "chosen");
  EXPECT_EQ(testing::pixel(h.pump(0), {10, 10}), QColor(Qt::blue));
  EXPECT_FALSE(app.navigator().canPop());
}

TEST(Navigator, ReplaceRemoveAllAndPopUntilFirst) {
  App app;
  UiHarness h(app.widget(ColoredBox(Qt::blue)));
  auto& nav = app.navigator();
  nav.push(page(Qt::red, "a", true, PageTransition::None));
  nav.push(page(Qt::green, "b", true, PageTransition::None));
  std::optional<std::any> replaced;
  // Listens on page \"b\" itself, the top route, because that is the one about to be replaced.
  nav.routes().back()->popped().then([&](const std::any& r) { replaced = r; });
  // The second argument becomes the result of the replaced route: \"b\" completes with 7 while
  // \"a\" below it stays.
  nav.pushReplacement(page(Qt::yellow, "c", true, PageTransition::None), 7);
  h.pumpFor(0.1);
  std::vector<std::string> names;
  for (auto& r : nav.routes()) names.push_back(r->name);
  EXPECT_EQ(names, (std::vector<std::string>{"home", "a", "c"}));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(std::any_cast<int>(*replaced), 7);
  // Pops from the top until the predicate holds, here at the home route, which is kept.
  nav.popUntil([](const Route& r) { return r.isFirst(); });
  h.pumpFor(0.4);
  EXPECT_EQ(nav.routes().size(), 1u);
  // Without a predicate nothing below the new page is spared, the home route included, so the new
  // page ends up as the first and sole route.
  nav.pushAndRemoveUntil(page(Qt::white, "only", true, PageTransition::None));
  h.pumpFor(0.1);
  ASSERT_EQ(nav.routes().size(), 1u);
  EXPECT_EQ(nav.routes().front()->name, "only");
  EXPECT_EQ(testing::pixel(h.pump(0), {10, 10}), QColor(Qt::white));
}

// A kept navigator's own context opens dialogs: it is its own root when none is above it.
TEST(Navigator, OfFindsTheNearestOrTheOutermostCountingTheContextsOwn) {
  GlobalKey outerKey, innerKey;
  BuildContext* page = nullptr;
  // The inner navigator is the home page of the outer one. `page` is set while the inner route
  // builds, so it can be used once the harness has drawn its first frame.
  auto inner = Navigator::make({.initialRoute = PageRoute::make({.builder =
                                                                     [&](BuildContext& c) {
                                                                       page = &c;
                                                                       return SizedBox::expand();
                                                                     }}),
                                .key = Key(innerKey)});
  UiHarness h(Navigator::make(
      {.initialRoute = PageRoute::make({.builder = [inner](BuildContext&) { return inner; }}),
       .key = Key(outerKey)}));
  auto* outer = outerKey.state<NavigatorState>();
  auto* nested = innerKey.state<NavigatorState>();
  ASSERT_TRUE(outer && nested && page);
  struct Case {
    BuildContext* context;
    bool root;
    NavigatorState* expected;
    const char* what;
  };
  // Nearest counts the context's own navigator, so each navigator finds itself. Root goes on to
  // the outermost, which gives the outer one from all three contexts.
  const Case cases[] = {{&outer->context(), false, outer, "outer, nearest"},
                        {&outer->context(), true, outer, "outer, root"},
                        {&nested->context(), false, nested, "inner, nearest"},
                        {&nested->context(), true, outer, "inner, root"},
                        {page, false, nested, "page, nearest"},
                        {page, true, outer, "page, root"}};
  for (const Case& c : cases)
    EXPECT_EQ(Navigator::maybeOf(*c.context, c.root), c.expected) << c.what;
  // The dialog opened from the outer navigator's own context lands on that same navigator: its
  // page plus the dialog make two routes.
  showDialog(outer->context(), [](BuildContext&) { return SizedBox::expand(); });
  h.pump();
  EXPECT_EQ(outer->routes().size(), 2u);
}

TEST(Navigator, NonOpaquePagesShowThePageBelowAndOpaqueOnesHideIt) {
  App app;
  int homeTaps = 0;
  UiHarness h(app.widget(GestureDetector::make({.onTap = [&] { ++homeTaps; },
                                                .behavior = HitTestBehavior::Opaque,
                                                .child = ColoredBox(Qt::blue)})));
  app.navigator().push(PageRoute::make(
      {.builder =
           [](BuildContext&) {
             // Covers 20 x 20 in the corner; the rest of the page paints nothing and takes no
             // taps.
             return Align::make({.alignment = Alignment::topLeft(),
                                 .child = SizedBox::make(
                                     {.width = 20, .height = 20, .child = ColoredBox(Qt::red)})});
           },
       .opaque = false,
       .duration = 0.6}));
  h.pumpFor(0.7);
  const QImage img = h.pump(0);
  EXPECT_EQ(testing::pixel(img, {10, 10}), QColor(Qt::red));
  EXPECT_EQ(testing::pixel(img, {100, 100}), QColor(Qt::blue));
  // Outside the red corner, so the tap falls through the upper page to the detector on the home
  // page.
  h.tap({100, 100});
  EXPECT_EQ(homeTaps, 1);
  app.navigator().push(page(Qt::green, "cover"));
  h.pumpFor(0.4);
  // The same spot under an opaque page, its fade over: the home page must not hear the tap, and
  // the count stays at 1.
  h.tap({100, 100});
  EXPECT_EQ(homeTaps, 1);
}

// A record kept outside the tree, so the counts can still be read after a state is gone. `state`
// serves for comparing identity and is not dereferenced.
struct PageLife {
  int inits = 0;
  int disposes = 0;
  const State* state = nullptr;
};

class LivePage final : public StatefulWidget {
 public:
  explicit LivePage(PageLife* life) : life(life) {}
  std::shared_ptr<State> createState() const override;
  // Not owned. The record must outlive the tree, because dispose() still writes to it; the test
  // therefore declares it before the harness, which is destroyed first.
  PageLife* life;
};

// Holds the tap count in the state and not in the widget. Yellow needs two taps on the same state
// object; a state created anew would start at 0 and show blue after one.
class LivePageState final : public StateOf<LivePage> {
 public:
  int taps = 0;
  void initState() override {
    ++widget().life->inits;
    widget().life->state = this;
  }
  void dispose() override { ++widget().life->disposes; }
  WidgetPtr build(BuildContext&) override {
    return GestureDetector::make(
        {.onTap = [this] { setState([&] { ++taps; }); },
         .behavior = HitTestBehavior::Opaque,
         .child = ColoredBox(taps >= 2 ? QColor(Qt::yellow) : QColor(Qt::blue))});
  }
};

// Defined down here because make_shared needs the complete LivePageState, which in turn is built
// on LivePage.
std::shared_ptr<State> LivePage::createState() const {
  return std::make_shared<LivePageState>();
}

TEST(Navigator, ACoveredPageKeepsItsStateAcrossPushAndPop) {
  for (const auto transition : {PageTransition::None, PageTransition::Fade}) {
    SCOPED_TRACE(int(transition));
    App app;
    PageLife life;
    UiHarness h(app.widget(std::make_shared<LivePage>(&life)));
    h.tap({100, 100});
    // Taken after one tap. Together with one init and no dispose, an equal pointer later on shows
    // that it is the same state, not a new one at a reused address.
    const State* before = life.state;
    app.navigator().push(page(Qt::green, "cover", true, transition));
    h.pumpFor(0.4);
    EXPECT_EQ(testing::pixel(h.pump(0), {10, 10}), QColor(Qt::green));
    app.navigator().pop();
    h.pumpFor(0.4);
    EXPECT_EQ(life.inits, 1);
    EXPECT_EQ(life.disposes, 0);
    EXPECT_EQ(life.state, before);
    // The tap before the cover still counts: the second one turns the page yellow.
    h.tap({100, 100});
    EXPECT_EQ(testing::pixel(h.pump(0), {10, 10}), QColor(Qt::yellow));
  }
}

// A page popped just before its navigator goes, and still held by someone (as whoever pushed it
// may), ends its exit transition with no navigator to call back into.
TEST(Navigator, APageLeavingWhenItsNavigatorGoesEndsQuietly) {
  App first;
  UiHarness h(first.widget(ColoredBox(Qt::blue)));
  // This shared pointer keeps the route and its animation alive after the navigator that showed it
  // has gone.
  const auto red = page(Qt::red, "red");
  first.navigator().push(red);
  h.pumpFor(0.4);
  first.navigator().pop();
  h.pump(0.1);  // mid-way through the fade out
  int statusesAfter = 0;
  // Added after pop() has begun the exit, so it counts just what comes later; a fade that ran to
  // its end would report a status here.
  red->animation()->addStatusListener([&](AnimationStatus) { ++statusesAfter; });
  App second;
  // The second app brings its own key, and the first navigator is unmounted, not updated, while
  // its page is still fading.
  h.setApp(second.widget(ColoredBox(Qt::green)));
  h.pump(0);
  EXPECT_EQ(first.nav.currentState(), nullptr);
  EXPECT_EQ(red->navigator(), nullptr);
  h.pumpFor(0.5);  // past the end of the old page's fade
  EXPECT_EQ(statusesAfter, 0);
  EXPECT_EQ(second.navigator().routes().size(), 1u);
  EXPECT_EQ(testing::pixel(h.pump(0), {10, 10}), QColor(Qt::green));
}

TEST(Dialogs, ResultBarrierDismissStackingAndEscapeVeto) {
  App app;
  GlobalKey homeKey;
  UiHarness h(app.widget(KeyedSubtree::make(Key(homeKey), ColoredBox(Qt::blue))));
  BuildContext& ctx = *homeKey.currentElement();
  std::vector<std::string> results;
  // An empty any means closed without a value. Anything else must hold a std::string, or the cast
  // throws.
  auto record = [&](const std::any& r) {
    results.push_back(r.has_value() ? std::any_cast<std::string>(r) : "none");
  };

  showDialog(ctx, [](BuildContext&) {
    return Center(SizedBox::make({.width = 50, .height = 50, .child = ColoredBox(Qt::white)}));
  }).then(record);
  h.pumpFor(0.2);
  EXPECT_EQ(testing::pixel(h.pump(0), {200, 150}), QColor(Qt::white));
  // Dimmed by the default barrier (black at 0x8A).
  const QColor dim = testing::pixel(h.pump(0), {5, 5});
  // Black at 138 of 255 leaves 255 - 138 = 117 of the blue, which lies between the two bounds.
  EXPECT_LT(dim.blue(), 255);
  EXPECT_GT(dim.blue(), 90);
  h.tap({200, 150});  // on the content: nothing
  h.tap({5, 5});      // on the barrier: dismissed without a value
  h.pumpFor(0.2);
  EXPECT_EQ(results, (std::vector<std::string>{"none"}));

  // A stacked, non-dismissible alert over a dialog: Escape and barrier taps keep it.
  GlobalKey inner;
  // The key sits inside this dialog's content, so the alert can be opened from a context of the
  // dialog. That context exists once a frame has built it, hence the pump before the next
  // showDialog.
  showDialog(ctx, [&](BuildContext&) {
    return KeyedSubtree::make(Key(inner), SizedBox::shrink());
  }).then(record);
  h.pumpFor(0.2);
  showDialog(*inner.currentElement(),
             [](BuildContext& c) {
               return AlertDialog("Found Existing Account", "Use it?",
                                  {{"YES", [&c] { Navigator::of(c).pop(std::string("yes")); }}});
             },
             {.barrierDismissible = false})
      .then(record);
  h.pumpFor(0.2);
  h.key(Qt::Key_Escape);
  h.tap({5, 5});
  h.pumpFor(0.2);
  // Home, dialog and alert: neither Escape nor the tap got past the alert to close the dialog
  // below.
  EXPECT_EQ(app.navigator().routes().size(), 3u);
  app.navigator().pop(std::string("yes"));
  h.pumpFor(0.2);
  h.key(Qt::Key_Escape);  // closes the dismissible one below
  h.pumpFor(0.2);
  // In the order of closing: the barrier tap, the alert's value, then Escape, which gives no value
  // just like the barrier.
  EXPECT_EQ(results, (std::vector<std::string>{"none", "yes", "none"}));
  EXPECT_EQ(app.navigator().routes().size(), 1u);
}

TEST(Dialogs, AwaitableFromACoroutineWithAMountedCheck) {
  App app;
  GlobalKey homeKey;
  UiHarness h(app.widget(KeyedSubtree::make(Key(homeKey), SizedBox::shrink())));
  std::string got;
  // The captures live in the lambda object, not in the coroutine frame, so `flow` has to stay
  // alive until the coroutine has finished; as a named local it does.
  auto flow = [&](BuildContext& c) -> QCoro::Task<void> {
    const std::any r = co_await showDialog(c, [](BuildContext&) { return SizedBox::shrink(); });
    got = std::any_cast<std::string>(r);
  };
  // The task runs at once up to its co_await, so the dialog is already pushed when the first frame
  // is pumped. The pop below then resumes it with the value.
  auto task = flow(*homeKey.currentElement());
  h.pumpFor(0.2);
  app.navigator().pop(std::string("ok"));
  h.pumpFor(0.2);
  EXPECT_EQ(got, "ok");
}

TEST(Navigator, HeroFliesBetweenRoutesAndOriginalsHideDuringTheFlight) {
  App app;
  // Both routes use the same tag, which pairs the two cards for the flight. The colours differ so
  // that a pixel tells whose card is drawn.
  auto card = [](QColor c) { return Hero::make({.tag = "reward_card_0", .child = ColoredBox(c)}); };
  UiHarness h(app.widget(Stack::make(
      {.children = {Positioned::make(
           {.left = 0, .top = 0, .width = 40, .height = 40, .child = card(Qt::red)})}})));
  EXPECT_EQ(testing::pixel(h.pump(0), {10, 10}), QColor(Qt::red));
  GlobalKey pageKey;
  app.navigator().push(PageRoute::make(
      {.builder =
           [&](BuildContext&) {
             return KeyedSubtree::make(
                 Key(pageKey),
                 Stack::make({.children = {Positioned::make({.left = 200,
                                                             .top = 200,
                                                             .width = 80,
                                                             .height = 80,
                                                             .child = card(Qt::green)})}}));
           },
       .opaque = false,
       .transition = PageTransition::None,
       .duration = 1.0}));
  // The page is not opaque, so the home page goes on painting below and the checks at (10, 10) see
  // whether its card is hidden.
  h.pump(0);    // first layout of the new route; the flight starts after it
  h.pump(0.5);  // halfway: ease-in-out gives 0.5
  // The points keep the three places apart: (10, 10) lies in the start box, (270, 270) in the
  // target box of 200 to 280, and neither in the flying copy, which covers 100 to 160.
  const QImage mid = h.pump(0);
  // The flying copy (green, the upper route's) at (100, 100) 60x60.
  EXPECT_EQ(testing::pixel(mid, {130, 130}), QColor(Qt::green));
  EXPECT_NE(testing::pixel(mid, {10, 10}), QColor(Qt::red));      // original hidden
  EXPECT_NE(testing::pixel(mid, {270, 270}), QColor(Qt::green));  // destination hidden
  // 0.5 + 0.6 runs past the duration of 1.0: the copy is gone and both cards show again at their
  // own places.
  h.pumpFor(0.6);
  const QImage end = h.pump(0);
  EXPECT_EQ(testing::pixel(end, {10, 10}), QColor(Qt::red));
  EXPECT_EQ(testing::pixel(end, {240, 240}), QColor(Qt::green));
  EXPECT_NE(testing::pixel(end, {130, 130}), QColor(Qt::green));
  // Looked up from an element inside the page, routeOf gives the very route object on top of the
  // stack.
  EXPECT_EQ(routeOf(*pageKey.currentElement()), app.navigator().routes().back().get());
}

TEST(Dialogs, ContentCanGoAtOnceWhileTheBarrierFadesOut) {
  App app;
  GlobalKey homeKey;
  UiHarness h(app.widget(KeyedSubtree::make(Key(homeKey), ColoredBox(Qt::white))));
  showDialog(
      *homeKey.currentElement(),
      [](BuildContext&) {
        return Center(SizedBox::make({.width = 40, .height = 40, .child = ColoredBox(Qt::yellow)}));
      },
      {.barrierColor = QColor(0, 0, 0, 0x8A), .duration = 0.3, .removeContentOnClose = true});
  h.pumpFor(0.4);
  app.navigator().pop();
  // A third of the way through the 0.3 s close, when the barrier is still partly there.
  h.pump(0.1);
  const QImage img = h.pump(0);
  // Yellow has no blue, while the white page keeps some even under the full barrier (117), so any
  // blue means the content has gone.
  EXPECT_NE(testing::pixel(img, {200, 150}).blue(), 0);  // no yellow content any more
  EXPECT_LT(testing::pixel(img, {5, 5}).red(), 255);     // the barrier still dims
  h.pumpFor(0.3);
  EXPECT_EQ(testing::pixel(h.pump(0), {5, 5}), QColor(Qt::white));
}

TEST(Dialogs, ScreenshotOfTheRootIncludesOpenDialogs) {
  App app;
  GlobalKey boundary, homeKey;
  // The boundary wraps the navigator itself and not the page, which brings the dialogs on its
  // stack into the picture.
  UiHarness h(RepaintBoundary::make(
      app.widget(KeyedSubtree::make(Key(homeKey), ColoredBox(Qt::blue))), Key(boundary)));
  showDialog(*homeKey.currentElement(), [](BuildContext&) {
    return Center(SizedBox::make({.width = 40, .height = 40, .child = ColoredBox(Qt::yellow)}));
  });
  h.pumpFor(0.3);
  const QImage shot = RepaintBoundary::toImage(boundary, 2.0);
  EXPECT_EQ(shot.size(), QSize(800, 600));
  // At ratio 2 the picture's (400, 300) is the logical centre (200, 150), where the dialog's box
  // sits.
  EXPECT_EQ(shot.pixelColor(400, 300), QColor(Qt::yellow));
  EXPECT_LT(shot.pixelColor(10, 10).blue(), 255);  // dimmed by the barrier
}

TEST(Overlay, EntriesAboveThePageAndFollowersTrackTheirTarget) {
  App app;
  LayerLink link;
  GlobalKey homeKey;
  UiHarness h(app.widget(Stack::make(
      {.children = {Positioned::make(
           {.left = 100,
            .top = 50,
            .child = CompositedTransformTarget(
                link, SizedBox::make({.width = 30, .height = 30, .key = Key(homeKey)}))})}})));
  // The follower takes its place from the link and not from the overlay's layout: target (100, 50)
  // plus offset (5, 40) puts the 10 x 10 box at (105, 90), around the point checked below.
  auto entry = std::make_shared<OverlayEntry>([&](BuildContext&) {
    return CompositedTransformFollower(
        link, {5, 40},
        SizedBox::make({.width = 10, .height = 10, .child = ColoredBox(Qt::magenta)}));
  });
  app.navigator().overlay()->insert(entry);
  h.pump();
  const QImage img = h.pump(0);
  EXPECT_EQ(testing::pixel(img, {108, 93}), QColor(Qt::magenta));
  entry->remove();
  EXPECT_NE(testing::pixel(h.pump(0), {108, 93}), QColor(Qt::magenta));
}

TEST(Overlay, AnEntryAskingToRebuildLeavesTheOthersBuilt) {
  App app;
  int pageBuilds = 0, entryBuilds = 0;
  UiHarness h(app.widget(Builder::make([&](BuildContext&) {
    ++pageBuilds;
    return ColoredBox(Qt::blue);
  })));
  // Captured by reference and watched by nobody: a new value shows once markNeedsBuild() has made
  // the entry run its builder again.
  double left = 0;
  auto moving = std::make_shared<OverlayEntry>([&](BuildContext&) {
    ++entryBuilds;
    return Positioned::make(
        {.left = left,
         .top = 0,
         .child = SizedBox::make({.width = 10, .height = 10, .child = ColoredBox(Qt::red)})});
  });
  app.navigator().overlay()->insert(moving);
  h.pump();
  // Counts are compared from here on, so the builds of the first frames and of the insertion do
  // not matter.
  const int pagesBefore = pageBuilds, entriesBefore = entryBuilds;
  for (int i = 1; i <= 5; ++i) {
    left = 20.0 * i;
    moving->markNeedsBuild();
    h.pump();
  }
  EXPECT_EQ(pageBuilds, pagesBefore);
  EXPECT_EQ(entryBuilds, entriesBefore + 5);
  // The last step leaves the box at 100 to 110. The next check reads (25, 5), inside the box's
  // place after the first step, and finds the page's blue again.
  EXPECT_EQ(testing::pixel(h.pump(0), {105, 5}), QColor(Qt::red));
  EXPECT_EQ(testing::pixel(h.pump(0), {25, 5}), QColor(Qt::blue));
}

}  // namespace
}  // namespace grivvet::ui
