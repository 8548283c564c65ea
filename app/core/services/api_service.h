#pragma once
// ApiService: the client's single door to the game server. It owns the RPC client, chooses the
// server address, restores or creates the session (zero-touch device sign-in), loads the
// player's account, and wraps every game operation with its time limit and error rule: the
// "neutral" operations log and return a neutral value, the others let errors reach the caller.
//
// Always owned by a shared_ptr: a running operation keeps the service alive until it ends.
// Credentials (the session key, the signed-in user, "device_id") live in the SecretStore only.

#include "core/config/app_config.h"
#include "models/battle_outcome.h"
#include "models/reward_animation_data.h"
#include "protocol/account.h"
#include "protocol/bug_report_result.h"
#include "protocol/challenge_resolution.h"
#include "protocol/challenge_response.h"
#include "protocol/friend_entry.h"
#include "protocol/match_record.h"
#include "protocol/offline_battle_summary.h"
#include "protocol/rank_change.h"
#include "protocol/referral_stats.h"
#include "simulation/fighter.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace grivvet {
class HttpClient;
class SecretStore;
class WallTimers;
namespace protocol {
class Client;
class SessionManager;
class Transport;
}  // namespace protocol
}  // namespace grivvet

namespace grivvet::app {

class SerialChain;

struct ApiDependencies {
  AppConfig config = AppConfig::defaults();
  std::shared_ptr<SecretStore> secrets;  // required
  std::shared_ptr<HttpClient> http;      // geolocation; none: a network client on `timers`
  WallTimers* timers = nullptr;          // none: WallTimers::system()
  // Makes the transport of every new RPC client; none: the client's own network transport.
  std::function<std::unique_ptr<protocol::Transport>()> transportFactory;
};

// A battle start: the outcome and the opponent.
struct BattleStart {
  std::shared_ptr<const BattleOutcome> outcome;
  std::shared_ptr<const Fighter> enemy;
};

// A fighter edit's answer: the server's fighter and/or its refusal text.
struct FighterUpdate {
  std::shared_ptr<const Fighter> fighter;
  std::optional<std::string> error;
};

class ApiService : public std::enable_shared_from_this<ApiService> {
 public:
  static constexpr const char* kDeviceIdKey = "device_id";
  static constexpr const char* kRunMode = "production";

  static std::shared_ptr<ApiService> create(ApiDependencies deps);
  ~ApiService();
  ApiService(const ApiService&) = delete;
  ApiService& operator=(const ApiService&) = delete;

  // --- fields other parts read
  // The current RPC client; earlier clients stay valid for whoever kept them.
  std::shared_ptr<protocol::Client> client() const { return client_; }
  const std::optional<protocol::Account>& currentAccount() const;
  std::optional<protocol::Account>& currentAccount();
  const QString& baseUrl() const { return baseUrl_; }
  const std::optional<QString>& serverVersion() const { return serverVersion_; }
  std::chrono::milliseconds requestTimeout() const { return requestTimeout_; }
  std::shared_ptr<protocol::SessionManager> sessionManager() const { return sessionManager_; }
  const AppConfig& config() const { return deps_.config; }
  SecretStore& secrets() const { return *deps_.secrets; }
  HttpClient& http() const { return *http_; }
  WallTimers& timers() const { return *timers_; }

  // --- endpoint, session and device sign-in
  void ensureApiEndpoint();
  // Runs one after another: a run asked for while one is in flight starts when it ends.
  QCoro::Task<void> initAccount();
  QCoro::Task<std::optional<Fighter>> login(std::string fighterId);
  QCoro::Task<std::optional<protocol::Account>> linkToGoogle(std::int64_t googleUserInfoId);
  QCoro::Task<bool> resetAccount();
  // The platform word, "|native", hashed; "unknown" on failure.
  static QString generateFingerprint();
  QCoro::Task<void> syncCountryCode();
  QCoro::Task<std::optional<QString>> readDeviceId();

  // --- game operations
  QCoro::Task<std::vector<Fighter>> fetchMyFightersFromServer();
  QCoro::Task<std::optional<BattleStart>> startBattle(
      const Fighter& fighter, std::optional<std::string> opponentId = std::nullopt,
      std::optional<std::string> idempotencyKey = std::nullopt);
  QCoro::Task<std::optional<BattleStart>> startChallengeBattle(
      const Fighter& fighter, std::string challengeCode,
      std::optional<std::string> idempotencyKey = std::nullopt);
  QCoro::Task<std::optional<Fighter>> claimReward(const Fighter& fighter, std::int64_t rewardIndex);
  QCoro::Task<std::optional<protocol::OfflineBattleSummary>> getOfflineBattles(
      std::string fighterId);
  QCoro::Task<std::optional<protocol::OfflineBattleSummary>> claimOfflineBattles(
      std::string fighterId);
  QCoro::Task<bool> claimSingleOfflineBattle(std::int64_t offlineResultId,
                                             std::int64_t rewardIndex);
  QCoro::Task<bool> markCombineTutorialSeen();
  QCoro::Task<protocol::ChallengeResolution> resolveChallenge(std::string code);
  QCoro::Task<std::optional<protocol::RankChange>> getMyRankChange(std::string fighterId);
  QCoro::Task<std::optional<protocol::ReferralStats>> getReferralStats();
  QCoro::Task<std::optional<protocol::ChallengeInfo>> getChallenge(std::string fighterUuid);
  QCoro::Task<std::optional<protocol::MatchRecord>> getDetailedMatchRecord(
      std::int64_t battleRecordId, std::string fighterUuid);
  QCoro::Task<std::vector<protocol::FriendEntry>> getFriends(std::string fighterUuid);
  QCoro::Task<bool> addFriend(std::string myUuid, std::string targetUuid);
  QCoro::Task<protocol::BugReportResult> reportBug(
      std::string title, std::string description, std::string contextJson,
      std::optional<std::vector<std::uint8_t>> screenshot);
  QCoro::Task<std::optional<Fighter>> recruitCharacter(std::string name, Species species);
  QCoro::Task<FighterUpdate> characterUpdate(const Fighter& fighter);
  QCoro::Task<FighterUpdate> combineAbilities(std::string fighterId, std::int64_t baseSlotIndex,
                                              SlotType baseSlotType, std::int64_t targetSlotIndex);
  QCoro::Task<FighterUpdate> uncombineAbility(std::string fighterId, std::int64_t slotIndex,
                                              SlotType slotType);
  QCoro::Task<bool> deleteFighter(std::string fighterId);
  QCoro::Task<bool> isNameAvailable(std::string name);
  QCoro::Task<std::optional<NameUpdateRejection>> updateFighterName(std::string fighterUuid,
                                                                    std::string newName);
  QCoro::Task<std::optional<BattleOutcome>> purchaseChest(std::string fighterUuid,
                                                          std::int64_t tier);
  QCoro::Task<bool> claimReferralReward(std::int64_t rewardId);
  QCoro::Task<std::optional<protocol::ChallengeInfo>> createChallenge(std::string fighterUuid);

 private:
  explicit ApiService(ApiDependencies deps);
  std::shared_ptr<protocol::Client> makeClient(const QString& host,
                                               std::chrono::milliseconds connectLimit);
  QCoro::Task<void> runInitAccount();
  QCoro::Task<std::optional<BattleStart>> battleStart(bool challenge, std::string fighterId,
                                                      std::string fighterName,
                                                      std::optional<std::string> opponentOrCode,
                                                      std::optional<std::string> idempotencyKey);

  ApiDependencies deps_;
  WallTimers* timers_ = nullptr;
  std::shared_ptr<HttpClient> http_;
  std::shared_ptr<protocol::Client> client_;
  std::unique_ptr<std::optional<protocol::Account>> account_;
  QString baseUrl_;
  std::optional<QString> serverVersion_;
  std::chrono::milliseconds requestTimeout_{15'000};
  std::shared_ptr<protocol::SessionManager> sessionManager_;
  std::unique_ptr<SerialChain> initChain_;
};

// "h:mm:ss.uuuuuu", as the battle time-out lines print a duration.
QString formatDuration(std::chrono::microseconds d);

}  // namespace grivvet::app
