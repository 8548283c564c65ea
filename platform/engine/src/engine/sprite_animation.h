#pragma once
// SpriteAnimation: frames shown one after another, each for its step time, once or looping.
// SpriteAnimationTicker: plays one animation (current frame, done, awaitable completion).

#include <vector>

#include "engine/completion.h"
#include "engine/sprite.h"

namespace grivvet {

struct SpriteFrame {
  Sprite sprite;
  double stepTime = 0.1;
};

class SpriteAnimation {
 public:
  SpriteAnimation() = default;
  SpriteAnimation(std::vector<SpriteFrame> frames, Loop loop);
  // Every sprite shown `stepTime` seconds.
  static SpriteAnimation uniform(std::vector<Sprite> sprites, double stepTime, Loop loop);

  const std::vector<SpriteFrame>& frames() const { return frames_; }
  bool loops() const { return loop_ == Loop::Yes; }
  void setLoop(Loop loop) { loop_ = loop; }
  // Seconds of one pass through every frame.
  double totalDuration() const;
  bool isEmpty() const { return frames_.empty(); }

 private:
  std::vector<SpriteFrame> frames_;
  Loop loop_ = Loop::Yes;
};

class SpriteAnimationTicker {
 public:
  SpriteAnimationTicker() = default;
  explicit SpriteAnimationTicker(const SpriteAnimation* animation) : animation_(animation) {}

  void setAnimation(const SpriteAnimation* animation);
  const SpriteAnimation* animation() const { return animation_; }

  // Advances by dt; a non-looping animation stops on its last frame and completes.
  void update(double dt);
  // Back to frame 0 (completed() starts over for new waiters).
  void reset();

  int currentIndex() const { return index_; }
  // Seconds spent on the current frame.
  double clock() const { return clock_; }
  bool isDone() const { return done_; }
  const Sprite* currentSprite() const;
  Completion::Awaiter completed() const { return completion_.wait(); }
  // Resolves waiters without the animation having finished (its owner is going away).
  void release() { completion_.complete(); }

 private:
  const SpriteAnimation* animation_ = nullptr;
  Completion completion_;
  int index_ = 0;
  double clock_ = 0.0;
  bool done_ = false;
};

}  // namespace grivvet
