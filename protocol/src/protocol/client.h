/*
 * Declares the Client that callers hold and the endpoint groups reached through its members. An
 * endpoint stores just a name and a reference back to its Client, and fetches the shared core
 * through that reference when a method is called. The typed methods and the generic call() end in
 * the same request path, so they share authorization and error handling.
 */
#pragma once
// Client: the RPC client of the game server. One endpoint reference per endpoint group; every
// method is one HTTP POST to "<host><endpoint>" whose JSON body lists the arguments in order and
// "method" last, and whose answer is decoded into the method's result. Errors reach the caller
// unchanged (see errors.h); the client never retries.
//
// Calls keep what they need alive themselves: dropping the Client while calls are in flight is
// safe, the calls still complete.

#include "protocol/json_fwd.h"
#include "protocol/species.h"
#include "protocol/transport.h"
#include "protocol/wire_values.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::protocol {

// Forward declarations keep the record headers out of this one. Code that calls a method has to
// include the header of the record it passes or receives, since the type must be complete there.
class KeyManager;
struct Account;
struct AnalyticsEvent;
struct AuthenticationResponse;
struct BattleResponse;
struct BugReportResult;
struct ChallengeInfo;
struct ChallengeResolution;
struct Fighter;
struct FighterUpdateResponse;
struct FriendEntry;
struct LeaderboardEntry;
struct MatchHistoryEntry;
struct MatchRecord;
struct OfflineBattleSummary;
struct RankChange;
struct ReferralStats;
struct SignInUserInfo;

namespace detail {
// Defined in client.cpp, so its layout can change without touching the users of this header.
struct ClientCore;
}

// Declared early because EndpointRef holds a reference to it, while Client in turn contains the
// endpoints by value.
class Client;

// Common base of the endpoint groups. It owns no connection or key of its own, so an endpoint is
// usable only through a living Client.
class EndpointRef {
 public:
  // The name becomes the last part of the request address, so it must match the server's name for
  // the endpoint exactly.
  EndpointRef(Client& client, QString name);
  const QString& name() const { return name_; }

 protected:
  // Hands each call its own share of the core, which lets the call finish after the Client is
  // destroyed.
  std::shared_ptr<detail::ClientCore> core() const;
  // Bound for life to one Client. A copied endpoint still refers to that same Client and must not
  // be used after it is gone.
  Client& client_;
  QString name_;
};

// Inherits the base constructor, as the other groups do, and adds methods but no state.
class EndpointAccount : public EndpointRef {
 public:
  using EndpointRef::EndpointRef;
  QCoro::Task<std::string> getServerVersion();
  QCoro::Task<std::optional<Account>> login(std::string deviceIdentifier,
                                            std::optional<std::string> userAgent,
                                            std::optional<std::string> fingerprint);
  QCoro::Task<std::optional<Account>> getAccountByUserInfoId(std::int64_t userInfoId);
  // Unlike login(), this requires a fingerprint; only the user agent may be missing.
  QCoro::Task<AuthenticationResponse> authenticate(std::string deviceIdentifier,
                                                   std::optional<std::string> userAgent,
                                                   std::string fingerprint);
  QCoro::Task<bool> markCombineTutorialSeen(Uuid accountId);
  QCoro::Task<std::optional<Account>> linkToGoogle(std::string deviceId,
                                                   std::int64_t googleUserInfoId);
  QCoro::Task<bool> resetAccount(std::string deviceIdentifier);
};

class EndpointAnalytics : public EndpointRef {
 public:
  using EndpointRef::EndpointRef;
  // Yields no value, yet awaiting it still matters: an error status or a failed post is raised
  // through the task.
  QCoro::Task<void> logEvent(AnalyticsEvent event);
};

class EndpointBattle : public EndpointRef {
 public:
  using EndpointRef::EndpointRef;
  // An empty result is a valid answer and differs from a failed call, which throws; test the
  // optional before using it.
  QCoro::Task<std::optional<BattleResponse>> startBattle(std::string fighterId,
                                                         std::optional<std::string> opponentId,
                                                         std::optional<std::string> idempotencyKey);
  QCoro::Task<std::optional<BattleResponse>> startChallengeBattle(
      std::string fighterId, std::string challengeCode, std::optional<std::string> idempotencyKey);
  QCoro::Task<bool> claim(std::string fighterId, std::int64_t rewardIndex);
  QCoro::Task<std::optional<OfflineBattleSummary>> getOfflineBattles(std::string fighterId);
  // Returns the same summary type as getOfflineBattles() and covers the whole fighter, whereas
  // claimSingleOfflineBattle() addresses one result by its id.
  QCoro::Task<std::optional<OfflineBattleSummary>> claimOfflineBattles(std::string fighterId);
  QCoro::Task<bool> claimSingleOfflineBattle(std::int64_t offlineResultId,
                                             std::int64_t rewardIndex);
};

class EndpointChallenge : public EndpointRef {
 public:
  using EndpointRef::EndpointRef;
  QCoro::Task<ChallengeResolution> resolveChallenge(std::string code, Uuid newUserAccountId);
  // Identifies the fighter by a string but the account by a Uuid, so the compiler catches the two
  // being swapped.
  QCoro::Task<std::optional<ChallengeInfo>> createChallenge(std::string fighterUuid,
                                                            Uuid accountId);
  QCoro::Task<std::optional<ChallengeInfo>> getChallenge(std::string fighterUuid);
  QCoro::Task<ReferralStats> getReferralStats(Uuid accountId);
  QCoro::Task<bool> claimReward(std::int64_t rewardId, Uuid accountId);
};

class EndpointFighter : public EndpointRef {
 public:
  using EndpointRef::EndpointRef;
  QCoro::Task<std::vector<Fighter>> getFightersByAccountId(Uuid accountId);
  QCoro::Task<std::optional<Fighter>> getFighter(std::string uuid);
  QCoro::Task<std::optional<Fighter>> login(std::string fighterId);
  QCoro::Task<bool> deleteFighter(std::string fighterId);
  // Account and country are optional, but both keys are sent even when they have no value.
  QCoro::Task<std::optional<Fighter>> recruit(std::string name, Species species,
                                              std::optional<Uuid> accountId,
                                              std::optional<std::string> countryCode);
  QCoro::Task<FighterUpdateResponse> characterUpdate(std::string fighterId,
                                                     std::string fighterJson);
  // The base slot comes first and the target slot second, each as type and then index.
  QCoro::Task<FighterUpdateResponse> combineAbilities(std::string fighterId,
                                                      std::int64_t baseSlotType,
                                                      std::int64_t baseSlotIndex,
                                                      std::int64_t targetSlotType,
                                                      std::int64_t targetSlotIndex);
  QCoro::Task<FighterUpdateResponse> uncombineAbility(std::string fighterId, std::int64_t slotType,
                                                      std::int64_t slotIndex);
};

class EndpointLeaderboard : public EndpointRef {
 public:
  using EndpointRef::EndpointRef;
  // An empty list is returned as such, not as an error. The viewer's fighter may be omitted.
  QCoro::Task<std::vector<LeaderboardEntry>> getLeaderboard(
      std::string league, std::optional<std::string> viewerFighterId);
  QCoro::Task<std::optional<RankChange>> getMyRankChange(std::string fighterId);
};

class EndpointShop : public EndpointRef {
 public:
  using EndpointRef::EndpointRef;
  QCoro::Task<std::optional<BattleResponse>> purchaseChest(std::string fighterUuid,
                                                           std::int64_t tier);
};

class EndpointSocial : public EndpointRef {
 public:
  using EndpointRef::EndpointRef;
  QCoro::Task<std::vector<FriendEntry>> getFriends(std::string fighterUuid);
  QCoro::Task<bool> addFriend(std::string myUuid, std::string targetUuid);
  QCoro::Task<std::vector<MatchHistoryEntry>> getMatchHistory(std::string fighterUuid);
  QCoro::Task<std::optional<MatchRecord>> getDetailedMatchRecord(std::int64_t battleRecordId,
                                                                 std::string fighterUuid);
  QCoro::Task<bool> markHistoryViewed(std::string fighterUuid);
  // Returns a count only; markHistoryViewed() is a separate call that this one does not make.
  QCoro::Task<std::int64_t> getUnseenBattleCount(std::string fighterUuid);
  QCoro::Task<bool> isNameAvailable(std::string name);
  QCoro::Task<std::string> updateFighterNameWithReason(std::string fighterUuid,
                                                       std::string newName);
};

class EndpointSupport : public EndpointRef {
 public:
  using EndpointRef::EndpointRef;
  // The context is passed as text already in JSON form, and the screenshot may be left out.
  QCoro::Task<BugReportResult> reportBug(std::string title, std::string description,
                                         std::string contextJson,
                                         std::optional<ByteData> screenshot);
};

// The sign-in module's "status" endpoint ("<module>.status").
class EndpointSignInStatus : public EndpointRef {
 public:
  using EndpointRef::EndpointRef;
  QCoro::Task<std::optional<SignInUserInfo>> getUserInfo();
};

// Groups the endpoints of the sign-in module, so a call reads
// client.modules.auth.status.getUserInfo().
struct SignInModuleCaller {
  explicit SignInModuleCaller(Client& client);
  EndpointSignInStatus status;
};

// Passes the Client reference down to the module callers. It runs during Client's construction, so
// nothing in it may start a call.
struct Modules {
  explicit Modules(Client& client) : auth(client) {}
  SignInModuleCaller auth;
};

// Holds the endpoints by value and shares the core with the calls it has started.
class Client {
 public:
  // host: the server's base address; a final "/" is added when missing. Without a transport the
  // client makes its own QtTransport with the given connection limit and a 20 s answer limit.
  explicit Client(QString host, std::shared_ptr<KeyManager> keyManager = {},
                  std::chrono::milliseconds connectionTimeout = std::chrono::seconds(20),
                  std::unique_ptr<Transport> transport = {});
  ~Client();
  // The endpoint members refer back to this object, so a copy would hold endpoints that still
  // point at the original. Deleting the copy operations also suppresses the implicit moves, so the
  // object stays where it was built.
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const QString& host() const;
  // Null when the Client was made without a key manager.
  const std::shared_ptr<KeyManager>& keyManager() const;

  // The generic call: POST {arguments..., "method": method} to "<host><endpoint>"; completes with
  // the body text of a 200 answer (decode it with Protocol::decode) and raises the call's error
  // otherwise. `arguments` is a JSON object of already encoded values, in order.
  QCoro::Task<std::string> call(QString endpoint, QString method, Json arguments);

  EndpointAccount account;
  EndpointAnalytics analytics;
  EndpointBattle battle;
  EndpointChallenge challenge;
  EndpointFighter fighter;
  EndpointLeaderboard leaderboard;
  EndpointShop shop;
  EndpointSocial social;
  EndpointSupport support;
  Modules modules;

 private:
  // Lets EndpointRef::core() read core_ while it stays hidden from other code.
  friend class EndpointRef;
  // Declared after the endpoints and therefore initialized after them; their constructors must not
  // touch it.
  std::shared_ptr<detail::ClientCore> core_;
};

}  // namespace grivvet::protocol
