#pragma once
// The slow-death sigil: a looping sigil timeline on the caster that stays while the battle log
// says the victim is still poisoned, then plays its exit. Its intro is never cut short.

#include <functional>
#include <optional>

#include "engine/component.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::fx {

class TimelinePlayer;

enum class SlowDeathSigilLife { victimPoison };
// "SlowDeathSigilLife.victimPoison".
const char* slowDeathSigilLifeText(SlowDeathSigilLife life);

struct SlowDeathSigilLifeSource {
  std::function<bool()> victimPoisoned;
  std::function<int()> casterTurns;
};

class SlowDeathSigilWatch : public Component {
 public:
  SlowDeathSigilWatch(TimelinePlayer* player, SlowDeathSigilLifeSource source,
                      SlowDeathSigilLife life, int casterTurnsAtStart);
  void update(double dt) override;
  // The latest start of a looping clip of the sigil's timeline (0 without one), computed once.
  double loopStart();
  TimelinePlayer* player() const { return player_.get(); }
  int casterTurnsAtStart() const { return turnsAtStart_; }

 private:
  bool alive() const;

  Component::Ref<TimelinePlayer> player_;
  SlowDeathSigilLifeSource source_;
  SlowDeathSigilLife life_;
  int turnsAtStart_;
  std::optional<double> loopStart_;
  // A player still waiting to mount is not gone.
  bool playerSeenMounted_ = false;
};

// "slow_death_sigil_timeline" on the caster for up to 600 s with its watch; null (and nothing)
// when the timeline is missing.
SlowDeathSigilWatch* spawnSlowDeathSigil(Component& scene, PositionComponent* caster,
                                         SlowDeathSigilLifeSource source);

}  // namespace grivvet::fx
