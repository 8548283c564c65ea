/*
 * Runs per-frame callbacks and tells the host when another frame is wanted. beginFrame advances
 * time and walks the active tickers; endFrame runs the post-frame callbacks, drops dead tickers
 * and asks for a further frame if needed. Clock and ticker share a TickerState, and each
 * destructor marks it for the other side, so either may go first.
 */
#include "core/frame_clock.h"

#include <algorithm>

namespace grivvet {

struct FrameClock::TickerState {
  FrameClock* clock = nullptr;
  FrameTicker::Callback callback;
  bool active = false;
  bool alive = true;
  std::uint64_t startedInFrame = 0;  // frame number current when start() was called
  bool startedDuringFrame = false;
  double elapsed = 0.0;
};

FrameClock::FrameClock() = default;

FrameClock::~FrameClock() {
  for (auto& t : tickers_) t->clock = nullptr;
}

void FrameClock::beginFrame(double dt) {
  if (dt < 0.0) dt = 0.0;
  inFrame_ = true;
  // Cleared before the tickers run, so a request made by a callback survives until endFrame checks
  // it.
  frameRequested_ = false;
  ++frameNumber_;
  now_ += dt;
  lastDt_ = dt;

  // Snapshot: tickers created, started or destroyed by a callback do not disturb this walk.
  const std::vector<std::shared_ptr<TickerState>> snapshot = tickers_;
  for (const auto& t : snapshot) {
    // Checked at each step, since an earlier callback may have stopped or destroyed this ticker.
    if (!t->alive || !t->active) continue;
    // A ticker started by a callback in frame 5 is skipped for the rest of frame 5 and first runs
    // in frame 6.
    if (t->startedDuringFrame && t->startedInFrame == frameNumber_) continue;
    t->elapsed += dt;
    auto callback = t->callback;  // the ticker may be destroyed inside its own callback
    if (callback) callback(dt);
  }
}

void FrameClock::endFrame() {
  std::vector<std::function<void()>> callbacks;
  // Swapping first lets a callback schedule another without changing the list being walked.
  callbacks.swap(postFrame_);
  for (auto& fn : callbacks) fn();
  inFrame_ = false;
  tickers_.erase(
      std::remove_if(tickers_.begin(), tickers_.end(), [](const auto& t) { return !t->alive; }),
      tickers_.end());
  if (needsFrame() && onFrameNeeded) onFrameNeeded();
}

void FrameClock::tick(double dt) {
  beginFrame(dt);
  endFrame();
}

bool FrameClock::needsFrame() const {
  if (frameRequested_ || !postFrame_.empty()) return true;
  return std::any_of(tickers_.begin(), tickers_.end(),
                     [](const auto& t) { return t->alive && t->active; });
}

void FrameClock::requestFrame() {
  // Read before the flag is set, so the host is notified only on the change from idle to wanted.
  const bool was = needsFrame();
  frameRequested_ = true;
  if (!was) notifyFrameNeeded();
}

void FrameClock::schedulePostFrame(std::function<void()> fn) {
  const bool was = needsFrame();
  postFrame_.push_back(std::move(fn));
  if (!was) notifyFrameNeeded();
}

void FrameClock::notifyFrameNeeded() {
  // During a frame the host re-checks needsFrame() at endFrame.
  if (!inFrame_ && onFrameNeeded) onFrameNeeded();
}

FrameTicker::FrameTicker(FrameClock& clock, Callback onTick)
    : state_(std::make_shared<FrameClock::TickerState>()) {
  state_->clock = &clock;
  state_->callback = std::move(onTick);
  clock.tickers_.push_back(state_);
}

FrameTicker::~FrameTicker() {
  state_->alive = false;
  state_->active = false;
  // During a frame the state is only marked dead, and endFrame erases it.
  if (state_->clock && !state_->clock->inFrame_) {
    auto& list = state_->clock->tickers_;
    list.erase(std::remove(list.begin(), list.end(), state_), list.end());
  }
}

void FrameTicker::start() {
  if (state_->active) return;
  FrameClock* clock = state_->clock;
  const bool was = clock ? clock->needsFrame() : true;
  state_->active = true;
  state_->elapsed = 0.0;
  if (clock) {
    state_->startedDuringFrame = clock->inFrame_;
    state_->startedInFrame = clock->frameNumber_;
    if (!was) clock->notifyFrameNeeded();
  }
}

void FrameTicker::stop() {
  state_->active = false;
}

bool FrameTicker::isActive() const {
  return state_->active;
}

double FrameTicker::elapsed() const {
  return state_->elapsed;
}

}  // namespace grivvet
