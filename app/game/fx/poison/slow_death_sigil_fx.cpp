/*
 * Starts a looping timeline on a caster and ends it once the victim's poison is gone.
 * spawnSlowDeathSigil makes the player and adds a watch to the scene beside it. On each update the
 * watch checks that its player is still there, waits for the loop start, then asks the
 * victimPoisoned callback. When that says no, it calls endWithExit and removes itself, leaving the
 * player to finish alone.
 */
#include "fx/poison/slow_death_sigil_fx.h"

#include <algorithm>

#include "engine/position_component.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

const char* slowDeathSigilLifeText(SlowDeathSigilLife) {
  return "SlowDeathSigilLife.victimPoison";
}

SlowDeathSigilWatch::SlowDeathSigilWatch(TimelinePlayer* player, SlowDeathSigilLifeSource source,
                                         SlowDeathSigilLife life, int casterTurnsAtStart)
    : player_(player), source_(std::move(source)), life_(life), turnsAtStart_(casterTurnsAtStart) {}

double SlowDeathSigilWatch::loopStart() {
  if (!loopStart_) {
    double start = 0;
    if (TimelinePlayer* p = player_.get())
      for (const FxTrack& track : p->timeline().tracks)
        for (const FxClip& clip : track.clips)
          if (clip.loop) start = std::max(start, clip.start);
    loopStart_ = start;
  }
  return *loopStart_;
}

bool SlowDeathSigilWatch::alive() const {
  switch (life_) {
    case SlowDeathSigilLife::victimPoison:
      // An unset callback counts as cured, so the sigil then leaves at its loop start.
      return source_.victimPoisoned && source_.victimPoisoned();
  }
  return false;
}

void SlowDeathSigilWatch::update(double) {
  TimelinePlayer* p = player_.get();
  if (p && p->isMounted()) playerSeenMounted_ = true;
  if (!p || p->isRemoving() || (playerSeenMounted_ && !p->isMounted())) {
    removeFromParent();
    return;
  }
  if (p->time() < loopStart()) return;
  if (alive()) return;
  p->endWithExit();
  removeFromParent();
}

SlowDeathSigilWatch* spawnSlowDeathSigil(Component& scene, PositionComponent* caster,
                                         SlowDeathSigilLifeSource source) {
  if (!caster) return nullptr;
  SpawnFxOptions o;
  o.host = caster;
  o.width = caster->width();
  o.seconds = 600;
  TimelinePlayer* player = spawnFxTimeline(&scene, "slow_death_sigil_timeline", o);
  if (!player) return nullptr;
  // Read before source is moved into the watch below.
  const int turns = source.casterTurns ? source.casterTurns() : 0;
  return scene.add(std::make_unique<SlowDeathSigilWatch>(player, std::move(source),
                                                         SlowDeathSigilLife::victimPoison, turns));
}

}  // namespace grivvet::fx
