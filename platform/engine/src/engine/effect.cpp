/*
 * Turns elapsed game time into small changes of a target component. A step goes from update to
 * advance, which uses up the start delay, walks through the cycles and hands each change of
 * progress to apply, where the subclasses scale it onto position, scale or angle. A target has to
 * be bound first, and onStart reads starting values once the delay is over. finishNow ends both
 * plain effects and sequences; a sequence drives its steps by calling their advance directly.
 */
#include "engine/effect.h"

#include "engine/frame_time.h"

#include <QDebug>

#include <algorithm>
#include <limits>
#include <typeinfo>

#include "engine/position_component.h"

namespace grivvet {

// A repeat count below 1 still counts as one cycle. Delay 1, duration 2, alternating, three cycles
// give 1 + 2 * 2 * 3 = 13 seconds.
double EffectTiming::totalDuration() const {
  if (infinite) return std::numeric_limits<double>::infinity();
  return startDelay + duration * (alternate ? 2 : 1) * std::max(1, repeatCount);
}

Effect::Effect(EffectTiming timing)
    : timing_(timing), delayLeft_(std::max(0.0, timing.startDelay)) {
  setInvisible();
  timing_.repeatCount = std::max(1, timing_.repeatCount);
  timing_.duration = std::max(0.0, timing_.duration);
}

Effect::~Effect() = default;

void Effect::onMount() {
  if (!bindTarget(parent())) {
    qWarning("Effect: %s cannot act on its parent", typeid(*this).name());
    removeFromParent();
  }
}

void Effect::onRemove() {
  completion_.complete();
}

void Effect::update(double dt) {
  advance(dt);
}

double Effect::cycleLength() const {
  return timing_.duration * (timing_.alternate ? 2.0 : 1.0);
}

// On the way back the curve is read from its end: with duration 2 and cycle time 2.5 its argument
// is 1 - 0.5 / 2 = 0.75.
double Effect::progressAt(double cycleTime) const {
  const double d = timing_.duration;
  if (d <= 0.0) return timing_.alternate ? 0.0 : 1.0;
  if (cycleTime <= d) return timing_.curve.transform(cycleTime / d);
  return timing_.curve.transform(1.0 - (cycleTime - d) / d);
}

// The deltas of one cycle add up to its end value, 1 one way and 0 when alternating, however many
// steps it takes.
void Effect::setProgress(double p) {
  apply(p, p - lastProgress_);
  lastProgress_ = p;
}

double Effect::advance(double dt) {
  if (finished_) return dt;
  if (delayLeft_ > 0.0) {
    if (dt + kFrameTimeEpsilon < delayLeft_) {
      delayLeft_ -= dt;
      return 0.0;
    }
    // The slack lets a step end the delay while a hair short of it, so the rest is clamped to keep
    // time from running backwards.
    dt = std::max(0.0, dt - delayLeft_);
    delayLeft_ = 0.0;
  }
  if (!started_) {
    started_ = true;
    onStart();
  }
  for (;;) {
    const double length = cycleLength();
    const double left = length - cycleTime_;
    if (dt + kFrameTimeEpsilon < left) {
      cycleTime_ += dt;
      setProgress(progressAt(cycleTime_));
      return 0.0;
    }
    dt = std::max(0.0, dt - left);
    // The exact end value of the cycle, whatever the step size.
    setProgress(timing_.alternate ? 0.0 : 1.0);
    ++cyclesDone_;
    if (!timing_.infinite && cyclesDone_ >= timing_.repeatCount) {
      finishNow();
      return dt;
    }
    cycleTime_ = 0.0;
    // Without this reset the next one-way cycle would start with a delta near -1 and undo the
    // cycle before it.
    lastProgress_ = 0.0;
    if (length <= 0.0) return 0.0;  // an endless zero-length effect plays one cycle per step
  }
}

void Effect::finishNow() {
  if (finished_) return;
  // Set before the callbacks, so a finishNow reached from inside them returns at once.
  finished_ = true;
  onFinish();
  if (onComplete) onComplete();
  completion_.complete();
  if (removeOnFinish) removeFromParent();
}

// --- MoveEffect ------------------------------------------------------------------------------

MoveEffect::MoveEffect(QPointF value, bool absolute, EffectTiming timing)
    : Effect(timing), value_(value), offset_(value), absolute_(absolute) {}

std::unique_ptr<MoveEffect> MoveEffect::by(QPointF offset, EffectTiming timing) {
  return std::unique_ptr<MoveEffect>(new MoveEffect(offset, false, timing));
}

std::unique_ptr<MoveEffect> MoveEffect::to(QPointF destination, EffectTiming timing) {
  return std::unique_ptr<MoveEffect>(new MoveEffect(destination, true, timing));
}

bool MoveEffect::bindTarget(Component* target) {
  target_ = dynamic_cast<PositionComponent*>(target);
  return target_ != nullptr;
}

void MoveEffect::onStart() {
  // Measured after the delay, so movement of the target during the delay is taken into account.
  if (absolute_ && target_) offset_ = value_ - target_->position().value();
}

void MoveEffect::apply(double, double delta) {
  if (target_ && delta != 0.0)
    target_->position().translate(offset_.x() * delta, offset_.y() * delta);
}

// --- ScaleEffect -----------------------------------------------------------------------------

ScaleEffect::ScaleEffect(QPointF value, bool absolute, EffectTiming timing)
    : Effect(timing), value_(value), absolute_(absolute) {}

std::unique_ptr<ScaleEffect> ScaleEffect::by(QPointF factor, EffectTiming timing) {
  return std::unique_ptr<ScaleEffect>(new ScaleEffect(factor, false, timing));
}

std::unique_ptr<ScaleEffect> ScaleEffect::to(QPointF scale, EffectTiming timing) {
  return std::unique_ptr<ScaleEffect>(new ScaleEffect(scale, true, timing));
}

bool ScaleEffect::bindTarget(Component* target) {
  target_ = dynamic_cast<PositionComponent*>(target);
  return target_ != nullptr;
}

void ScaleEffect::onStart() {
  if (!target_) return;
  const QPointF s = target_->scale();
  // apply adds, so a factor has to become a difference: scale 2 by factor 1.5 gives 2 * 0.5 = 1,
  // ending at 3.
  change_ = absolute_ ? value_ - s : QPointF(s.x() * (value_.x() - 1), s.y() * (value_.y() - 1));
}

void ScaleEffect::apply(double, double delta) {
  if (target_ && delta != 0.0) target_->setScale(target_->scale() + change_ * delta);
}

// --- RotateEffect ----------------------------------------------------------------------------

RotateEffect::RotateEffect(double radians, EffectTiming timing)
    : Effect(timing), radians_(radians) {}

std::unique_ptr<RotateEffect> RotateEffect::by(double radians, EffectTiming timing) {
  return std::unique_ptr<RotateEffect>(new RotateEffect(radians, timing));
}

bool RotateEffect::bindTarget(Component* target) {
  target_ = dynamic_cast<PositionComponent*>(target);
  return target_ != nullptr;
}

void RotateEffect::apply(double, double delta) {
  if (target_) target_->setAngle(target_->angle() + radians_ * delta);
}

// --- RemoveEffect ----------------------------------------------------------------------------

RemoveEffect::RemoveEffect(double delay) : Effect(EffectTiming{0.0}.delay(delay)) {}

bool RemoveEffect::bindTarget(Component* target) {
  target_ = target;
  return target_ != nullptr;
}

// Runs before onComplete and before the effect removes itself, so the target is asked to go first.
void RemoveEffect::onFinish() {
  if (target_) target_->removeFromParent();
}

// --- SequenceEffect --------------------------------------------------------------------------

SequenceEffect::SequenceEffect(std::vector<std::unique_ptr<Effect>> steps)
    : Effect(EffectTiming{}), steps_(std::move(steps)) {
  // The steps are owned here and not added to the tree, so they must not try to remove themselves
  // when done.
  for (auto& s : steps_) s->removeOnFinish = false;
}

bool SequenceEffect::bindTarget(Component* target) {
  bool ok = true;
  // The call stands left of && so that every step is bound even after one has failed.
  for (auto& s : steps_) ok = s->bindTarget(target) && ok;
  return ok;
}

// The sequence's own timing plays no part. A step of 0.3 s followed by one of 0.5 s, given dt 0.4,
// finishes the first and moves the second on by 0.1. An empty sequence finishes on its first
// advance.
double SequenceEffect::advance(double dt) {
  if (isFinished()) return dt;
  while (current_ < steps_.size()) {
    dt = steps_[current_]->advance(dt);
    if (!steps_[current_]->isFinished()) return 0.0;
    ++current_;
  }
  finishNow();
  return dt;
}

void SequenceEffect::onRemove() {
  // Passed on by hand so that waiters on steps that never finished are released too.
  for (auto& s : steps_) s->onRemove();
  Effect::onRemove();
}

}  // namespace grivvet
