/*
 * Implements one-shot timers twice, on QTimer and on a hand-driven clock, plus a stopwatch that
 * can read either time. Both timer classes keep pending callbacks in a map keyed by an increasing
 * id, and an entry's presence in that map is what isPending reports. An entry leaves the map
 * before its callback runs, so a callback can start or cancel timers and already sees its own id
 * as finished.
 */
#include "core/wall_timers.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <unordered_map>

namespace grivvet {

namespace {
std::int64_t steadyMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

WallTimers& WallTimers::system() {
  // Never destroyed: its QTimers must not be torn down after the application object is gone.
  static QtWallTimers* timers = new QtWallTimers;
  return *timers;
}

struct QtWallTimers::Impl {
  TimerId nextId = 1;
  std::unordered_map<TimerId, std::unique_ptr<QTimer>> timers;
};

QtWallTimers::QtWallTimers() : impl_(std::make_unique<Impl>()) {}

QtWallTimers::~QtWallTimers() = default;

// The timeout is delivered by the event loop, so even a delay of 0 fires after this method has
// stored the timer and returned its id.
WallTimers::TimerId QtWallTimers::start(std::chrono::milliseconds delay, std::function<void()> fn) {
  const TimerId id = impl_->nextId++;
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer.get(), &QTimer::timeout, [this, id, fn = std::move(fn)] {
    // Take the timer out before the callback, which may start or cancel timers; delete it
    // later because we are inside its signal.
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) return;
    it->second.release()->deleteLater();
    impl_->timers.erase(it);
    fn();
  });
  timer->start(std::max<std::chrono::milliseconds>(delay, std::chrono::milliseconds(0)));
  impl_->timers.emplace(id, std::move(timer));
  return id;
}

void QtWallTimers::cancel(TimerId id) {
  auto it = impl_->timers.find(id);
  if (it == impl_->timers.end()) return;
  // Deletion waits for the event loop, so the timer is stopped first to keep it from timing out in
  // the meantime.
  it->second->stop();
  it->second.release()->deleteLater();
  impl_->timers.erase(it);
}

bool QtWallTimers::isPending(TimerId id) const {
  return impl_->timers.count(id) != 0;
}

std::int64_t QtWallTimers::nowMicros() const {
  return steadyMicros();
}

WallTimers::TimerId FakeWallTimers::start(std::chrono::milliseconds delay,
                                          std::function<void()> fn) {
  const TimerId id = nextId_++;
  // Due times are in microseconds: a delay of 5 ms started at time 2000 falls due at 7000.
  const std::int64_t d = std::max<std::int64_t>(0, delay.count()) * 1000;
  pending_.emplace(id, Entry{nowMicros_ + d, std::move(fn)});
  return id;
}

void FakeWallTimers::cancel(TimerId id) {
  pending_.erase(id);
}

bool FakeWallTimers::isPending(TimerId id) const {
  return pending_.count(id) != 0;
}

// With timers of 5 ms and 2 ms started at time 0, advancing by 10 ms runs the second at 2000, the
// first at 5000 and leaves the time at 10000. The search restarts after each callback, so timers
// it added or cancelled are taken into account.
void FakeWallTimers::advance(std::chrono::microseconds by) {
  const std::int64_t target = nowMicros_ + std::max<std::int64_t>(0, by.count());
  for (;;) {
    // Earliest due, then lowest id (= started first).
    auto next = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      // The strict comparison keeps the earlier entry on a tie, and the map iterates in id order.
      if (next == pending_.end() || it->second.dueMicros < next->second.dueMicros) next = it;
    }
    if (next == pending_.end() || next->second.dueMicros > target) break;
    nowMicros_ = std::max(nowMicros_, next->second.dueMicros);
    auto fn = std::move(next->second.fn);
    pending_.erase(next);
    fn();
  }
  nowMicros_ = target;
}

// The source is not owned and must outlive the stopwatch; null selects the steady clock.
Stopwatch::Stopwatch(const WallTimers* timeSource) : source_(timeSource) {
  restart();
}

void Stopwatch::restart() {
  startMicros_ = now();
}

std::int64_t Stopwatch::elapsedMicros() const {
  return now() - startMicros_;
}

std::int64_t Stopwatch::now() const {
  return source_ ? source_->nowMicros() : steadyMicros();
}

}  // namespace grivvet
