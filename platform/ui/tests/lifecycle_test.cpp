// The mapping of Qt application and window states onto the app lifecycle.

#include "grivvet/ui/lifecycle.h"

#include <gtest/gtest.h>

namespace grivvet::ui {
namespace {

// The rows show which fact wins. Suspended gives Paused whatever the three flags say; after that a
// hidden application, a false first flag or a true second one gives Hidden, even when the
// application is active. The last flag then separates Resumed from Inactive.
TEST(Lifecycle, MapsQtStates) {
  struct Case {
    WindowStateFacts facts;
    AppLifecycleState expected;
  };
  const Case cases[] = {
      {{Qt::ApplicationActive, true, false, true}, AppLifecycleState::Resumed},
      {{Qt::ApplicationInactive, true, false, false}, AppLifecycleState::Inactive},
      {{Qt::ApplicationActive, true, false, false}, AppLifecycleState::Inactive},
      {{Qt::ApplicationInactive, true, true, false}, AppLifecycleState::Hidden},
      {{Qt::ApplicationActive, false, false, false}, AppLifecycleState::Hidden},
      {{Qt::ApplicationHidden, true, false, false}, AppLifecycleState::Hidden},
      {{Qt::ApplicationSuspended, true, false, true}, AppLifecycleState::Paused},
      {{Qt::ApplicationSuspended, false, true, false}, AppLifecycleState::Paused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lifecycleFor(c.facts), c.expected) << toString(c.expected);
  }
}

TEST(Lifecycle, NotifiesOnlyOnChanges) {
  AppLifecycle life;
  int notified = 0;
  life.addListener([&] { ++notified; });
  life.update({Qt::ApplicationActive, true, false, true});
  life.update({Qt::ApplicationInactive, true, false, false});
  life.update({Qt::ApplicationInactive, true, false, false});
  life.update({Qt::ApplicationActive, true, false, true});
  // Four updates, two notifications: the first matches the state a new object starts in, Resumed,
  // and the third repeats Inactive. The change to Inactive and the one back to Resumed remain.
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(life.state(), AppLifecycleState::Resumed);
}

}  // namespace
}  // namespace grivvet::ui
