#pragma once
// The clock every showcase plays on: a show of effects on the two fighters of a battle stage, one
// operation after another at set seconds. The show waits while either fighter is off the stage.

#include "battle_game.h"
#include "components/fighter_component.h"

namespace grivvet::game::showcase {

// True in the one frame whose step passes second `s` of the show.
struct ShowCue {
  double before = 0, now = 0;
  bool operator()(double s) const { return before < s && now >= s; }
};

class TimedShow : public Component {
 public:
  explicit TimedShow(BattleGame& game) : game_(game) {}
  double time() const { return t_; }

  void update(double dt) final {
    auto* a = game_.p1View();
    auto* b = game_.p2View();
    if (!a || !b || !a->isMounted() || !b->isMounted()) return;
    const ShowCue at{t_, t_ + dt};
    t_ += dt;
    play(a, b, at);
  }

 protected:
  // One frame of the show, `a` on the left and `b` on the right; `t_` is the time after it.
  virtual void play(FighterComponent* a, FighterComponent* b, ShowCue at) = 0;

  BattleGame& game_;
  double t_ = 0;
};

}  // namespace grivvet::game::showcase
