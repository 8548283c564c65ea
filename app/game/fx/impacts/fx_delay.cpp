/*
 * Suspends effect scripts and wakes them from a timer callback. fxDelay makes a shared State,
 * wraps it in a Trigger that only the completer holds, and hands that completer to the scene's
 * game clock or to the wall timers. When the callback fires, the stored waiter resumes; when its
 * last copy is dropped unfired, the Trigger's destructor ends a waiting FxScript.
 */
#include "fx/impacts/fx_delay.h"

#include <chrono>
#include <cmath>

#include "core/wall_timers.h"
#include "engine/component.h"
#include "fx/fx_host.h"
#include "log/diagnostic_log.h"

namespace grivvet::fx {

void FxScript::promise_type::unhandled_exception() noexcept {
  DiagnosticLog::instance().error(QStringLiteral("FxScript"),
                                  QStringLiteral("effect script failed"));
}

namespace {

// Held only by the scheduled callback: firing completes the delay; dropping it unfired (the
// scene went first) ends a waiting effect script's frame.
struct Trigger {
  std::shared_ptr<FxDelay::State> state;
  explicit Trigger(std::shared_ptr<FxDelay::State> s) : state(std::move(s)) {}
  Trigger(const Trigger&) = delete;
  Trigger& operator=(const Trigger&) = delete;
  ~Trigger() {
    if (state->done || !state->waiter || !state->ownsWaiter) return;
    auto handle = std::exchange(state->waiter, {});
    state->done = true;
    handle.destroy();
  }
  void fire() {
    if (state->done) return;
    // The state is marked done and the waiter taken out before resuming, so a second call, or the
    // destructor that follows, finds nothing to resume or destroy.
    state->done = true;
    if (auto handle = std::exchange(state->waiter, {})) handle.resume();
  }
};

FxDelay::Completer completerOf(const std::shared_ptr<FxDelay::State>& state) {
  auto trigger = std::make_shared<Trigger>(state);
  return [trigger] { trigger->fire(); };
}

}  // namespace

FxDelay FxDelay::manual(Completer& completer) {
  auto state = std::make_shared<State>();
  completer = completerOf(state);
  return FxDelay(state);
}

std::int64_t fxDelayWallMillis(double seconds) {
  // Written as a negated test so that NaN gives 0 too; 0.14 s gives 140.
  if (!(seconds > 0)) return 0;
  return std::llround(seconds * 1000);
}

FxDelay fxDelay(const Component* target, double seconds, WallTimers* wall) {
  FxDelay::Completer complete;
  FxDelay delay = FxDelay::manual(complete);
  if (auto* host = dynamic_cast<FxHost*>(const_cast<Component*>(target))) {
    try {
      host->addGameDelayed(seconds, complete);
      return delay;
    } catch (...) {
      // Falls through to the wall clock.
    }
  }
  WallTimers& timers = wall ? *wall : WallTimers::system();
  timers.start(std::chrono::milliseconds(fxDelayWallMillis(seconds)), std::move(complete));
  return delay;
}

}  // namespace grivvet::fx
