/*
 * Builds changed copies of the shared record and answers two queries on its offline battle counts;
 * the record it is called on stays untouched.
 */
#include "core/state/game_state.h"

namespace grivvet::app {

GameState GameState::copyWith(Changes c) const {
  GameState s = *this;
  // The changes arrive by value, so their contents can be moved into the copy. A roster that is
  // present but empty still replaces the old one.
  if (c.roster) s.roster = std::move(*c.roster);
  if (c.activeFighter) s.activeFighter = std::move(c.activeFighter);
  if (c.currentOpponent) s.currentOpponent = std::move(c.currentOpponent);
  if (c.isFirstRun) s.isFirstRun = *c.isFirstRun;
  if (c.clearPendingOutcome)
    s.pendingOutcome.reset();
  else if (c.pendingOutcome)
    s.pendingOutcome = std::move(c.pendingOutcome);
  if (c.clearPendingRewardData)
    s.pendingRewardData.reset();
  else if (c.pendingRewardData)
    s.pendingRewardData = std::move(c.pendingRewardData);
  if (c.clearErrorMessage)
    s.lastErrorMessage.reset();
  else if (c.lastErrorMessage)
    s.lastErrorMessage = std::move(c.lastErrorMessage);
  if (c.offlineBattleCounts) s.offlineBattleCounts = std::move(*c.offlineBattleCounts);
  if (c.isResyncing) s.isResyncing = *c.isResyncing;
  return s;
}

std::int64_t GameState::offlineBattleCountFor(const std::string& fighterId) const {
  const auto it = offlineBattleCounts.find(fighterId);
  // A lookup with operator[] would insert an entry and is not allowed on a const map.
  return it == offlineBattleCounts.end() ? 0 : it->second;
}

std::int64_t GameState::otherFightersOfflineBattleCount() const {
  std::int64_t sum = 0;
  // With counts a=2 and b=3 the sum is 3 while a is active.
  for (const auto& [id, n] : offlineBattleCounts)
    if (!activeFighter || id != activeFighter->id) sum += n;
  return sum;
}

}  // namespace grivvet::app
