#pragma once
// GameController: the one owner of GameState. Loads and changes the roster, applies battles and
// rewards, and edits the active fighter's loadout optimistically: each edit shows at once and is
// sent to the server on a serial chain; only the answer to the latest edit may replace the local
// fighter. A refused, failed or empty answer drops the sends queued behind it and re-reads the
// fighter from the server, so the local fighter always converges to what the server holds.
// Combines, splits and paid renames are decided by the server; while one is queued or in flight,
// further loadout edits are refused locally (as during a resync).
//
// Always owned by a shared_ptr (the provider's); a running operation that resumes after the
// controller is gone or disposed stops without touching anything.

#include "core/state/game_state.h"
#include "core/utils/serial_chain.h"
#include "grivvet/ui/listenable.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace grivvet {
class PreferenceStore;
}

namespace grivvet::app {

class ApiService;
struct FighterUpdate;

// How a finished battle is applied: a caller that already gave its experience and gold says so;
// a won battle names the chosen reward and its index among the outcome's rewards.
struct AppliedBattle {
  bool outcomeAlreadyApplied = false;
  std::optional<std::int64_t> rewardIndex{};
  std::optional<RewardOption> selectedReward{};
};

class GameController : public ui::ChangeNotifier,
                       public std::enable_shared_from_this<GameController> {
 public:
  static constexpr const char* kLastSelectedFighterKey = "last_selected_fighter_id";
  static constexpr const char* kDeletedFighterIdsKey = "deleted_fighter_ids";

  // `api` is asked for the server access service at the moment of each server operation.
  using ApiAccess = std::function<std::shared_ptr<ApiService>()>;
  GameController(ApiAccess api, std::shared_ptr<PreferenceStore> preferences);
  ~GameController() override;

  const GameState& state() const { return state_; }

  // Its container is going, and the services it reads with it: an operation that holds the
  // controller past that (an unawaited claim) stops at its next resumption.
  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

  // --- roster, battles and rewards
  QCoro::Task<void> loadMyFighter();
  // Longest battle history, then strictly higher level, then the earlier one. Non-empty list.
  static const Fighter& mostPlayedFighter(const std::vector<Fighter>& fighters);
  void switchFighter(const Fighter& fighter);
  void addFighter(const Fighter& fighter);
  QCoro::Task<void> deleteFighter(Fighter fighter);
  QCoro::Task<void> refreshActiveFighter();
  QCoro::Task<void> fetchOfflineBattleCounts();
  void setOfflineBattleCount(const std::string& fighterId);
  void setPendingOutcome(std::optional<BattleOutcome> outcome);
  void setOpponent(std::optional<Fighter> opponent);
  void setPendingRewardData(std::optional<RewardAnimationData> data);
  // Hands the stored record to the dashboard that plays it and forgets it, so it plays once;
  // listeners are not told (nothing shows the stored record).
  std::optional<RewardAnimationData> takePendingRewardData();
  void completeFTUE();
  void clearErrorMessage();

  // Gives experience and gold (unless already given), applies the chosen reward locally and
  // starts its claim on the server without waiting.
  void applyBattleResults(const BattleOutcome& outcome, AppliedBattle options = {});
  // Level-ups whenever experience reaches 100 times the level; no cap.
  void giveRewards(const std::string& fighterId, std::int64_t xp, std::int64_t gold);
  // Claims the reward of the fighter that fought (the active one when not given or not in the
  // roster), whichever fighter is active by the time the claim starts.
  QCoro::Task<void> applyReward(std::int64_t rewardIndex,
                                std::optional<std::string> fighterId = std::nullopt);
  // None when the rename went through; the server's rejection otherwise. Server errors of the
  // name call reach the caller.
  QCoro::Task<std::optional<NameUpdateRejection>> updateFighterName(std::string fighterId,
                                                                    std::string newName,
                                                                    std::int64_t cost);

  // --- loadout edits of the active fighter (anything else is ignored)
  QCoro::Task<void> moveActionToLoop(Fighter fighter, ActionPtr action,
                                     std::optional<std::int64_t> fromLoop,
                                     std::optional<std::int64_t> fromInv,
                                     std::optional<std::int64_t> toLoop);
  // The dragged copy moves: the loop slot at fromLoop (the inventory slot at fromInv) when it
  // holds the ability (item), else the first slot with that id, since two copies may differ in
  // level.
  QCoro::Task<void> removeActionFromLoop(Fighter fighter, ActionPtr action,
                                         std::optional<std::int64_t> toInv,
                                         std::optional<std::int64_t> fromLoop = std::nullopt);
  QCoro::Task<void> equipItem(Fighter fighter, ItemPtr item, std::optional<std::int64_t> fromInv);
  QCoro::Task<void> unequipItem(Fighter fighter, ItemSlot slot,
                                std::optional<std::int64_t> targetIndex);
  QCoro::Task<void> reorderInventory(Fighter fighter, std::int64_t from, std::int64_t to);
  QCoro::Task<void> sortInventory(Fighter fighter);
  // None on success, else the text shown to the player.
  QCoro::Task<std::optional<std::string>> combineAbilities(Fighter fighter,
                                                           std::int64_t baseSlotIndex,
                                                           SlotType baseSlotType,
                                                           std::int64_t targetSlotIndex);
  QCoro::Task<std::optional<std::string>> uncombineAbility(Fighter fighter, std::int64_t slotIndex,
                                                           SlotType slotType);

  // The preferred inventory cell when free and in range, else the lowest free one, else -1.
  static std::int64_t findFreeInventoryIndex(const std::vector<EntrySlot>& slots,
                                             std::optional<std::int64_t> preferred = std::nullopt);

 private:
  void setState(GameState next);
  void applySelectedRewardLocally(const std::string& fighterId, const RewardOption& reward);
  // Replaces the fighter in the roster and makes it the active fighter.
  void updateFighterState(const Fighter& fighter);
  // Replaces the fighter in the roster; it becomes active only if it already was.
  void installServerFighter(const Fighter& fighter);
  bool isActive(const Fighter& fighter) const;
  QCoro::Task<void> optimisticUpdate(Fighter edited);
  // One send, inside its chain turn.
  QCoro::Task<void> sendUpdate(Fighter edited, std::optional<Fighter> before, std::int64_t version);
  // After a refused, failed or empty answer: drops the queued sends and installs the server's
  // fighter (the fighter before the edit if the server cannot be read).
  QCoro::Task<void> recover(std::string fighterId, std::optional<Fighter> before);
  QCoro::Task<std::optional<std::string>> serverEdit(
      std::string fighterId, bool combine,
      std::function<QCoro::Task<FighterUpdate>(ApiService&)> call);

  ApiAccess api_;
  std::shared_ptr<PreferenceStore> preferences_;
  GameState state_;
  bool inventorySortAscending_ = false;
  SerialChain updateChain_;
  std::int64_t updateVersion_ = 0;
  std::int64_t dropEpoch_ = 0;  // raised when the queued sends turn stale
  int serverEditsPending_ = 0;  // combines, splits and renames queued or in flight
  bool rereading_ = false;      // a recovery is reading the fighter back
  bool disposed_ = false;
};

class BattleSettingsNotifier : public ui::ChangeNotifier {
 public:
  const BattleSettingsState& state() const { return state_; }
  void setShowBattleLog(bool show);

 private:
  BattleSettingsState state_;
};

}  // namespace grivvet::app
