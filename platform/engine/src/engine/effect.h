#pragma once
// Effects: changes of a component over game time, added as a child of the component they change
// (their target). They advance with the tree, so the game's time scale stretches them and a pause
// stops them.
//
// Timing: after `startDelay`, progress runs 0 -> 1 along `curve` over `duration`; with `alternate`
// it then runs back 1 -> 0 over another `duration` (retracing the same curve). That is one cycle;
// `repeatCount` cycles are played (`infinite` for ever). Effects apply the change of progress
// since the last step, so several effects on one property add up, an alternating move ends where
// it began, and a repeated non-alternating move-by moves again each cycle.
//
// When the last cycle ends: onComplete runs, completed() resolves, and the effect removes itself
// (removeOnFinish). An effect removed before finishing resolves completed() without onComplete.

#include <QPointF>

#include <functional>
#include <memory>
#include <vector>

#include "core/curves.h"
#include "engine/completion.h"
#include "engine/component.h"

namespace grivvet {

class PositionComponent;

struct EffectTiming {
  double duration = 0.0;
  Curve curve = Curves::linear;
  double startDelay = 0.0;
  bool alternate = false;
  int repeatCount = 1;
  bool infinite = false;

  static EffectTiming linear(double duration) { return {duration}; }
  static EffectTiming curved(double duration, Curve curve) { return {duration, curve}; }
  EffectTiming& delay(double seconds) {
    startDelay = seconds;
    return *this;
  }
  EffectTiming& alternating(int cycles = 1) {
    alternate = true;
    repeatCount = cycles;
    return *this;
  }
  EffectTiming& repeat(int cycles) {
    repeatCount = cycles;
    return *this;
  }
  EffectTiming& endless() {
    infinite = true;
    return *this;
  }
  // Seconds from start to finish, delay included; infinite for endless effects.
  double totalDuration() const;
};

class Effect : public Component {
 public:
  explicit Effect(EffectTiming timing);
  ~Effect() override;

  const EffectTiming& timing() const { return timing_; }
  // The current progress 0..1 (may leave that range on back/elastic curves).
  double progress() const { return lastProgress_; }
  bool isStarted() const { return started_; }
  bool isFinished() const { return finished_; }
  bool removeOnFinish = true;
  std::function<void()> onComplete;
  // Resolves when the effect finishes or is removed.
  Completion::Awaiter completed() const { return completion_.wait(); }

  // Advances by dt seconds; returns the time left over after finishing (0 while running).
  virtual double advance(double dt);
  // Binds the component the effect changes; false when it is of the wrong kind. Called on mount
  // with the parent, or by a sequence for its steps.
  virtual bool bindTarget(Component* target) = 0;

  void onMount() override;
  void onRemove() override;
  void update(double dt) override;

 protected:
  // Called once when the delay is over, before the first apply: read starting values here.
  virtual void onStart() {}
  // progress: the new value; delta: its change since the previous apply in this cycle.
  virtual void apply(double progress, double delta) = 0;
  // Called when the last cycle ends (before onComplete).
  virtual void onFinish() {}
  // Ends the effect now: onFinish, onComplete, completion, removal.
  void finishNow();

 private:
  double cycleLength() const;
  double progressAt(double cycleTime) const;
  void setProgress(double p);

  EffectTiming timing_;
  Completion completion_;
  double delayLeft_;
  double cycleTime_ = 0.0;
  double lastProgress_ = 0.0;
  int cyclesDone_ = 0;
  bool started_ = false;
  bool finished_ = false;
};

// Moves a PositionComponent's position.
class MoveEffect : public Effect {
 public:
  static std::unique_ptr<MoveEffect> by(QPointF offset, EffectTiming timing);
  static std::unique_ptr<MoveEffect> to(QPointF destination, EffectTiming timing);
  // Changes nothing for `seconds`: a pause inside a sequence.
  static std::unique_ptr<MoveEffect> wait(double seconds) { return by({0, 0}, {seconds}); }

  bool bindTarget(Component* target) override;

 protected:
  void onStart() override;
  void apply(double progress, double delta) override;

 private:
  MoveEffect(QPointF value, bool absolute, EffectTiming timing);
  PositionComponent* target_ = nullptr;
  QPointF value_;
  QPointF offset_;
  bool absolute_;
};

// Changes a PositionComponent's scale; `by` multiplies the scale the target has at the start.
class ScaleEffect : public Effect {
 public:
  static std::unique_ptr<ScaleEffect> by(QPointF factor, EffectTiming timing);
  static std::unique_ptr<ScaleEffect> to(QPointF scale, EffectTiming timing);

  bool bindTarget(Component* target) override;

 protected:
  void onStart() override;
  void apply(double progress, double delta) override;

 private:
  ScaleEffect(QPointF value, bool absolute, EffectTiming timing);
  PositionComponent* target_ = nullptr;
  QPointF value_;
  QPointF change_;
  bool absolute_;
};

// Turns a PositionComponent by an angle (radians).
class RotateEffect : public Effect {
 public:
  static std::unique_ptr<RotateEffect> by(double radians, EffectTiming timing);
  bool bindTarget(Component* target) override;

 protected:
  void apply(double progress, double delta) override;

 private:
  RotateEffect(double radians, EffectTiming timing);
  PositionComponent* target_ = nullptr;
  double radians_;
};

// Removes its target when its (delay + duration) is over.
class RemoveEffect : public Effect {
 public:
  explicit RemoveEffect(double delay = 0.0);
  bool bindTarget(Component* target) override;

 protected:
  void apply(double, double) override {}
  void onFinish() override;

 private:
  Component* target_ = nullptr;
};

// Plays effects one after another on one target; the time left over by a step carries into the
// next, so step boundaries fall at exact times.
class SequenceEffect : public Effect {
 public:
  explicit SequenceEffect(std::vector<std::unique_ptr<Effect>> steps);
  template <class... E>
  static std::unique_ptr<SequenceEffect> of(std::unique_ptr<E>... steps) {
    std::vector<std::unique_ptr<Effect>> v;
    (v.push_back(std::move(steps)), ...);
    return std::make_unique<SequenceEffect>(std::move(v));
  }

  bool bindTarget(Component* target) override;
  double advance(double dt) override;
  void onRemove() override;
  std::size_t currentStep() const { return current_; }

 protected:
  void apply(double, double) override {}

 private:
  std::vector<std::unique_ptr<Effect>> steps_;
  std::size_t current_ = 0;
};

}  // namespace grivvet
