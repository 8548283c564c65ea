// Snack bars: timeouts on the wall clock, queueing, replacement of action bars, hide and clear.

#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/gestures.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::ui {
namespace {

using namespace std::chrono_literals;
using testing::UiHarness;

// Shows snack bars through a messenger and records, in order, why each one closed. The fixture
// mounts the messenger over a keyed child and finds its state by looking up from that child's
// element, so the key is declared before the harness that uses it. Tests move two clocks
// separately: pumping runs the slide animations, and advancing the timers runs down a bar's
// duration.
struct Fixture {
  GlobalKey key;
  UiHarness h{ScaffoldMessenger::make(KeyedSubtree::make(Key(key), ColoredBox(Qt::blue)))};
  ScaffoldMessengerState& messenger() { return ScaffoldMessengerState::of(*key.currentElement()); }
  std::vector<SnackBarClosedReason> closed;
  void track(SnackBarController c) {
    c.closed.then([this](const SnackBarClosedReason& r) { closed.push_back(r); });
  }
  // With no bar showing this is a null string, which Qt compares equal to "".
  QString shown() { return messenger().current() ? messenger().current()->text : QString(); }
};

TEST(SnackBars, TimeoutAfterItsDurationThenTheNextQueuedOne) {
  Fixture f;
  f.track(f.messenger().showSnackBar({.text = "first", .durationSeconds = 2}));
  f.track(f.messenger().showSnackBar({.text = "second"}));
  f.h.pumpFor(0.3);
  EXPECT_EQ(f.shown(), "first");
  // The 0.3 s pumped before and after do not count towards the 2 s: one millisecond is still left
  // on the timer.
  f.h.timers.advance(1999ms);
  f.h.pumpFor(0.3);
  EXPECT_EQ(f.shown(), "first");
  f.h.timers.advance(1ms);
  f.h.pumpFor(0.3);
  EXPECT_EQ(f.shown(), "second");
  f.h.timers.advance(4000ms);
  f.h.pumpFor(0.3);
  EXPECT_EQ(f.shown(), "");
  EXPECT_EQ(f.closed, (std::vector<SnackBarClosedReason>{SnackBarClosedReason::Timeout,
                                                         SnackBarClosedReason::Timeout}));
}

TEST(SnackBars, ActionBarStaysUntilPressedOrReplaced) {
  Fixture f;
  int retries = 0;
  f.track(f.messenger().showSnackBar(
      {.text = "Failed", .actionLabel = "Retry", .onAction = [&] { ++retries; }}));
  f.h.pumpFor(0.3);
  // A minute on the timers leaves the bar up, since it has an action.
  f.h.timers.advance(60000ms);
  f.h.pumpFor(0.1);
  EXPECT_EQ(f.shown(), "Failed");
  f.track(f.messenger().showSnackBar(
      {.text = "Saved", .floating = true, .backgroundColor = QColor(200, 20, 20)}));
  // The action bar slides out (0.25 s), the new one in (0.25 s).
  f.h.pumpFor(0.6);
  EXPECT_EQ(f.shown(), "Saved");
  EXPECT_EQ(retries, 0);
  // The floating bar sits 16 px above the bottom in its own colour.
  const QImage img = f.h.pump(0);
  // The bar's lower edge is at 300 - 16 = 284, so y = 280 is just inside it.
  EXPECT_EQ(testing::pixel(img, {200, 300 - 20}), QColor(200, 20, 20));
  f.messenger().clearSnackBars();
  f.h.pumpFor(0.3);
  EXPECT_EQ(f.closed, (std::vector<SnackBarClosedReason>{SnackBarClosedReason::Replaced,
                                                         SnackBarClosedReason::Hide}));

  f.track(f.messenger().showSnackBar(
      {.text = "Again", .actionLabel = "Retry", .onAction = [&] { ++retries; }}));
  f.h.pumpFor(0.3);
  // The action sits at the right end of the bar.
  f.h.tap({370, 300 - 20});
  f.h.pumpFor(0.3);
  EXPECT_EQ(retries, 1);
  EXPECT_EQ(f.closed.back(), SnackBarClosedReason::Action);
}

TEST(SnackBars, HideCurrentShowsTheNextAndClearDropsTheQueue) {
  Fixture f;
  // Only "a" shows at first; "b" and "c" wait in the queue.
  for (const char* t : {"a", "b", "c"}) f.track(f.messenger().showSnackBar({.text = t}));
  f.h.pumpFor(0.3);
  f.messenger().hideCurrentSnackBar();
  f.h.pumpFor(0.3);
  EXPECT_EQ(f.shown(), "b");
  f.messenger().clearSnackBars();
  f.h.pumpFor(0.3);
  EXPECT_EQ(f.shown(), "");
  // "a" was hidden by the first call. On clearing, the queued "c" is reported as removed before
  // "b", which was on screen, is reported as hidden.
  EXPECT_EQ(f.closed, (std::vector<SnackBarClosedReason>{SnackBarClosedReason::Hide,
                                                         SnackBarClosedReason::Remove,
                                                         SnackBarClosedReason::Hide}));
}

}  // namespace
}  // namespace grivvet::ui
