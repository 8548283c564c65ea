#pragma once
// TimerComponent: calls onTick after `period` seconds of game time (stretched by the game's time
// scale, stopped while paused, because it advances with the tree). One-shot timers remove
// themselves after firing unless told otherwise.

#include <functional>

#include "engine/component.h"

namespace grivvet {

enum class Repeat { No, Yes };

class TimerComponent : public Component {
 public:
  enum class RemoveOnFinish { No, Yes };

  TimerComponent(double period, std::function<void()> onTick, Repeat repeat = Repeat::No,
                 RemoveOnFinish removeOnFinish = RemoveOnFinish::Yes);

  void update(double dt) override;

  double period() const { return period_; }
  double elapsed() const { return elapsed_; }
  // Fraction of the current period passed, 0..1.
  double progress() const { return period_ > 0 ? elapsed_ / period_ : 1.0; }
  bool isRunning() const { return running_; }
  bool isFinished() const { return finished_; }
  void pause() { running_ = false; }
  void resume() { running_ = !finished_; }
  // Back to 0 and running.
  void restart();

  std::function<void()> onTick;

 private:
  double period_;
  double elapsed_ = 0.0;
  Repeat repeat_;
  RemoveOnFinish removeOnFinish_;
  bool running_ = true;
  bool finished_ = false;
};

}  // namespace grivvet
