#pragma once
// The stand-in's store and what its route groups share: the limits of what a call may leave
// behind, the rows, the State that every route reads and changes, and the argument decoding.
// Internal to the stand-in.

#include "standin_errors.h"
#include "standin_game.h"

#include "models/reward_option.h"
#include "simulation/fighter.h"

#include "protocol/records.h"
#include "protocol/serializer.h"
#include "protocol/sign_in_user_info.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace grivvet::standin {

namespace wire = grivvet::protocol;
using SharedFighter = grivvet::Fighter;
using wire::DateTime;
using wire::Protocol;

constexpr const char* kSimVersion = "1.91";
constexpr const char* kServerVersion = "standin-1.0";
// The identity namespace of Google users; device identifiers never enter it.
inline const std::string kGooglePrefix = "google:";
// A rename costs this much gold, unless the fighter still bears its species' default name.
constexpr std::int64_t kRenameCost = 50;
// Replays of the newest battle answers by idempotency key; older keys are forgotten.
constexpr std::size_t kIdempotentAnswers = 256;
// What one call may leave behind, so that calls without a key cannot grow the store without end:
// text fields are refused above their bound, kept records are the newest few.
constexpr std::size_t kMaxDeviceIdBytes = 256;
constexpr std::size_t kMaxFingerprintBytes = 4096;
constexpr std::size_t kMaxIdempotencyKeyBytes = 128;
constexpr std::size_t kMaxEmailBytes = 254;
constexpr std::size_t kKeysPerUser = 16;
constexpr std::size_t kKeptReports = 100;
constexpr std::size_t kKeptEvents = 1000;
constexpr std::size_t kKeptTextBytes = 4096;
// The control route's bounds for a fighter's progress: within them experience sums never overflow.
constexpr std::int64_t kMaxLevel = 10'000;
constexpr std::int64_t kMaxGoldOrXp = 1'000'000'000'000;
// How far another player's fighter may stand from the player's in level to be picked as its
// opponent.
constexpr std::int64_t kFairLevelGap = 1;

DateTime now();
// The boards the client shows, by the client's level rule.
std::string leagueFor(std::int64_t level);
// `words` 32-bit words of the system's secure random source as hex, never the seeded generator:
// what stands for a secret (a session key, a challenge code) must differ after every restart.
std::string secureHex(std::size_t words);
// A text argument refused above its bound.
std::string bounded(std::string text, std::size_t maxBytes, const char* what);
std::optional<std::string> bounded(std::optional<std::string> text, std::size_t maxBytes,
                                   const char* what);
// The client's naming rule: trimmed, 3 to 12 UTF-16 units, valid UTF-8 and no control, format
// (bidirectional overrides, zero-width marks) or separator characters. The trimmed name, or none.
std::optional<std::string> acceptedName(const std::string& raw);
// What a rename costs the fighter now.
std::int64_t renameCost(const SharedFighter& f);

struct User {
  std::int64_t id = 0;
  std::string userIdentifier;
  std::optional<std::string> email;
  DateTime created;
};

struct AccountRow {
  wire::Uuid id;
  std::optional<std::int64_t> userInfoId;
  std::optional<std::string> email;
  std::optional<std::string> deviceIdentifier;
  std::set<std::int64_t> owners;  // user ids that may act for the account
  std::optional<DateTime> combineTutorialSeenAt;
  std::optional<DateTime> lastLoginAt;
  std::optional<std::string> fingerprint;
};

struct FighterRow {
  std::int64_t rowId = 0;
  std::string accountId;
  SharedFighter fighter{SharedFighter::Init{}};
  std::int64_t wins = 0;
  std::int64_t losses = 0;
  bool deleted = false;
  std::vector<RewardOption> pendingRewards;  // of the last won battle or bought chest
  std::optional<DateTime> lastHistoryViewedAt;
};

struct BattleRow {
  std::int64_t id = 0;
  DateTime timestamp;
  std::string attackerId;
  std::string defenderId;
  std::string playerSnapshot;
  std::string opponentSnapshot;
  std::int64_t seed = 0;
  std::string winnerId;
  std::int64_t xpReward = 0;
  std::int64_t goldReward = 0;
  std::int64_t scoreDelta = 0;
  std::string league;
  std::string simVersion;
};

struct OfflineRow {
  std::int64_t id = 0;
  std::string fighterId;  // the defender
  std::string opponentName;
  std::string opponentSpecies;
  std::int64_t opponentLevel = 1;
  bool isVictory = false;
  std::int64_t goldReward = 0;
  std::int64_t xpReward = 0;
  bool claimed = false;
  DateTime createdAt;
  std::int64_t battleRecordId = 0;
  std::vector<std::string> rewardOptions;
};

struct ChallengeRow {
  std::int64_t id = 0;
  std::string code;
  std::string fighterId;
  std::string accountId;
  std::int64_t timesAccepted = 0;
  DateTime createdAt;
};

struct ReferralRow {
  std::string referrerAccountId;
  std::string recruitAccountId;
  struct Reward {
    std::int64_t id = 0;
    bool claimed = false;
  };
  std::map<std::string, Reward> rewards;  // by milestone id, once the milestone is reached
};

struct Caller {
  const User* user = nullptr;
};

struct Game::State {
  std::mt19937_64 rng;
  std::string statePath;
  StateWriter writer;
  std::int64_t nextUserId = 1, nextKeyId = 1, nextFighterRow = 1, nextBattleId = 1,
               nextOfflineId = 1, nextChallengeId = 1, nextRewardId = 1;
  std::map<std::int64_t, User> users;
  std::map<std::int64_t, std::pair<std::string, std::int64_t>> keys;  // key id -> (key, user id)
  std::map<std::string, AccountRow> accounts;                         // by account id text
  std::map<std::string, FighterRow> fighters;                         // by fighter uuid
  std::vector<BattleRow> battles;
  std::vector<OfflineRow> offline;
  std::map<std::string, std::string> idempotency;  // fighter id + key -> answer body
  std::deque<std::string> idempotencyOrder;        // its keys, oldest first
  std::vector<ChallengeRow> challenges;
  std::vector<ReferralRow> referrals;
  std::set<std::pair<std::string, std::string>> friendships;
  // Fighter id -> board and rank when its last battle started (or a control route asked).
  std::map<std::string, std::pair<std::string, std::int64_t>> rankSnapshots;
  std::deque<std::string> events;  // the newest kKeptEvents, each cut to kKeptTextBytes
  std::deque<Json> bugReports;     // the newest kKeptReports

  using Handler = std::function<Json(State&, Caller&, const Json&)>;
  std::map<std::string, Handler> handlers;

  // --- identities

  const User* userOfAuthorization(const std::optional<std::string>& header) const;
  std::pair<std::int64_t, std::string> issueKey(std::int64_t userId);
  User& userFor(const std::string& identifier, std::optional<std::string> email);
  wire::SignInUserInfo userInfo(const User& u) const;
  AccountRow* accountOfDevice(const std::string& device);
  AccountRow& ownedAccount(const Caller& c, const std::string& accountId);
  FighterRow& fighterRow(const std::string& uuid);
  bool owns(const Caller& c, const FighterRow& f) const;
  FighterRow& ownedFighter(const Caller& c, const std::string& uuid);

  // --- records

  wire::Fighter record(const FighterRow& row, bool withHistory) const;
  wire::Account accountRecord(const AccountRow& a) const;

  // --- recruits

  struct RecruitProgress {
    std::string name = "Recruit", species = "bear";
    std::int64_t level = 1, battles = 0;
    bool named = false, registered = false, won = false;
    std::set<std::string> completed;
  };

  // What a recruit's account and fighters have reached, milestone by milestone.
  RecruitProgress recruitProgress(const std::string& recruitAccountId) const;

  // --- boards

  // The fighters of a board in rank order: Training by level then experience, the others by score.
  std::vector<const FighterRow*> board(const std::string& league) const;

  // The fighter's board and 1-based rank on it (0 when it is not on the board).
  std::pair<std::string, std::int64_t> rankOf(const FighterRow& row) const;
  void takeRankSnapshot(const FighterRow& row) { rankSnapshots[row.fighter.id] = rankOf(row); }

  // The rank of the fighter's last snapshot, when it was taken on this board.
  std::optional<std::int64_t> previousRank(const std::string& fighterId,
                                           const std::string& league) const;

  // --- rules

  static void giveRewards(SharedFighter& f, std::int64_t xp, std::int64_t gold);
  std::vector<RewardOption> rewardOptions(std::int64_t enemyLevel);
  SharedFighter generatedOpponent(const SharedFighter& me);

  // The defender's side of a stored battle: an offline result waiting for its claim.
  void fileDefenderResult(FighterRow& defenderRow, const SharedFighter& attacker,
                          const BattleRow& battle);

  // A stored battle between two fighters of the store, filed for the defender.
  BattleRow storeBattle(FighterRow& attacker, FighterRow& defender, std::int64_t seed,
                        const std::string& simVersion);

  // --- rivals: generated fighters on every board; one attacks after each of a player's battles

  std::string rivalAccountId;
  void addRivals();
  void rivalAttacks(FighterRow& target);
  Json battleAnswer(Caller& c, const std::string& fighterId, std::optional<std::string> opponentId,
                    const std::optional<std::string>& idempotencyKey);

  // --- routes, one group each
  void addAccountRoutes();
  void addFighterRoutes();
  void addBattleRoutes();
  void addChallengeRoutes();
  void addSocialRoutes();

  // The text last written to (or read from) the state file; a call that leaves the state as it
  // was writes nothing.
  std::string savedText;
  Json snapshot() const;
  // False when the state file could not be written.
  bool save();
  void load();
  void registerHandlers();
};

template <class T>
T arg(const Json& args, const char* name) {
  static const Json kNull;
  const auto it = args.find(name);
  try {
    return Protocol::deserialize<T>(it == args.end() ? kNull : *it);
  } catch (const wire::ProtocolError& e) {
    throw badRequest(std::string("Invalid argument \"") + name + "\": " + e.what());
  }
}

template <class T>
Json enc(const T& v) {
  return Protocol::encodeValue(v);
}

}  // namespace grivvet::standin
