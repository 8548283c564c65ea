/*
 * Adds up step times and calls onTick when the total reaches the period, once for a one-shot
 * timer, again and again for a repeating one.
 */
#include "engine/timer_component.h"

#include "engine/frame_time.h"

namespace grivvet {

TimerComponent::TimerComponent(double period, std::function<void()> onTick_, Repeat repeat,
                               RemoveOnFinish removeOnFinish)
    : onTick(std::move(onTick_)),
      period_(period),
      repeat_(repeat),
      removeOnFinish_(removeOnFinish) {
  setInvisible();
}

void TimerComponent::restart() {
  elapsed_ = 0.0;
  running_ = true;
  finished_ = false;
}

void TimerComponent::update(double dt) {
  if (!running_) return;
  elapsed_ += dt;
  // running_ is tested before each tick, so a pause() from onTick ends the loop.
  while (running_ && elapsed_ + kFrameTimeEpsilon >= period_) {
    if (repeat_ == Repeat::No) {
      elapsed_ = period_;
      running_ = false;
      finished_ = true;
      if (onTick) onTick();
      if (removeOnFinish_ == RemoveOnFinish::Yes) removeFromParent();
      return;
    }
    // With period 0.5, a step of 1.2 ticks twice and leaves about 0.2; max() keeps a tick taken
    // within the epsilon from leaving a negative total.
    elapsed_ = period_ > 0 ? std::max(0.0, elapsed_ - period_) : 0.0;
    if (onTick) onTick();
    if (period_ <= 0) break;  // a zero period fires once per step
  }
}

}  // namespace grivvet
