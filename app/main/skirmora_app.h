#pragma once
// SkirmoraApp: the app root. It runs the start-up sequence (and its retries), shows the start
// screen until the player taps Start and the home page afterwards, wraps every page in the
// fixed-resolution scaler, the repaint boundary the bug report captures and a snack-bar
// messenger, and refreshes the active fighter when the window comes back to the foreground.

#include "grivvet/state/providers.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace grivvet {
class WallTimers;
}
namespace grivvet::ui {
class AppLifecycle;
}  // namespace grivvet::ui

namespace grivvet::app {

class AppStartup;

class SkirmoraApp final : public state::ConsumerStatefulWidget {
 public:
  struct Args {
    WallTimers* timers = nullptr;           // none: the system timers
    ui::AppLifecycle* lifecycle = nullptr;  // none: no resume refresh
  };
  explicit SkirmoraApp(Args a) : args(a) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<SkirmoraApp>(a); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

// The start-up step that waits for assets: the app's sheets and font, the ability cards' sheets and
// the stat icons' tint, which the first hub frames would otherwise make.
QCoro::Task<void> loadRequiredAssets();

// Start of play: what the start screen's Start and Accept Challenge buttons do.
void startAppSession(state::ProviderContainer& container);

}  // namespace grivvet::app
