/*
 * Keeps the roster, the active fighter and the battle results in one GameState, and replaces it
 * through setState, which tells the listeners. Loadout edits are shown at once by optimisticUpdate
 * and then sent one at a time over updateChain_; sendUpdate installs the server's answer, and
 * recover re-reads the fighter when a send fails. Combine, split and rename wait on the same chain
 * but change the state after the server has answered. Coroutines that go on after a server call
 * take a weak pointer first and check live() before they use members again.
 */
#include "core/state/game_controller.h"
#include "core/utils/qt_text.h"

#include "core/services/api_service.h"
#include "core/services/error_reporter.h"
#include "core/utils/await_alone.h"
#include "core/utils/logging.h"
#include "logic/inventory_sort.h"
#include "services/preferences.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace grivvet::app {

namespace {

using Json = nlohmann::ordered_json;
const QString kGameControllerLog = QStringLiteral("GameController");
// Valid inventory cells run from 0 to 199.
constexpr std::int64_t kInventoryCapacity = 200;

void log(const QString& line) {
  Debug::log(line, kGameControllerLog);
}

// Copies the roster with the fighter of the same id swapped in. An id that is not in the roster
// changes nothing, so this cannot add a fighter.
std::vector<Fighter> replaced(const std::vector<Fighter>& roster, const Fighter& fighter) {
  std::vector<Fighter> out;
  out.reserve(roster.size());
  for (const auto& f : roster) out.push_back(f.id == fighter.id ? fighter : f);
  return out;
}

// The enum's numeric value is the index of the gear slot, so reordering ItemSlot would change
// which gear slot an existing index means.
std::int64_t gearIndexOf(ItemSlot slot) {
  return static_cast<std::int64_t>(slot);
}

// Lowers a counter of the controller when the scope ends, if the controller still exists.
class PendingEdit {
 public:
  PendingEdit(std::weak_ptr<GameController> owner, int& counter)
      : owner_(std::move(owner)), counter_(&counter) {
    ++*counter_;
  }
  // A copy would lower the counter twice for a single raise.
  PendingEdit(const PendingEdit&) = delete;
  PendingEdit& operator=(const PendingEdit&) = delete;
  ~PendingEdit() {
    // The counter is a member of the controller, so it may be touched only while the owner can
    // still be locked.
    if (owner_.lock()) --*counter_;
  }

 private:
  std::weak_ptr<GameController> owner_;
  int* counter_;
};

// The slot of `type` at `index` when it holds what `holds` asks for, else the first such slot.
template <class Holds>
std::vector<EntrySlot>::iterator findSlotOf(std::vector<EntrySlot>& slots, SlotType type,
                                            std::optional<std::int64_t> index, Holds holds) {
  const auto fits = [&](const EntrySlot& s) { return s.slotType == type && holds(s); };
  // The index is a hint. If that cell no longer holds the wanted entry, the first slot of the type
  // that does is taken, and slots.end() comes back when there is none.
  if (index) {
    const auto at = std::find_if(slots.begin(), slots.end(), [&](const EntrySlot& s) {
      return s.slotIndex == *index && fits(s);
    });
    if (at != slots.end()) return at;
  }
  return std::find_if(slots.begin(), slots.end(), fits);
}

// The controller while it is still in service: alive, and its container not disposed.
std::shared_ptr<GameController> live(const std::weak_ptr<GameController>& weak) {
  auto self = weak.lock();
  return self && !self->disposed() ? self : nullptr;
}

}  // namespace

GameController::GameController(ApiAccess api, std::shared_ptr<PreferenceStore> preferences)
    : api_(std::move(api)), preferences_(std::move(preferences)) {}

GameController::~GameController() = default;

void GameController::setState(GameState next) {
  // The new state is in place before the listeners run, so what they read is already current.
  state_ = std::move(next);
  notifyListeners();
}

bool GameController::isActive(const Fighter& fighter) const {
  // Compares ids and not contents, so an older copy of the active fighter still counts as active.
  return state_.activeFighter && state_.activeFighter->id == fighter.id;
}

// --- roster, battles and rewards

const Fighter& GameController::mostPlayedFighter(const std::vector<Fighter>& fighters) {
  // Needs a non-empty list, since the first entry is read at once. Example: with 3, 5 and 5
  // battles at levels 9, 2 and 4, the second beats the first on battles and the third beats the
  // second on level. A full tie keeps the earlier fighter.
  const Fighter* best = &fighters.front();
  for (const auto& f : fighters) {
    if (f.battleHistory.size() > best->battleHistory.size() ||
        (f.battleHistory.size() == best->battleHistory.size() && f.level > best->level))
      best = &f;
  }
  return *best;
}

// Fetches the account's fighters, drops those deleted on this device, and picks the active one:
// the last selected if it is still there, else the most played. When none are left the state stays
// as it was, isFirstRun included.
QCoro::Task<void> GameController::loadMyFighter() {
  const auto api = api_();
  if (!api->currentAccount()) {
    log(QStringLiteral("No account ID, cannot load fighters"));
    co_return;
  }
  std::weak_ptr<GameController> weak = weak_from_this();
  try {
    GRIVVET_AWAIT(const std::vector<Fighter> fighters =, api->fetchMyFightersFromServer());
    const auto self = live(weak);
    if (!self) co_return;
    // Deleted ids are also kept locally, because the server call in deleteFighter may fail;
    // without this filter such a fighter would come back with the next load.
    const QStringList deleted =
        preferences_->getStringList(QString::fromLatin1(kDeletedFighterIdsKey))
            .value_or(QStringList{});
    std::vector<Fighter> kept;
    for (const auto& f : fighters)
      if (!deleted.contains(q(f.id))) kept.push_back(f);
    if (kept.empty()) {
      log(QStringLiteral("No fighters found (after filter)."));
      co_return;
    }
    const auto last = preferences_->getString(QString::fromLatin1(kLastSelectedFighterKey));
    const Fighter* active = nullptr;
    if (last)
      for (const auto& f : kept)
        if (q(f.id) == *last) {
          active = &f;
          break;
        }
    if (!active) active = &mostPlayedFighter(kept);
    // active points into kept, so the fighter is copied and the count taken before kept is moved
    // into the state.
    const Fighter chosen = *active;
    const auto count = kept.size();
    setState(
        state_.copyWith({.roster = std::move(kept), .activeFighter = chosen, .isFirstRun = false}));
    log("Loaded " + QString::number(count) + " fighter(s) from account. Active: " + q(chosen.name) +
        " (" + q(chosen.id) + ")");
  } catch (const std::exception& e) {
    Debug::error("LoadMyFighter failed: " + QString::fromUtf8(e.what()), describeError(e));
  }
}

void GameController::switchFighter(const Fighter& fighter) {
  setState(state_.copyWith({.activeFighter = fighter}));
  // Stored so that loadMyFighter can make the same fighter active at the next load.
  preferences_->setString(QString::fromLatin1(kLastSelectedFighterKey), q(fighter.id));
}

void GameController::addFighter(const Fighter& fighter) {
  std::vector<Fighter> roster = state_.roster;
  roster.push_back(fighter);
  setState(state_.copyWith({.roster = std::move(roster), .activeFighter = fighter}));
  preferences_->setString(QString::fromLatin1(kLastSelectedFighterKey), q(fighter.id));
}

// Removes the fighter from the state first, then records its id in the preferences, and tells the
// server last. A server failure is logged and the local removal stands.
QCoro::Task<void> GameController::deleteFighter(Fighter fighter) {
  std::vector<Fighter> roster;
  for (const auto& f : state_.roster)
    if (f.id != fighter.id) roster.push_back(f);
  if (isActive(fighter)) {
    GameState next = state_;
    next.roster = roster;
    // The first remaining fighter takes over; with an empty roster there is no active fighter.
    next.activeFighter = roster.empty() ? std::nullopt : std::optional<Fighter>(roster.front());
    setState(std::move(next));
  } else {
    setState(state_.copyWith({.roster = std::move(roster)}));
  }
  QStringList deleted = preferences_->getStringList(QString::fromLatin1(kDeletedFighterIdsKey))
                            .value_or(QStringList{});
  if (!deleted.contains(q(fighter.id))) {
    deleted.append(q(fighter.id));
    preferences_->setStringList(QString::fromLatin1(kDeletedFighterIdsKey), deleted);
  }
  try {
    GRIVVET_AWAIT(, api_()->deleteFighter(fighter.id));
  } catch (const std::exception& e) {
    Debug::error("Server deleteFighter failed (non-fatal): " + QString::fromUtf8(e.what()),
                 describeError(e));
  }
}

QCoro::Task<void> GameController::refreshActiveFighter() {
  if (!state_.activeFighter) co_return;
  if (state_.isResyncing) {
    log(QStringLiteral("refreshActiveFighter: already resyncing"));
    co_return;
  }
  // The flag turns away a second refresh and makes optimisticUpdate skip edits, so no edit is
  // built on a fighter that is about to be replaced.
  setState(state_.copyWith({.isResyncing = true}));
  const std::string id = state_.activeFighter->id;
  std::weak_ptr<GameController> weak = weak_from_this();
  try {
    GRIVVET_AWAIT(const auto fresh =, api_()->login(id));
    if (const auto self = live(weak)) {
      if (!fresh) {
        log("refreshActiveFighter: server returned null for " + q(id));
      } else {
        setState(
            state_.copyWith({.roster = replaced(state_.roster, *fresh), .activeFighter = *fresh}));
        log("refreshActiveFighter: resynced " + q(fresh->name) +
            " (slots=" + QString::number(fresh->slots.size()) + ")");
      }
    }
  } catch (const std::exception& e) {
    Debug::error("refreshActiveFighter failed: " + QString::fromUtf8(e.what()), describeError(e));
  }
  // Reached after a null answer and after a caught exception as well, so the flag does not stay
  // set and block later edits.
  if (const auto self = live(weak)) setState(state_.copyWith({.isResyncing = false}));
}

QCoro::Task<void> GameController::fetchOfflineBattleCounts() {
  if (state_.roster.empty()) co_return;
  // A copy, because state_ may be replaced while the loop waits for the server.
  const std::vector<Fighter> roster = state_.roster;
  std::weak_ptr<GameController> weak = weak_from_this();
  const auto api = api_();
  // Fighters without results, and those whose request failed, get no entry. The finished map
  // replaces the earlier counts as a whole.
  std::map<std::string, std::int64_t> counts;
  for (const auto& f : roster) {
    try {
      GRIVVET_AWAIT(const auto summary =, api->getOfflineBattles(f.id));
      if (summary && !summary->results.empty())
        counts[f.id] = static_cast<std::int64_t>(summary->results.size());
    } catch (const std::exception& e) {
      log("Error fetching offline count for " + q(f.name) + ": " + QString::fromUtf8(e.what()));
    }
    // Checked after each request, so the remaining fighters are not asked for once the controller
    // is out of service.
    if (!live(weak)) co_return;
  }
  if (const auto self = live(weak))
    setState(state_.copyWith({.offlineBattleCounts = std::move(counts)}));
}

// Takes no count: it removes the fighter's entry, and a missing entry stands for no offline
// battles, as in fetchOfflineBattleCounts.
void GameController::setOfflineBattleCount(const std::string& fighterId) {
  auto counts = state_.offlineBattleCounts;
  counts.erase(fighterId);
  setState(state_.copyWith({.offlineBattleCounts = std::move(counts)}));
}

void GameController::setPendingOutcome(std::optional<BattleOutcome> outcome) {
  setState(state_.copyWith({.pendingOutcome = std::move(outcome)}));
}
void GameController::setOpponent(std::optional<Fighter> opponent) {
  setState(state_.copyWith({.currentOpponent = std::move(opponent)}));
}
void GameController::setPendingRewardData(std::optional<RewardAnimationData> data) {
  setState(state_.copyWith({.pendingRewardData = std::move(data)}));
}
std::optional<RewardAnimationData> GameController::takePendingRewardData() {
  auto data = state_.pendingRewardData;
  // No page draws the stored record, so no listener is told: the home page and the dashboard
  // that takes it are not rebuilt for it.
  if (data) state_ = state_.copyWith({.clearPendingRewardData = true});
  return data;
}
void GameController::completeFTUE() {
  setState(state_.copyWith({.isFirstRun = false}));
}
void GameController::clearErrorMessage() {
  setState(state_.copyWith({.clearErrorMessage = true}));
}

// Pays a battle out locally: XP and gold first, unless the options say they are already in, then
// the chosen reward, then the pending outcome is cleared. The order matters, because
// applySelectedRewardLocally builds on the roster that giveRewards has just stored.
void GameController::applyBattleResults(const BattleOutcome& outcome, AppliedBattle options) {
  if (!options.outcomeAlreadyApplied)
    giveRewards(outcome.playerId, outcome.xpReward, outcome.goldReward);
  if (options.selectedReward) {
    applySelectedRewardLocally(outcome.playerId, *options.selectedReward);
    // Without an index the reward stays local. The lambda takes its data as parameters and not as
    // captures, because the temporary closure is gone when the coroutine resumes, while parameters
    // live on in the coroutine's frame.
    if (options.rewardIndex) {
      // Not awaited: the server's fighter and the reloaded roster replace the local result later.
      [](std::shared_ptr<GameController> self, std::int64_t index,
         std::string fighterId) -> QCoro::Task<void> {
        GRIVVET_AWAIT(, self->applyReward(index, fighterId));
      }(shared_from_this(), *options.rewardIndex, outcome.playerId);
    }
  }
  setState(state_.copyWith({.clearPendingOutcome = true}));
  log("Applied Battle Results: +" + QString::number(outcome.xpReward) + " XP. Reward: " +
      (options.selectedReward ? q(options.selectedReward->title) : QStringLiteral("None")) +
      ". Global State Persisted.");
}

void GameController::giveRewards(const std::string& fighterId, std::int64_t xp, std::int64_t gold) {
  const auto it = std::find_if(state_.roster.begin(), state_.roster.end(),
                               [&](const Fighter& f) { return f.id == fighterId; });
  if (it == state_.roster.end()) {
    Debug::error("Fighter " + q(fighterId) + " not found in roster during giveRewards.");
    return;
  }
  std::int64_t newXp = it->xp + xp;
  std::int64_t newLevel = it->level;
  // Leaving level n costs 100 times n XP, and the rest carries over. Example: level 2 with 150 XP
  // gains 400 and has 550; 200 goes for level 3, 300 for level 4, and the remaining 50 is below
  // the 400 needed next.
  while (newXp >= 100 * newLevel) {
    newXp -= 100 * newLevel;
    ++newLevel;
  }
  std::vector<Fighter> roster;
  for (const auto& f : state_.roster)
    roster.push_back(f.id == fighterId
                         ? f.copyWith({.gold = f.gold + gold, .level = newLevel, .xp = newXp})
                         : f);
  // Changes are collected in a copy. state_ stays untouched until setState, so the iterator into
  // its roster is still valid for the check below.
  GameState next = state_;
  if (isActive(*it))
    for (const auto& f : roster)
      if (f.id == fighterId) {
        next.activeFighter = f;
        break;
      }
  next.roster = std::move(roster);
  setState(std::move(next));
}

void GameController::applySelectedRewardLocally(const std::string& fighterId,
                                                const RewardOption& reward) {
  const auto it = std::find_if(state_.roster.begin(), state_.roster.end(),
                               [&](const Fighter& f) { return f.id == fighterId; });
  if (it == state_.roster.end()) {
    Debug::error("Fighter " + q(fighterId) + " not found in roster during local reward apply.");
    return;
  }
  // The position found in the live roster also fits its copy, which has the same order.
  const auto index = static_cast<std::size_t>(it - state_.roster.begin());
  std::vector<Fighter> roster = state_.roster;
  Fighter rewarded = roster[index].applyReward(reward);
  roster[index] = rewarded;
  GameState next = state_;
  if (next.activeFighter && next.activeFighter->id == fighterId) next.activeFighter = rewarded;
  next.roster = std::move(roster);
  setState(std::move(next));
}

// Claims a reward on the server for the given fighter, or for the active one when the id is
// missing or not in the roster. The fighter that comes back is installed and made active, then the
// account and the roster are loaded again; a null answer ends the work before that.
QCoro::Task<void> GameController::applyReward(std::int64_t rewardIndex,
                                              std::optional<std::string> fighterId) {
  std::optional<Fighter> claimant;
  if (fighterId)
    for (const auto& f : state_.roster)
      if (f.id == *fighterId) claimant = f;
  if (!claimant) claimant = state_.activeFighter;
  if (!claimant) co_return;
  const Fighter active = *claimant;
  std::weak_ptr<GameController> weak = weak_from_this();
  const auto api = api_();
  GRIVVET_AWAIT(const auto fresh =, api->claimReward(active, rewardIndex));
  if (!fresh) co_return;
  {
    // The inner scope releases the strong pointer before the next wait, so this coroutine does not
    // keep the controller alive during the account call.
    const auto self = live(weak);
    if (!self) co_return;
    setState(state_.copyWith({.roster = replaced(state_.roster, *fresh), .activeFighter = *fresh}));
  }
  GRIVVET_AWAIT(, api->initAccount());
  const auto self = live(weak);
  if (!self) co_return;
  auto reload = self->loadMyFighter();
  co_await std::move(reload);
}

// Renames the fighter on the server first, then sets the name and takes the cost from the gold in
// the local state. Returns the server's rejection, or none on success and also when the controller
// went out of service before the request was made.
QCoro::Task<std::optional<NameUpdateRejection>> GameController::updateFighterName(
    std::string fighterId, std::string newName, std::int64_t cost) {
  log("GameController.updateFighterName: uuid=" + q(fighterId) + ", newName=" + q(newName));
  std::weak_ptr<GameController> weak = weak_from_this();
  // A rename is a server-decided edit: it waits its turn on the chain, and loadout edits wait
  // for it, so no queued send carries the old name after the server took the new one.
  PendingEdit pending(weak, serverEditsPending_);
  SerialChain::Turn turn = co_await updateChain_.next();
  if (!live(weak)) co_return std::nullopt;
  GRIVVET_AWAIT(const auto rejection =, api_()->updateFighterName(fighterId, newName));
  const auto self = live(weak);
  if (!self) co_return rejection;
  log(QStringLiteral("  -> rejection: ") +
      (rejection ? q(std::string(codeOf(*rejection))) : QStringLiteral("none")));
  if (rejection) co_return rejection;
  // The server has accepted the name by now, so an exception from here on is logged and the caller
  // still gets no rejection.
  try {
    std::vector<Fighter> roster;
    for (const auto& f : state_.roster)
      roster.push_back(f.id == fighterId ? f.copyWith({.gold = f.gold - cost, .name = newName})
                                         : f);
    GameState next = state_;
    std::optional<Fighter> before;
    std::optional<Fighter> renamed;
    if (next.activeFighter && next.activeFighter->id == fighterId) {
      before = next.activeFighter;
      renamed =
          next.activeFighter->copyWith({.gold = next.activeFighter->gold - cost, .name = newName});
      next.activeFighter = renamed;
    }
    next.roster = std::move(roster);
    setState(std::move(next));
    if (renamed && cost > 0) {
      // Tells the server the reduced gold; its answer is the fighter as the server now keeps it.
      const std::int64_t version = ++updateVersion_;
      // Called directly because optimisticUpdate would skip the edit while serverEditsPending_ is
      // raised, and because this coroutine already holds the turn on the chain.
      GRIVVET_AWAIT(, sendUpdate(*renamed, before, version));
    }
  } catch (const std::exception& e) {
    Debug::error("Failed to update fighter name in state: " + QString::fromUtf8(e.what()),
                 describeError(e));
  }
  co_return std::nullopt;
}

// --- loadout edits

void GameController::updateFighterState(const Fighter& fighter) {
  setState(state_.copyWith({.roster = replaced(state_.roster, fighter), .activeFighter = fighter}));
}

// Unlike updateFighterState, this leaves a different active fighter alone: a re-read may finish
// after the player has switched, and must not switch back.
void GameController::installServerFighter(const Fighter& fighter) {
  GameState next = state_;
  next.roster = replaced(state_.roster, fighter);
  if (next.activeFighter && next.activeFighter->id == fighter.id) next.activeFighter = fighter;
  setState(std::move(next));
}

// Gives the preferred cell if it is in range and free, else the lowest free one, else -1, which
// callers must check. With cells 0, 1 and 3 taken, a preferred 7 gives 7 and a preferred 3 gives
// 2.
std::int64_t GameController::findFreeInventoryIndex(const std::vector<EntrySlot>& slots,
                                                    std::optional<std::int64_t> preferred) {
  std::set<std::int64_t> taken;
  for (const auto& s : slots)
    if (s.slotType == SlotType::inventory) taken.insert(s.slotIndex);
  if (preferred && *preferred >= 0 && *preferred < kInventoryCapacity && !taken.count(*preferred))
    return *preferred;
  for (std::int64_t i = 0; i < kInventoryCapacity; ++i)
    if (!taken.count(i)) return i;
  return -1;
}

// Shows an edit at once and sends it when its turn on the chain comes. During a re-read or a
// server edit it is dropped without being shown, because the fighter it was built on is about to
// be replaced.
QCoro::Task<void> GameController::optimisticUpdate(Fighter edited) {
  if (state_.isResyncing || rereading_) {
    log(QStringLiteral("_optimisticUpdate: skipped (resync in progress)"));
    co_return;
  }
  if (serverEditsPending_ > 0) {
    log(QStringLiteral("_optimisticUpdate: skipped (server edit in progress)"));
    co_return;
  }
  // Kept as the fighter to go back to if the send fails and the server cannot be read again.
  const std::optional<Fighter> before = state_.activeFighter;
  updateFighterState(edited);
  const std::int64_t version = ++updateVersion_;
  // Read before the wait: recover raises dropEpoch_, so a different value afterwards shows that a
  // recovery began in between.
  const std::int64_t epoch = dropEpoch_;
  std::weak_ptr<GameController> weak = weak_from_this();
  SerialChain::Turn turn = co_await updateChain_.next();
  const auto self = live(weak);
  if (!self) co_return;
  // A send that failed before this one replaced the local fighter with the server's: this edit
  // was built on what the server refused, so it is not sent.
  if (epoch != dropEpoch_) co_return;
  GRIVVET_AWAIT(, sendUpdate(std::move(edited), before, version));
}

// Sends the whole fighter and treats an exception, a validation error and an empty answer alike,
// by running recover. Callers hold the chain's turn, so one send is finished, recovery included,
// before the next begins.
QCoro::Task<void> GameController::sendUpdate(Fighter edited, std::optional<Fighter> before,
                                             std::int64_t version) {
  std::weak_ptr<GameController> weak = weak_from_this();
  const std::string id = edited.id;
  FighterUpdate answer;
  std::optional<ErrorInfo> failure;
  try {
    GRIVVET_AWAIT(answer =, api_()->characterUpdate(edited));
  } catch (const std::exception& e) {
    // A coroutine cannot await inside a catch handler, so the failure is kept and dealt with after
    // the block.
    failure = describeError(e);
  }
  auto self = live(weak);
  if (!self) co_return;
  if (failure) {
    Debug::error("Server update exception: " + failure->text, failure);
    // Released before the wait, so this coroutine does not keep the controller alive during the
    // re-read.
    self.reset();
    GRIVVET_AWAIT(, recover(id, before));
    co_return;
  }
  if (answer.error) {
    const QString text = q(*answer.error);
    log("Server validation error: " + text);
    setState(state_.copyWith({.lastErrorMessage = *answer.error}));
    Json extra = Json::object();
    extra["fighterUuid"] = id;
    ErrorReporter::reportHandledError(text, QStringLiteral("characterUpdate"), extra, true);
    self.reset();
    GRIVVET_AWAIT(, recover(id, before));
    co_return;
  }
  if (!answer.fighter) {
    log(QStringLiteral("Server update failed (null response). Reverting."));
    self.reset();
    GRIVVET_AWAIT(, recover(id, before));
    co_return;
  }
  // An answer to an older edit is not installed. Example: edits 5 and 6 are made quickly; the
  // answer to 5 arrives while updateVersion_ is 6 and is ignored, so the player does not see edit
  // 6 vanish until its own answer arrives.
  if (version == updateVersion_) updateFighterState(*answer.fighter);
}

// Replaces a refused local fighter with the server's, or with the one from before the edit when
// the read fails or returns nothing. If there is no matching earlier fighter either, the local one
// stays.
QCoro::Task<void> GameController::recover(std::string fighterId, std::optional<Fighter> before) {
  std::weak_ptr<GameController> weak = weak_from_this();
  // The epoch makes edits already queued on the chain give up, and the version makes answers to
  // earlier edits stale. Both are raised before the first wait, so a queued edit that resumes
  // later sees the change.
  ++dropEpoch_;
  ++updateVersion_;
  // From here until the read ends, optimisticUpdate refuses edits, which the fresh fighter would
  // overwrite.
  rereading_ = true;
  std::optional<Fighter> fresh;
  try {
    GRIVVET_AWAIT(fresh =, api_()->login(fighterId));
  } catch (const std::exception& e) {
    Debug::error("Fighter re-read failed: " + QString::fromUtf8(e.what()), describeError(e));
  }
  const auto self = live(weak);
  if (!self) co_return;
  // Lowered before the fighter is installed, so an edit that a listener starts on that
  // notification is not refused on account of the re-read.
  rereading_ = false;
  if (fresh) {
    installServerFighter(*fresh);
    log("Resynced " + q(fresh->name) + " from the server after a failed update");
  } else if (before && before->id == fighterId) {
    installServerFighter(*before);
  }
}

// Runs a combine or split whose result comes from the server: waits for the turn, makes the call
// and installs the returned fighter as the active one. Returns none on success, else an error
// text, which is also stored as the last error message if the controller is still in service.
QCoro::Task<std::optional<std::string>> GameController::serverEdit(
    std::string fighterId, bool combine,
    std::function<QCoro::Task<FighterUpdate>(ApiService&)> call) {
  const std::string failText = combine ? "Combine failed" : "Split failed";
  std::weak_ptr<GameController> weak = weak_from_this();
  // Raised before the wait for the turn, so loadout edits made meanwhile are refused and do not
  // queue up behind an edit that replaces the fighter.
  PendingEdit pending(weak, serverEditsPending_);
  SerialChain::Turn turn = co_await updateChain_.next();
  if (!live(weak)) co_return failText;
  FighterUpdate answer;
  std::optional<ErrorInfo> failure;
  try {
    const auto api = api_();
    GRIVVET_AWAIT(answer =, call(*api));
  } catch (const std::exception& e) {
    failure = describeError(e);
  }
  const auto self = live(weak);
  if (!self) co_return failText;
  if (!failure && answer.fighter && !answer.error) {
    ++updateVersion_;
    updateFighterState(*answer.fighter);
    co_return std::nullopt;
  }
  // The text of an exception goes to the log, and the caller gets the general message. A server
  // error is passed on word for word.
  std::string message = failText;
  if (failure)
    Debug::error(QString::fromLatin1(combine ? "combineAbilities" : "uncombineAbility") +
                     " exception: " + failure->text,
                 failure);
  else if (answer.error)
    message = *answer.error;
  setState(state_.copyWith({.lastErrorMessage = message}));
  // No earlier fighter is handed over: nothing was shown in advance, so the local one can stay if
  // the re-read fails.
  GRIVVET_AWAIT(, recover(fighterId, std::nullopt));
  co_return message;
}

QCoro::Task<std::optional<std::string>> GameController::combineAbilities(
    Fighter fighter, std::int64_t baseSlotIndex, SlotType baseSlotType,
    std::int64_t targetSlotIndex) {
  // Limited to the active fighter, because serverEdit installs the answer as the active one.
  if (!isActive(fighter)) co_return std::string("No active fighter");
  Json details = Json::object();
  details["base"] = std::string(nameOf(baseSlotType)) + "_" + std::to_string(baseSlotIndex);
  details["target"] = "inventory_" + std::to_string(targetSlotIndex);
  ErrorReporter::recordAction(QStringLiteral("combineAbilities"), details);
  const std::string id = fighter.id;
  // The lambda captures by value, since it is called later, when the chain gives this edit its
  // turn.
  auto edit =
      serverEdit(id, true, [id, baseSlotIndex, baseSlotType, targetSlotIndex](ApiService& api) {
        return api.combineAbilities(id, baseSlotIndex, baseSlotType, targetSlotIndex);
      });
  co_return co_await std::move(edit);
}

QCoro::Task<std::optional<std::string>> GameController::uncombineAbility(Fighter fighter,
                                                                         std::int64_t slotIndex,
                                                                         SlotType slotType) {
  if (!isActive(fighter)) co_return std::string("No active fighter");
  Json details = Json::object();
  details["slot"] = std::string(nameOf(slotType)) + "_" + std::to_string(slotIndex);
  ErrorReporter::recordAction(QStringLiteral("uncombineAbility"), details);
  const std::string id = fighter.id;
  auto edit = serverEdit(id, false, [id, slotIndex, slotType](ApiService& api) {
    return api.uncombineAbility(id, slotIndex, slotType);
  });
  co_return co_await std::move(edit);
}

// Moves an entry from the inventory, or from another place in the loop, to the place toLoop and
// renumbers the loop from 0. fromInv wins when both sources are given. The entry is found by its
// index; action serves only the recorded details.
QCoro::Task<void> GameController::moveActionToLoop(Fighter fighter, ActionPtr action,
                                                   std::optional<std::int64_t> fromLoop,
                                                   std::optional<std::int64_t> fromInv,
                                                   std::optional<std::int64_t> toLoop) {
  if (!isActive(fighter)) co_return;
  Json details = Json::object();
  details["action"] = action ? action->id : std::string();
  if (fromInv) details["fromInv"] = *fromInv;
  if (fromLoop) details["fromLoop"] = *fromLoop;
  if (toLoop) details["toLoop"] = *toLoop;
  ErrorReporter::recordAction(QStringLiteral("moveToLoop"), details);

  std::vector<EntrySlot> slots = fighter.slots;
  std::optional<std::size_t> moving;
  for (std::size_t i = 0; i < slots.size() && !moving; ++i) {
    if (fromInv && slots[i].slotType == SlotType::inventory && slots[i].slotIndex == *fromInv)
      moving = i;
    if (!fromInv && fromLoop && slots[i].slotType == SlotType::loop &&
        slots[i].slotIndex == *fromLoop)
      moving = i;
  }
  if (!moving) co_return;
  // The moving entry is left out, so toLoop counts places among the remaining entries.
  std::vector<std::size_t> order;  // places in the list, in loop order
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (i != *moving && slots[i].slotType == SlotType::loop) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return slots[a].slotIndex < slots[b].slotIndex;
  });
  // A place equal to the size appends, and so does a missing, negative or larger one. Example:
  // with A, B, C in the loop, moving A to 1 leaves B, C and gives B, A, C, numbered 0, 1, 2 below.
  const std::size_t at = toLoop && *toLoop >= 0 && static_cast<std::size_t>(*toLoop) <= order.size()
                             ? static_cast<std::size_t>(*toLoop)
                             : order.size();
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), *moving);
  for (std::size_t pos = 0; pos < order.size(); ++pos)
    slots[order[pos]] = slots[order[pos]].copyWith(static_cast<std::int64_t>(pos), SlotType::loop);
  GRIVVET_AWAIT(, optimisticUpdate(fighter.copyWith({.slots = std::move(slots)})));
}

QCoro::Task<void> GameController::removeActionFromLoop(Fighter fighter, ActionPtr action,
                                                       std::optional<std::int64_t> toInv,
                                                       std::optional<std::int64_t> fromLoop) {
  if (!isActive(fighter) || !action) co_return;
  Json details = Json::object();
  details["action"] = action->id;
  if (toInv) details["toInv"] = *toInv;
  if (fromLoop) details["fromLoop"] = *fromLoop;
  ErrorReporter::recordAction(QStringLiteral("removeFromLoop"), details);

  std::vector<EntrySlot> slots = fighter.slots;
  const auto it = findSlotOf(slots, SlotType::loop, fromLoop, [&](const EntrySlot& s) {
    return s.action && s.action->id == action->id;
  });
  if (it == slots.end()) co_return;
  // The cell is found before any slot changes, so a full inventory ends the edit with the loadout
  // as it was.
  const std::int64_t cell = findFreeInventoryIndex(slots, toInv);
  if (cell < 0) {
    log(QStringLiteral("removeActionFromLoop: no free inventory slot, aborting"));
    co_return;
  }
  const std::int64_t removedIndex = it->slotIndex;
  const auto removedAt = it - slots.begin();
  // Closes the gap: removing index 1 from 0, 1, 2, 3 turns 2 and 3 into 1 and 2. The removed entry
  // is not above its own index, so it is untouched until the next statement makes it an inventory
  // slot.
  for (auto& s : slots)
    if (s.slotType == SlotType::loop && s.slotIndex > removedIndex) s = s.copyWith(s.slotIndex - 1);
  slots[static_cast<std::size_t>(removedAt)] =
      slots[static_cast<std::size_t>(removedAt)].copyWith(cell, SlotType::inventory);
  GRIVVET_AWAIT(, optimisticUpdate(fighter.copyWith({.slots = std::move(slots)})));
}

// Puts an inventory item on and sends whatever was worn in that gear slot back to the cell the
// item came from. It therefore needs no free cell and works with a full inventory.
QCoro::Task<void> GameController::equipItem(Fighter fighter, ItemPtr item,
                                            std::optional<std::int64_t> fromInv) {
  if (!isActive(fighter) || !item) co_return;
  Json details = Json::object();
  details["item"] = item->id;
  if (fromInv) details["fromInv"] = *fromInv;
  ErrorReporter::recordAction(QStringLiteral("equip"), details);

  const std::int64_t gearIndex = gearIndexOf(item->slot);
  std::vector<EntrySlot> slots = fighter.slots;
  const auto from = findSlotOf(slots, SlotType::inventory, fromInv, [&](const EntrySlot& s) {
    return s.item && s.item->id == item->id;
  });
  if (from == slots.end()) co_return;
  const std::int64_t invIndex = from->slotIndex;
  const auto fromAt = static_cast<std::size_t>(from - slots.begin());
  // Looked up before the new item becomes gear; afterwards the search could find the new item
  // itself.
  std::optional<std::size_t> worn;
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].slotType == SlotType::gear && slots[i].slotIndex == gearIndex) {
      worn = i;
      break;
    }
  // Example: an item in cell 12 that belongs to gear index 3 becomes gear 3, and the item worn
  // there moves to cell 12.
  slots[fromAt] = slots[fromAt].copyWith(gearIndex, SlotType::gear);
  if (worn) slots[*worn] = slots[*worn].copyWith(invIndex, SlotType::inventory);
  GRIVVET_AWAIT(, optimisticUpdate(fighter.copyWith({.slots = std::move(slots)})));
}

QCoro::Task<void> GameController::unequipItem(Fighter fighter, ItemSlot slot,
                                              std::optional<std::int64_t> targetIndex) {
  if (!isActive(fighter)) co_return;
  Json details = Json::object();
  details["slot"] = std::string(nameOf(slot));
  if (targetIndex) details["toInv"] = *targetIndex;
  ErrorReporter::recordAction(QStringLiteral("unequip"), details);

  std::vector<EntrySlot> slots = fighter.slots;
  const auto worn = std::find_if(slots.begin(), slots.end(), [&](const EntrySlot& s) {
    return s.slotType == SlotType::gear && s.slotIndex == gearIndexOf(slot);
  });
  if (worn == slots.end()) co_return;
  const std::int64_t cell = findFreeInventoryIndex(slots, targetIndex);
  // A full inventory leaves the item worn, and nothing is sent.
  if (cell < 0) co_return;
  *worn = worn->copyWith(cell, SlotType::inventory);
  GRIVVET_AWAIT(, optimisticUpdate(fighter.copyWith({.slots = std::move(slots)})));
}

QCoro::Task<void> GameController::reorderInventory(Fighter fighter, std::int64_t from,
                                                   std::int64_t to) {
  if (!isActive(fighter)) co_return;
  Json details = Json::object();
  details["from"] = from;
  details["to"] = to;
  ErrorReporter::recordAction(QStringLiteral("reorder"), details);

  std::vector<EntrySlot> slots = fighter.slots;
  // Both entries are found before either one moves, because after the first move two of them would
  // share an index.
  std::optional<std::size_t> a, b;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].slotType != SlotType::inventory) continue;
    if (!a && slots[i].slotIndex == from) a = i;
    if (!b && slots[i].slotIndex == to) b = i;
  }
  // Two filled cells swap; if one is empty, the entry from the other moves into it. Equal indexes
  // find the same entry twice, and the b != a test keeps it from being copied again.
  if (a) slots[*a] = slots[*a].copyWith(to);
  if (b && b != a) slots[*b] = slots[*b].copyWith(from);
  GRIVVET_AWAIT(, optimisticUpdate(fighter.copyWith({.slots = std::move(slots)})));
}

QCoro::Task<void> GameController::sortInventory(Fighter fighter) {
  if (!isActive(fighter)) co_return;
  // Flipped before sorting, so repeated calls alternate between ascending and descending. The
  // direction belongs to the controller and is not stored with the fighter.
  inventorySortAscending_ = !inventorySortAscending_;
  GRIVVET_AWAIT(, optimisticUpdate(fighter.copyWith(
                      {.slots = sortInventorySlots(fighter.slots, inventorySortAscending_)})));
}

// Listeners are told even when the value is the same as before.
void BattleSettingsNotifier::setShowBattleLog(bool show) {
  state_ = state_.copyWith(show);
  notifyListeners();
}

}  // namespace grivvet::app
