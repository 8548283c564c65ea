/*
 * Plays a list of timed frames: update() adds elapsed seconds to a clock and moves on while the
 * clock covers the current frame's step, and currentSprite() reads the frame reached. The ticker
 * only points at its animation, which must stay alive while it is played.
 */
#include "engine/sprite_animation.h"

#include "engine/frame_time.h"

namespace grivvet {

SpriteAnimation::SpriteAnimation(std::vector<SpriteFrame> frames, Loop loop)
    : frames_(std::move(frames)), loop_(loop) {}

SpriteAnimation SpriteAnimation::uniform(std::vector<Sprite> sprites, double stepTime, Loop loop) {
  std::vector<SpriteFrame> frames;
  frames.reserve(sprites.size());
  for (auto& s : sprites) frames.push_back({std::move(s), stepTime});
  return SpriteAnimation(std::move(frames), loop);
}

double SpriteAnimation::totalDuration() const {
  double total = 0.0;
  for (const auto& f : frames_) total += f.stepTime;
  return total;
}

void SpriteAnimationTicker::setAnimation(const SpriteAnimation* animation) {
  animation_ = animation;
  reset();
}

void SpriteAnimationTicker::reset() {
  index_ = 0;
  clock_ = 0.0;
  done_ = false;
  completion_.reset();
}

const Sprite* SpriteAnimationTicker::currentSprite() const {
  if (!animation_ || animation_->isEmpty()) return nullptr;
  return &animation_->frames()[std::size_t(index_)].sprite;
}

void SpriteAnimationTicker::update(double dt) {
  // Once done, further time is ignored until reset() or setAnimation().
  if (!animation_ || animation_->isEmpty() || done_) return;
  const auto& frames = animation_->frames();
  const int last = int(frames.size()) - 1;
  clock_ += dt;
  for (;;) {
    const double step = frames[std::size_t(index_)].stepTime;
    if (clock_ + kFrameTimeEpsilon < step) return;
    if (index_ == last && !animation_->loops()) {
      clock_ = step;
      done_ = true;
      completion_.complete();
      return;
    }
    // Leftover time carries into the next frame: with steps of 0.1, a dt of 0.25 from the start
    // ends on frame 2 with 0.05 on the clock. The epsilon can end a frame slightly early, hence
    // the clamp at zero.
    clock_ = std::max(0.0, clock_ - step);
    index_ = index_ == last ? 0 : index_ + 1;
    if (step <= 0.0 && index_ == 0)
      return;  // a looping animation of zero-length frames: one pass per step
  }
}

}  // namespace grivvet
