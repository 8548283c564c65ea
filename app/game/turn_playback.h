#pragma once
// TurnPlayback: the scene's walk through the battle log. Every 2.8 s of game time it takes the
// next entry, updates the HUD's entry and turn notifiers, counts deployed entities down, and hands
// the entry to the ability playback (or shows a lost turn, a cooldown, a failed cast, a block or a
// combo intro). After the last entry it waits for the killing blow (1.5 s at most) and ends the
// battle. Each turn is a coroutine started through the guarded zone, so what it throws is
// reported.

#include <qcoro/qcorotask.h>

#include <cstddef>

namespace grivvet::game {

class BattleGame;

class TurnPlayback {
 public:
  explicit TurnPlayback(BattleGame& scene) : scene_(scene) {}

  // One sub-step of game time of a started, unfinished battle: the turn clock runs, and a due
  // turn starts unless one is still playing.
  void advance(double dt);
  // Plays the next log entry (or, past the last one, ends the battle).
  QCoro::Task<> _processNextTurn();

  std::size_t logIndex() const { return logIndex_; }
  double turnClock() const { return turnClock_; }
  bool isProcessingTurn() const { return isProcessingTurn_; }

 private:
  void startTurn();
  // Deployed entities of the acting side lose a turn when a new turn begins.
  void countEntitiesDown(bool actorIsLeft, long long turn);

  BattleGame& scene_;
  std::size_t logIndex_ = 0;
  double turnClock_ = 0;
  bool isProcessingTurn_ = false;
  int lastEntityTurn_ = 0;
};

}  // namespace grivvet::game
