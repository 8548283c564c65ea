#include "standin_game.h"

#include "request_decoder.h"
#include "standin_errors.h"

#include "models/battle_outcome.h"
#include "models/item.h"
#include "models/reward_option.h"
#include "simulation/battle_simulator.h"
#include "simulation/combine_rules.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fighter.h"
#include "simulation/fighter_archetype.h"

#include "protocol/authentication_response.h"
#include "protocol/records.h"
#include "protocol/serializer.h"
#include "protocol/sign_in_user_info.h"
#include "utils/json_text.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace grivvet::standin {

namespace wire = grivvet::protocol;
using SharedFighter = grivvet::Fighter;
using wire::DateTime;
using wire::Protocol;

namespace {

constexpr const char* kSimVersion = "1.91";
constexpr const char* kServerVersion = "standin-1.0";
// The identity namespace of Google users; device identifiers never enter it.
const std::string kGooglePrefix = "google:";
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

DateTime now() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// The boards the client shows, by the client's level rule.
// How far another player's fighter may stand from the player's in level to be picked as its
// opponent.
constexpr std::int64_t kFairLevelGap = 1;

std::string leagueFor(std::int64_t level) {
  return level < 50 ? "Training" : level < 99 ? "Gladiator" : "Champion";
}

// The one place a battle is fought; everything else only stores and reports it.
BattleResult fightBattle(const SharedFighter& attacker, const SharedFighter& defender,
                         std::int64_t seed) {
  return BattleSimulator(attacker, defender, seed).simulate();
}

// `words` 32-bit words of the system's secure random source as hex, never the seeded generator:
// what stands for a secret (a session key, a challenge code) must differ after every restart.
std::string secureHex(std::size_t words) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<quint32> bits(words);
  QRandomGenerator::system()->fillRange(bits.data(), static_cast<qsizetype>(bits.size()));
  std::string out;
  for (quint32 w : bits)
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(w >> shift) & 15];
  return out;
}

std::string sessionKey() {
  return secureHex(4);
}

// A text argument refused above its bound.
std::string bounded(std::string text, std::size_t maxBytes, const char* what) {
  if (text.size() > maxBytes)
    throw badRequest(std::string(what) + " longer than " + std::to_string(maxBytes) + " bytes");
  return text;
}
std::optional<std::string> bounded(std::optional<std::string> text, std::size_t maxBytes,
                                   const char* what) {
  if (text) bounded(*text, maxBytes, what);
  return text;
}

bool isCountryCode(const std::string& code) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return code.size() == 2 && letter(code[0]) && letter(code[1]);
}

// The client's naming rule: trimmed, 3 to 12 UTF-16 units, valid UTF-8 and no control, format
// (bidirectional overrides, zero-width marks) or separator characters. The trimmed name, or none.
std::optional<std::string> acceptedName(const std::string& raw) {
  // Twelve UTF-16 units take at most 36 bytes; the bound leaves room for surrounding spaces.
  if (raw.size() > 64) return std::nullopt;
  const QString decoded = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  if (decoded.toUtf8().toStdString() != raw) return std::nullopt;  // not UTF-8
  const QString name = decoded.trimmed();
  if (name.size() < 3 || name.size() > 12) return std::nullopt;
  for (const char32_t c : name.toUcs4()) {
    switch (QChar::category(c)) {
      case QChar::Other_Control:
      case QChar::Other_Format:
      case QChar::Other_Surrogate:
      case QChar::Other_NotAssigned:
      case QChar::Separator_Line:
      case QChar::Separator_Paragraph:
        return std::nullopt;
      default:
        break;
    }
  }
  return name.toStdString();
}

// Writes `text` to `path` so that a reader, or a kill at any moment, sees the old file or the
// new one whole; the file is readable by its owner only. On Linux the data goes to an unnamed
// file first, so a kill leaves no empty or partial temporary file behind.
bool writeStateFile(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  auto writeAll = [&](int fd) {
    ::fchmod(fd, 0600);  // whatever the umask
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
  };
  bool linked = false;
#ifdef O_TMPFILE
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); fd >= 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (writeAll(fd)) {
      ::unlink(temp.c_str());
      linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    ::close(fd);
    if (!linked) ::unlink(temp.c_str());
  }
#endif
  if (!linked) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = writeAll(fd);
    if (::close(fd) != 0 || !ok) {
      ::unlink(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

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

// The recruit milestones in the client's order with their rewards (chest tier -1: gold).
struct Milestone {
  const char* id;
  std::int64_t gold;
  std::int64_t chestTier;
};
constexpr std::array<Milestone, 6> kMilestones = {{{"seed_planted", 100, -1},
                                                   {"named", 150, -1},
                                                   {"registered", 100, -1},
                                                   {"first_win", 0, 0},
                                                   {"level_20", 0, 1},
                                                   {"level_50", 0, 2}}};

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

  const User* userOfAuthorization(const std::optional<std::string>& header) const {
    if (!header) return nullptr;
    const auto basic = decodeBasicKey(*header);
    if (!basic) return nullptr;
    const auto it = keys.find(basic->keyId);
    if (it == keys.end() || it->second.first != basic->key) return nullptr;
    const auto u = users.find(it->second.second);
    return u == users.end() ? nullptr : &u->second;
  }

  std::pair<std::int64_t, std::string> issueKey(std::int64_t userId) {
    const std::int64_t id = nextKeyId++;
    std::string key = sessionKey();
    keys[id] = {key, userId};
    // Each sign-in issues a key; the oldest of a user's keys go once it holds enough.
    std::vector<std::int64_t> own;
    for (const auto& [keyId, entry] : keys)
      if (entry.second == userId) own.push_back(keyId);
    for (std::size_t i = 0; i + kKeysPerUser < own.size(); ++i) keys.erase(own[i]);
    return {id, key};
  }

  User& userFor(const std::string& identifier, std::optional<std::string> email) {
    for (auto& [id, u] : users)
      if (u.userIdentifier == identifier) return u;
    User u{nextUserId++, identifier, std::move(email), now()};
    return users[u.id] = u;
  }

  wire::SignInUserInfo userInfo(const User& u) const {
    wire::SignInUserInfo info;
    info.id = u.id;
    info.userIdentifier = u.userIdentifier;
    info.email = u.email;
    info.created = u.created;
    return info;
  }

  AccountRow* accountOfDevice(const std::string& device) {
    for (auto& [id, a] : accounts)
      if (a.deviceIdentifier == device) return &a;
    return nullptr;
  }

  AccountRow& ownedAccount(const Caller& c, const std::string& accountId) {
    const auto it = accounts.find(accountId);
    if (it == accounts.end()) throw notFound("No such account");
    if (!it->second.owners.count(c.user->id)) throw forbidden();
    return it->second;
  }

  FighterRow& fighterRow(const std::string& uuid) {
    const auto it = fighters.find(uuid);
    if (it == fighters.end() || it->second.deleted) throw notFound("No such fighter");
    return it->second;
  }

  bool owns(const Caller& c, const FighterRow& f) const {
    const auto it = accounts.find(f.accountId);
    return it != accounts.end() && it->second.owners.count(c.user->id);
  }

  FighterRow& ownedFighter(const Caller& c, const std::string& uuid) {
    FighterRow& f = fighterRow(uuid);
    if (!owns(c, f)) throw forbidden();
    return f;
  }

  // --- records

  wire::Fighter record(const FighterRow& row, bool withHistory) const {
    const SharedFighter& f = row.fighter;
    wire::Fighter r;
    r.id = row.rowId;
    r.accountId = wire::Uuid::parse(row.accountId);
    r.uuid = f.id;
    r.name = f.name;
    r.species = static_cast<wire::Species>(static_cast<int>(f.species));
    r.level = f.level;
    r.xp = f.xp;
    r.gold = f.gold;
    r.wins = row.wins;
    r.losses = row.losses;
    r.score = f.score;
    r.league = f.league;
    r.baseStats = f.baseStats.toJson().dump();
    r.countryCode = f.countryCode;
    std::vector<wire::EntrySlot> slots;
    for (const auto& s : f.slots) {
      wire::EntrySlot e;
      e.fighterId = row.rowId;
      e.slotIndex = s.slotIndex;
      e.slotType = static_cast<std::int64_t>(s.slotType);
      e.level = s.level;
      if (s.item) {
        e.itemId = s.item->id;
        e.isAction = false;
      } else if (s.action) {
        e.isAction = true;
        if (auto combo = std::dynamic_pointer_cast<const CombinedBattleAction>(s.action)) {
          Json parts = Json::array();
          for (const auto& part : combo->components)
            parts.push_back(Json{{"id", part->id}, {"level", part->level}});
          e.itemId = combo->components.front()->id;
          e.componentsJson = parts.dump();
        } else {
          e.itemId = s.action->id;
        }
      }
      slots.push_back(std::move(e));
    }
    r.slotRows = std::move(slots);
    r.lastHistoryViewedAt = row.lastHistoryViewedAt;
    if (withHistory) {
      std::vector<wire::BattleRecord> history;
      for (const auto& b : battles) {
        if (b.attackerId != f.id && b.defenderId != f.id) continue;
        wire::BattleRecord br;
        br.id = b.id;
        br.timestamp = b.timestamp;
        br.simVersion = b.simVersion;
        br.fighterBId = b.attackerId == f.id ? b.defenderId : b.attackerId;
        br.winnerId = b.winnerId;
        br.seed = b.seed;
        br.xpReward = b.xpReward;
        br.goldReward = b.goldReward;
        br.league = b.league;
        history.push_back(std::move(br));
      }
      r.battleHistory = std::move(history);
    }
    return r;
  }

  wire::Account accountRecord(const AccountRow& a) const {
    wire::Account r;
    r.id = a.id;
    r.userInfoId = a.userInfoId;
    r.email = a.email;
    r.deviceIdentifier = a.deviceIdentifier;
    r.lastLoginAt = a.lastLoginAt;
    r.fingerprint = a.fingerprint;
    r.isAdmin = false;
    r.combineTutorialSeenAt = a.combineTutorialSeenAt;
    std::vector<wire::Fighter> list;
    for (const auto& [id, f] : fighters)
      if (f.accountId == a.id.text() && !f.deleted) list.push_back(record(f, true));
    r.fighters = std::move(list);
    return r;
  }

  // --- recruits

  struct RecruitProgress {
    std::string name = "Recruit", species = "bear";
    std::int64_t level = 1, battles = 0;
    bool named = false, registered = false, won = false;
    std::set<std::string> completed;
  };

  // What a recruit's account and fighters have reached, milestone by milestone.
  RecruitProgress recruitProgress(const std::string& recruitAccountId) const {
    RecruitProgress p;
    bool first = true;
    for (const auto& [id, f] : fighters) {
      if (f.accountId != recruitAccountId || f.deleted) continue;
      if (first) {
        p.name = f.fighter.name;
        p.species = std::string(nameOf(f.fighter.species));
        first = false;
      }
      p.level = std::max(p.level, f.fighter.level);
      p.won |= f.wins > 0;
      const auto* archetype = GrivvetConfig::getArchetypeBySpecies(f.fighter.species);
      p.named |= archetype && f.fighter.name != archetype->name;
      for (const auto& b : battles) p.battles += b.attackerId == id ? 1 : 0;
    }
    const auto account = accounts.find(recruitAccountId);
    p.registered = account != accounts.end() && account->second.email.has_value();
    if (p.battles > 0) p.completed.insert("seed_planted");
    if (p.named) p.completed.insert("named");
    if (p.registered) p.completed.insert("registered");
    if (p.won) p.completed.insert("first_win");
    if (p.level >= 20) p.completed.insert("level_20");
    if (p.level >= 50) p.completed.insert("level_50");
    return p;
  }

  // --- boards

  // The fighters of a board in rank order: Training by level then experience, the others by score.
  std::vector<const FighterRow*> board(const std::string& league) const {
    std::vector<const FighterRow*> rows;
    for (const auto& [id, f] : fighters)
      if (!f.deleted && leagueFor(f.fighter.level) == league) rows.push_back(&f);
    const bool byLevel = league == "Training";
    std::stable_sort(rows.begin(), rows.end(), [byLevel](const FighterRow* x, const FighterRow* y) {
      if (byLevel)
        return std::pair(x->fighter.level, x->fighter.xp) >
               std::pair(y->fighter.level, y->fighter.xp);
      return x->fighter.score > y->fighter.score;
    });
    return rows;
  }

  // The fighter's board and 1-based rank on it (0 when it is not on the board).
  std::pair<std::string, std::int64_t> rankOf(const FighterRow& row) const {
    const std::string league = leagueFor(row.fighter.level);
    std::int64_t rank = 0;
    for (const FighterRow* f : board(league)) {
      ++rank;
      if (f == &row) return {league, rank};
    }
    return {league, 0};
  }

  void takeRankSnapshot(const FighterRow& row) { rankSnapshots[row.fighter.id] = rankOf(row); }

  // The rank of the fighter's last snapshot, when it was taken on this board.
  std::optional<std::int64_t> previousRank(const std::string& fighterId,
                                           const std::string& league) const {
    const auto it = rankSnapshots.find(fighterId);
    if (it == rankSnapshots.end() || it->second.first != league || it->second.second == 0)
      return std::nullopt;
    return it->second.second;
  }

  // --- rules

  static void giveRewards(SharedFighter& f, std::int64_t xp, std::int64_t gold) {
    std::int64_t newXp = f.xp + xp;
    std::int64_t level = f.level;
    while (newXp >= 100 * level) {
      newXp -= 100 * level;
      ++level;
    }
    f = f.copyWith({.gold = f.gold + gold, .level = level, .xp = newXp});
  }

  std::vector<RewardOption> rewardOptions(std::int64_t enemyLevel) {
    std::vector<RewardOption> out;
    RewardOption gold;
    gold.id = "gold_" + std::to_string(rng() % 100000);
    gold.title = "Gold Pouch";
    gold.description = "A pouch of gold.";
    gold.type = RewardType::gold;
    gold.goldValue = 40 + 10 * enemyLevel;
    out.push_back(gold);
    RewardOption xp;
    xp.id = "xp_" + std::to_string(rng() % 100000);
    xp.title = "Training Scroll";
    xp.description = "Experience for your fighter.";
    xp.type = RewardType::xp;
    xp.xpValue = 30 + 10 * enemyLevel;
    out.push_back(xp);
    const auto& items = Item::allItems();
    if (!items.empty()) {
      const auto& item = items[rng() % items.size()];
      RewardOption o;
      o.id = "item_" + item->id;
      o.title = item->name;
      o.description = item->description;
      o.type = RewardType::item;
      o.rarity = static_cast<RewardRarity>(std::min<int>(4, static_cast<int>(item->rarity) + 1));
      o.item = item;
      out.push_back(o);
    }
    return out;
  }

  SharedFighter generatedOpponent(const SharedFighter& me) {
    const auto& all = GrivvetConfig::allArchetypes();
    SharedFighter f = all[rng() % all.size()].createFighter();
    f = f.copyWith({.level = std::max<std::int64_t>(1, me.level)});
    return f;
  }

  // The defender's side of a stored battle: an offline result waiting for its claim.
  void fileDefenderResult(FighterRow& defenderRow, const SharedFighter& attacker,
                          const BattleRow& battle) {
    const bool defenderWon = battle.winnerId == defenderRow.fighter.id;
    OfflineRow o{nextOfflineId++,
                 defenderRow.fighter.id,
                 attacker.name,
                 std::string(nameOf(attacker.species)),
                 attacker.level,
                 defenderWon,
                 defenderWon ? 20 : 5,
                 defenderWon ? 20 : 5,
                 false,
                 battle.timestamp,
                 battle.id,
                 {}};
    if (defenderWon)
      for (const auto& option : rewardOptions(attacker.level))
        o.rewardOptions.push_back(option.toJson().dump());
    offline.push_back(o);
    (defenderWon ? defenderRow.wins : defenderRow.losses) += 1;
  }

  // A stored battle between two fighters of the store, filed for the defender.
  BattleRow storeBattle(FighterRow& attacker, FighterRow& defender, std::int64_t seed,
                        const std::string& simVersion) {
    const BattleResult result = fightBattle(attacker.fighter, defender.fighter, seed);
    BattleRow row{nextBattleId++,
                  now(),
                  attacker.fighter.id,
                  defender.fighter.id,
                  attacker.fighter.toJson().dump(),
                  defender.fighter.toJson().dump(),
                  seed,
                  result.winnerId,
                  0,
                  0,
                  0,
                  leagueFor(attacker.fighter.level),
                  simVersion};
    battles.push_back(row);
    (result.winnerId == attacker.fighter.id ? attacker.wins : attacker.losses) += 1;
    fileDefenderResult(defender, attacker.fighter, row);
    return row;
  }

  // --- rivals: generated fighters on every board; one attacks after each of a player's battles

  std::string rivalAccountId;

  void addRivals() {
    AccountRow account;
    account.id = wire::Uuid::parse("00000000-0000-4000-8000-00000000a11e");
    rivalAccountId = account.id.text();
    if (accounts.count(rivalAccountId)) return;  // kept in the state file from an earlier run
    accounts[rivalAccountId] = account;
    static constexpr std::array<const char*, 9> kNames = {
        "Bramble", "Quill", "Sorrel", "Tansy", "Vetch", "Rowan", "Yarrow", "Hazel", "Juniper"};
    static constexpr std::array<std::int64_t, 9> kLevels = {3, 9, 18, 55, 70, 90, 99, 99, 99};
    static constexpr std::array<std::int64_t, 9> kScores = {20,  60,  140,  420, 520,
                                                            610, 900, 1100, 1300};
    const auto& all = GrivvetConfig::allArchetypes();
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      SharedFighter f = all[i % all.size()].createFighter();
      f = f.copyWith({.level = kLevels[i], .name = kNames[i]});
      f.score = kScores[i];
      f.league = leagueFor(f.level);
      FighterRow row;
      row.rowId = nextFighterRow++;
      row.accountId = rivalAccountId;
      row.fighter = f;
      fighters[f.id] = row;
    }
  }

  void rivalAttacks(FighterRow& target) {
    std::vector<FighterRow*> rivals;
    for (auto& [id, f] : fighters)
      if (f.accountId == rivalAccountId && !f.deleted) rivals.push_back(&f);
    if (rivals.empty()) return;
    FighterRow& rival = *rivals[rng() % rivals.size()];
    storeBattle(rival, target, static_cast<std::int64_t>(rng() & 0x7fffffff), kSimVersion);
  }

  Json battleAnswer(Caller& c, const std::string& fighterId, std::optional<std::string> opponentId,
                    const std::optional<std::string>& idempotencyKey) {
    FighterRow& me = ownedFighter(c, fighterId);
    bounded(idempotencyKey, kMaxIdempotencyKeyBytes, "Idempotency key");
    const std::string idemKey = idempotencyKey ? fighterId + "\n" + *idempotencyKey : "";
    if (idempotencyKey)
      if (auto it = idempotency.find(idemKey); it != idempotency.end())
        return parseJson(it->second);

    takeRankSnapshot(me);
    FighterRow* defenderRow = nullptr;
    if (!opponentId) {
      // Another player's fighter only when it is a fair match: a newcomer never meets the
      // rivals of the higher boards.
      std::vector<FighterRow*> others;
      for (auto& [id, f] : fighters)
        if (!f.deleted && f.accountId != me.accountId &&
            std::abs(f.fighter.level - me.fighter.level) <= kFairLevelGap)
          others.push_back(&f);
      if (!others.empty() && rng() % 2 == 0) defenderRow = others[rng() % others.size()];
    } else {
      defenderRow = &fighterRow(*opponentId);
      if (defenderRow == &me) throw badRequest("A fighter cannot fight itself");
    }
    const SharedFighter enemy = defenderRow ? defenderRow->fighter : generatedOpponent(me.fighter);
    const std::int64_t seed = static_cast<std::int64_t>(rng() & 0x7fffffff);
    const SharedFighter attacker = me.fighter.copyWith({});
    const BattleResult result = fightBattle(attacker, enemy.copyWith({}), seed);
    const bool victory = result.winnerId == attacker.id;

    BattleOutcome outcome;
    outcome.seed = seed;
    outcome.result = result;
    outcome.xpReward = victory ? 40 + 10 * enemy.level : 15;
    outcome.goldReward = victory ? 25 + 5 * enemy.level : 5;
    outcome.itemRewards = victory ? rewardOptions(enemy.level) : std::vector<RewardOption>{};
    outcome.isVictory = victory;
    outcome.playerId = attacker.id;
    outcome.enemyId = enemy.id;
    outcome.scoreDelta = victory ? 15 : -std::min<std::int64_t>(10, me.fighter.score);
    outcome.isTimeout = result.isTimeout;

    // Experience and gold are the server's to credit, now; only the chosen reward waits.
    giveRewards(me.fighter, outcome.xpReward, outcome.goldReward);
    me.fighter.score += outcome.scoreDelta;
    me.fighter.league = leagueFor(me.fighter.level);
    outcome.league = me.fighter.league;
    (victory ? me.wins : me.losses) += 1;
    me.pendingRewards = outcome.itemRewards;

    BattleRow row{nextBattleId++,
                  now(),
                  attacker.id,
                  enemy.id,
                  attacker.toJson().dump(),
                  enemy.toJson().dump(),
                  seed,
                  result.winnerId,
                  outcome.xpReward,
                  outcome.goldReward,
                  outcome.scoreDelta,
                  outcome.league,
                  kSimVersion};
    battles.push_back(row);
    if (defenderRow) fileDefenderResult(*defenderRow, attacker, row);
    if (!rivalAccountId.empty() && me.accountId != rivalAccountId) rivalAttacks(me);

    wire::BattleResponse response{outcome.toJson().dump(), enemy.toJson().dump()};
    Json answer = response.toJson();
    if (idempotencyKey) {
      idempotency[idemKey] = answer.dump();
      idempotencyOrder.push_back(idemKey);
      while (idempotencyOrder.size() > kIdempotentAnswers) {
        idempotency.erase(idempotencyOrder.front());
        idempotencyOrder.pop_front();
      }
    }
    return answer;
  }

  // The text last written to (or read from) the state file; a call that leaves the state as it
  // was writes nothing.
  std::string savedText;
  Json snapshot() const;
  // False when the state file could not be written.
  bool save();
  void load();
  void registerHandlers();
};

namespace {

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

}  // namespace

namespace {

std::vector<std::string> slotContents(const SharedFighter& f) {
  std::vector<std::string> out;
  for (const auto& s : f.slots) {
    std::string key;
    if (s.item) {
      key = "item:" + s.item->id;
    } else if (s.action) {
      key = "ability:";
      for (const auto& part : CombineRules::componentsOf(s.action))
        key += part->id + "@" + std::to_string(part->level) + ",";
    }
    out.push_back(key + "#" + std::to_string(s.level));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Empty when the arrangement is one a player can make, else the reason.
std::string arrangementError(const SharedFighter& f) {
  std::set<std::pair<int, std::int64_t>> used;
  for (const auto& s : f.slots) {
    if (!used.insert({static_cast<int>(s.slotType), s.slotIndex}).second) return "slot_taken";
    switch (s.slotType) {
      case SlotType::gear:
        if (!s.item || s.slotIndex < 0 || s.slotIndex > 3 ||
            static_cast<std::int64_t>(s.item->slot) != s.slotIndex)
          return "invalid_gear_slot";
        break;
      case SlotType::loop:
        if (!s.action || s.slotIndex < 0 ||
            s.slotIndex >= static_cast<std::int64_t>(SharedFighter::kMaxLoopEntries))
          return "invalid_loop_slot";
        break;
      case SlotType::inventory:
        if (s.slotIndex < 0 || s.slotIndex >= 200) return "invalid_inventory_slot";
        break;
    }
  }
  return {};
}

Json updateResponse(const std::optional<wire::Fighter>& fighter, const std::string& error) {
  wire::FighterUpdateResponse r;
  if (fighter) r.fighter = *fighter;
  r.success = error.empty();
  if (!error.empty()) r.error = error;
  return r.toJson();
}

std::int64_t renameCost(const SharedFighter& f) {
  const auto* archetype = GrivvetConfig::getArchetypeBySpecies(f.species);
  return archetype && archetype->name == f.name ? 0 : kRenameCost;
}

std::int64_t freeInventoryIndex(const SharedFighter& f) {
  std::set<std::int64_t> used;
  for (const auto& s : f.slots)
    if (s.slotType == SlotType::inventory) used.insert(s.slotIndex);
  std::int64_t i = 0;
  while (used.count(i)) ++i;
  return i;
}

}  // namespace

void Game::State::registerHandlers() {
  auto& h = handlers;
  // --- account
  h["account.getServerVersion"] = [](State&, Caller&, const Json&) { return Json(kServerVersion); };
  h["account.authenticate"] = [](State& s, Caller&, const Json& a) {
    const auto device =
        bounded(arg<std::string>(a, "deviceIdentifier"), kMaxDeviceIdBytes, "Device identifier");
    const auto fingerprint = bounded(arg<std::optional<std::string>>(a, "fingerprint"),
                                     kMaxFingerprintBytes, "Fingerprint");
    if (device.empty()) throw badRequest("Empty device identifier");
    // Google users are "google:<e-mail>"; a device named so would sign in as one.
    if (device.rfind(kGooglePrefix, 0) == 0) throw badRequest("Reserved device identifier");
    User& user = s.userFor(device, std::nullopt);
    AccountRow* account = s.accountOfDevice(device);
    if (!account) {
      AccountRow row;
      row.id = wire::Uuid::random();
      row.deviceIdentifier = device;
      account = &(s.accounts[row.id.text()] = row);
    }
    account->owners.insert(user.id);
    account->fingerprint = fingerprint;
    const auto [keyId, key] = s.issueKey(user.id);
    wire::AuthenticationResponse r;
    r.success = true;
    r.key = key;
    r.keyId = keyId;
    r.userInfo = s.userInfo(user);
    return r.toJson();
  };
  h["account.login"] = [](State& s, Caller& c, const Json& a) {
    const auto fingerprint = bounded(arg<std::optional<std::string>>(a, "fingerprint"),
                                     kMaxFingerprintBytes, "Fingerprint");
    AccountRow* account = s.accountOfDevice(arg<std::string>(a, "deviceIdentifier"));
    // Another's device answers as an unknown one: which devices have accounts stays unsaid.
    if (!account || !account->owners.count(c.user->id)) return Json();
    account->lastLoginAt = now();
    account->fingerprint = fingerprint;
    return enc(s.accountRecord(*account));
  };
  h["account.getAccountByUserInfoId"] = [](State& s, Caller& c, const Json& a) {
    const auto id = arg<std::int64_t>(a, "userInfoId");
    if (id != c.user->id) throw forbidden();
    for (const auto& [key, account] : s.accounts)
      if (account.userInfoId == id) return enc(s.accountRecord(account));
    return Json();
  };
  h["account.markCombineTutorialSeen"] = [](State& s, Caller& c, const Json& a) {
    s.ownedAccount(c, arg<wire::Uuid>(a, "accountId").text()).combineTutorialSeenAt = now();
    return Json(true);
  };
  h["account.linkToGoogle"] = [](State& s, Caller& c, const Json& a) {
    const auto googleId = arg<std::int64_t>(a, "googleUserInfoId");
    // Only the Google user itself may link, and only a user that has an e-mail is a Google user.
    if (googleId != c.user->id || !c.user->email) throw forbidden();
    AccountRow* account = s.accountOfDevice(arg<std::string>(a, "deviceId"));
    if (!account) return Json();
    account->userInfoId = googleId;
    account->email = c.user->email;
    account->owners.insert(googleId);
    return enc(s.accountRecord(*account));
  };
  h["account.resetAccount"] = [](State& s, Caller& c, const Json& a) {
    const auto device = arg<std::string>(a, "deviceIdentifier");
    AccountRow* account = s.accountOfDevice(device);
    if (!account) return Json(false);
    if (!account->owners.count(c.user->id)) throw forbidden();
    for (auto& [id, f] : s.fighters)
      if (f.accountId == account->id.text()) f.deleted = true;
    s.accounts.erase(account->id.text());
    for (auto it = s.users.begin(); it != s.users.end(); ++it)
      if (it->second.userIdentifier == device) {
        for (auto k = s.keys.begin(); k != s.keys.end();)
          k = k->second.second == it->first ? s.keys.erase(k) : std::next(k);
        s.users.erase(it);
        break;
      }
    return Json(true);
  };
  h["grivvet_signin.status.getUserInfo"] = [](State& s, Caller& c, const Json&) {
    return c.user ? s.userInfo(*c.user).toJson() : Json();
  };

  // --- analytics and support
  h["analytics.logEvent"] = [](State& s, Caller&, const Json& a) {
    s.events.push_back(
        arg<wire::AnalyticsEvent>(a, "event").toJson().dump().substr(0, kKeptTextBytes));
    if (s.events.size() > kKeptEvents) s.events.pop_front();
    return Json();
  };
  h["support.reportBug"] = [](State& s, Caller&, const Json& a) {
    const auto kept = [&a](const char* name) {
      return arg<std::string>(a, name).substr(0, kKeptTextBytes);
    };
    s.bugReports.push_back(
        Json{{"title", kept("title")},
             {"description", kept("description")},
             {"contextJson", kept("contextJson")},
             {"screenshot", arg<std::optional<wire::ByteData>>(a, "screenshot").has_value()}});
    if (s.bugReports.size() > kKeptReports) s.bugReports.pop_front();
    wire::BugReportResult r;
    r.success = true;
    r.screenshotFailed = false;
    r.message = "Thanks! Your report was filed.";
    return r.toJson();
  };

  // --- fighter
  h["fighter.getFightersByAccountId"] = [](State& s, Caller&, const Json& a) {
    const auto id = arg<wire::Uuid>(a, "accountId").text();
    std::vector<wire::Fighter> list;
    for (const auto& [uuid, f] : s.fighters)
      if (f.accountId == id && !f.deleted) list.push_back(s.record(f, true));
    return enc(list);
  };
  h["fighter.getFighter"] = [](State& s, Caller&, const Json& a) {
    const auto it = s.fighters.find(arg<std::string>(a, "uuid"));
    return it == s.fighters.end() || it->second.deleted ? Json() : enc(s.record(it->second, true));
  };
  h["fighter.login"] = [](State& s, Caller& c, const Json& a) {
    const auto it = s.fighters.find(arg<std::string>(a, "fighterId"));
    if (it == s.fighters.end() || it->second.deleted) return Json();
    if (!s.owns(c, it->second)) throw forbidden();
    return enc(s.record(it->second, true));
  };
  h["fighter.deleteFighter"] = [](State& s, Caller& c, const Json& a) {
    const auto it = s.fighters.find(arg<std::string>(a, "fighterId"));
    if (it == s.fighters.end() || it->second.deleted) return Json(false);
    if (!s.owns(c, it->second)) throw forbidden();
    it->second.deleted = true;
    return Json(true);
  };
  h["fighter.recruit"] = [](State& s, Caller& c, const Json& a) {
    const auto name = arg<std::string>(a, "name");
    const auto species = arg<wire::Species>(a, "species");
    const auto accountId = arg<std::optional<wire::Uuid>>(a, "accountId");
    const auto country = arg<std::optional<std::string>>(a, "countryCode");
    std::string owner;
    if (accountId) {
      owner = s.ownedAccount(c, accountId->text()).id.text();
    } else {
      for (const auto& [id, account] : s.accounts)
        if (account.owners.count(c.user->id)) owner = id;
      if (owner.empty()) return Json();
    }
    const auto* archetype =
        GrivvetConfig::getArchetypeBySpecies(static_cast<Species>(static_cast<int>(species)));
    if (!archetype) return Json();
    SharedFighter f = archetype->createFighter();
    if (!name.empty() && name != archetype->name) {
      const auto accepted = acceptedName(name);
      if (!accepted) throw badRequest("Invalid name");
      f.name = *accepted;
    }
    // A code that is no country is left out rather than kept.
    f.countryCode = country && isCountryCode(*country) ? country : std::nullopt;
    f.league = leagueFor(f.level);
    FighterRow row;
    row.rowId = s.nextFighterRow++;
    row.accountId = owner;
    row.fighter = f;
    const std::string id = f.id;
    s.fighters[id] = row;
    return enc(s.record(s.fighters[id], true));
  };
  h["fighter.characterUpdate"] = [](State& s, Caller& c, const Json& a) {
    FighterRow& row = s.ownedFighter(c, arg<std::string>(a, "fighterId"));
    const auto text = arg<std::string>(a, "fighterJson");
    std::optional<SharedFighter> sent;
    try {
      sent = SharedFighter::fromJson(parseJson(text));
    } catch (const std::exception&) {
      return updateResponse(std::nullopt, "invalid_fighter_json");
    }
    if (sent->id != row.fighter.id) return updateResponse(std::nullopt, "fighter_id_mismatch");
    if (slotContents(*sent) != slotContents(row.fighter))
      return updateResponse(s.record(row, true), "slots_changed");
    if (const auto error = arrangementError(*sent); !error.empty())
      return updateResponse(s.record(row, true), error);
    SharedFighter updated = row.fighter.copyWith({.slots = sent->slots});
    // The gold sent is never taken: a rename named here is charged by the rename rule, and the
    // update that follows a rename (same name, its price already paid) charges nothing.
    if (sent->name != row.fighter.name) {
      if (sent->name.empty()) return updateResponse(s.record(row, true), "empty_name");
      const auto name = acceptedName(sent->name);
      if (!name) return updateResponse(s.record(row, true), "invalid_name");
      const std::int64_t cost = renameCost(row.fighter);
      if (row.fighter.gold < cost) return updateResponse(s.record(row, true), "rename_not_paid");
      updated = updated.copyWith({.gold = row.fighter.gold - cost, .name = *name});
    }
    row.fighter = updated;
    return updateResponse(s.record(row, true), "");
  };
  h["fighter.combineAbilities"] = [](State& s, Caller& c, const Json& a) {
    FighterRow& row = s.ownedFighter(c, arg<std::string>(a, "fighterId"));
    const auto baseType = arg<std::int64_t>(a, "baseSlotType");
    const auto baseIndex = arg<std::int64_t>(a, "baseSlotIndex");
    const auto targetType = arg<std::int64_t>(a, "targetSlotType");
    const auto targetIndex = arg<std::int64_t>(a, "targetSlotIndex");
    auto& slots = row.fighter.slots;
    auto find = [&](std::int64_t type, std::int64_t index) {
      return std::find_if(slots.begin(), slots.end(), [&](const EntrySlot& e) {
        return static_cast<std::int64_t>(e.slotType) == type && e.slotIndex == index && e.action;
      });
    };
    auto base = find(baseType, baseIndex);
    auto target = find(targetType, targetIndex);
    if (base == slots.end() || target == slots.end() || base == target)
      return updateResponse(s.record(row, true), "ability_not_found");
    if (!CombineRules::isUnlocked(row.fighter.level))
      return updateResponse(s.record(row, true), "combine_locked");
    if (const auto error = CombineRules::validatePair(*base->action, *target->action))
      return updateResponse(s.record(row, true), *error);
    // The ability dropped on is the core, as the client's combine preview shows it: its
    // components first, then the dragged one's.
    auto parts = CombineRules::componentsOf(target->action);
    for (const auto& p : CombineRules::componentsOf(base->action)) parts.push_back(p);
    std::vector<EntrySlot> next;
    for (auto it = slots.begin(); it != slots.end(); ++it) {
      if (it == target) continue;
      if (it == base) {
        EntrySlot combined = *it;
        combined.action = CombinedBattleAction::make(parts);
        next.push_back(combined);
      } else {
        next.push_back(*it);
      }
    }
    row.fighter = row.fighter.copyWith({.slots = next});
    return updateResponse(s.record(row, true), "");
  };
  h["fighter.uncombineAbility"] = [](State& s, Caller& c, const Json& a) {
    FighterRow& row = s.ownedFighter(c, arg<std::string>(a, "fighterId"));
    const auto type = arg<std::int64_t>(a, "slotType");
    const auto index = arg<std::int64_t>(a, "slotIndex");
    SharedFighter f = row.fighter;
    auto it = std::find_if(f.slots.begin(), f.slots.end(), [&](const EntrySlot& e) {
      return static_cast<std::int64_t>(e.slotType) == type && e.slotIndex == index && e.action;
    });
    if (it == f.slots.end() || !it->action->asCombined())
      return updateResponse(s.record(row, true), "not_a_combo");
    const auto parts = CombineRules::componentsOf(it->action);
    const std::int64_t cost =
        CombineRules::uncombineCost(parts.front()->rarity, static_cast<std::int64_t>(parts.size()));
    if (f.gold < cost) return updateResponse(s.record(row, true), "not_enough_gold");
    it->action = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
      EntrySlot e;
      e.slotType = SlotType::inventory;
      e.slotIndex = freeInventoryIndex(f);
      e.action = parts[i];
      e.level = parts[i]->level;
      f.slots.push_back(e);
    }
    row.fighter = f.copyWith({.gold = f.gold - cost});
    return updateResponse(s.record(row, true), "");
  };
  h["fighter.updateCountryCode"] = [](State& s, Caller& c, const Json& a) {
    FighterRow& row = s.ownedFighter(c, arg<std::string>(a, "fighterUuid"));
    const auto code = arg<std::string>(a, "countryCode");
    if (!isCountryCode(code)) return Json(false);
    row.fighter.countryCode = code;
    return Json(true);
  };

  // --- battle
  h["battle.startBattle"] = [](State& s, Caller& c, const Json& a) {
    return s.battleAnswer(c, arg<std::string>(a, "fighterId"),
                          arg<std::optional<std::string>>(a, "opponentId"),
                          arg<std::optional<std::string>>(a, "idempotencyKey"));
  };
  h["battle.startChallengeBattle"] = [](State& s, Caller& c, const Json& a) {
    const auto code = arg<std::string>(a, "challengeCode");
    for (auto& ch : s.challenges)
      if (ch.code == code)
        return s.battleAnswer(c, arg<std::string>(a, "fighterId"), ch.fighterId,
                              arg<std::optional<std::string>>(a, "idempotencyKey"));
    return Json();
  };
  h["battle.claim"] = [](State& s, Caller& c, const Json& a) {
    FighterRow& row = s.ownedFighter(c, arg<std::string>(a, "fighterId"));
    const auto index = arg<std::int64_t>(a, "rewardIndex");
    if (index < 0 || index >= static_cast<std::int64_t>(row.pendingRewards.size()))
      return Json(false);
    const RewardOption option = row.pendingRewards[static_cast<std::size_t>(index)];
    row.pendingRewards.clear();
    row.fighter = row.fighter.applyReward(option);
    return Json(true);
  };
  auto summary = [](State& s, const std::string& fighterId, bool claim) {
    wire::OfflineBattleSummary r;
    for (auto& o : s.offline) {
      if (o.fighterId != fighterId || o.claimed) continue;
      wire::OfflineBattleResult w;
      w.id = o.id;
      w.fighterId = s.fighters[fighterId].rowId;
      w.opponentName = o.opponentName;
      w.opponentSpecies = o.opponentSpecies;
      w.opponentLevel = o.opponentLevel;
      w.isVictory = o.isVictory;
      w.goldReward = o.goldReward;
      w.xpReward = o.xpReward;
      w.claimed = claim;
      w.createdAt = o.createdAt;
      w.battleRecordId = o.battleRecordId;
      if (!o.rewardOptions.empty()) w.rewardOptions = o.rewardOptions;
      r.totalGoldEarned += o.goldReward;
      r.totalXpEarned += o.xpReward;
      (o.isVictory ? r.wins : r.losses) += 1;
      r.results.push_back(std::move(w));
      if (claim) {
        o.claimed = true;
        giveRewards(s.fighters[fighterId].fighter, o.xpReward, o.goldReward);
      }
    }
    return r.toJson();
  };
  h["battle.getOfflineBattles"] = [summary](State& s, Caller& c, const Json& a) {
    const auto id = arg<std::string>(a, "fighterId");
    s.ownedFighter(c, id);
    return summary(s, id, false);
  };
  h["battle.claimOfflineBattles"] = [summary](State& s, Caller& c, const Json& a) {
    const auto id = arg<std::string>(a, "fighterId");
    s.ownedFighter(c, id);
    return summary(s, id, true);
  };
  h["battle.claimSingleOfflineBattle"] = [](State& s, Caller& c, const Json& a) {
    const auto id = arg<std::int64_t>(a, "offlineResultId");
    const auto index = arg<std::int64_t>(a, "rewardIndex");
    for (auto& o : s.offline) {
      if (o.id != id) continue;
      FighterRow& row = s.ownedFighter(c, o.fighterId);
      if (o.claimed || !o.isVictory || index < 0 ||
          index >= static_cast<std::int64_t>(o.rewardOptions.size()))
        return Json(false);
      o.claimed = true;
      giveRewards(row.fighter, o.xpReward, o.goldReward);
      row.fighter = row.fighter.applyReward(
          RewardOption::fromJson(parseJson(o.rewardOptions[static_cast<std::size_t>(index)])));
      return Json(true);
    }
    return Json(false);
  };

  // --- challenge
  auto challengeInfo = [](State& s, const ChallengeRow& ch) {
    const auto& f = s.fighters.at(ch.fighterId).fighter;
    wire::ChallengeInfo info{ch.code,
                             f.name,
                             std::string(nameOf(f.species)),
                             f.level,
                             std::string(GRIVVET_STANDIN_SITE_URL) + "/fight/" + ch.code,
                             ch.timesAccepted,
                             true,
                             ch.createdAt};
    return info.toJson();
  };
  h["challenge.createChallenge"] = [challengeInfo](State& s, Caller& c, const Json& a) {
    const auto fighterId = arg<std::string>(a, "fighterUuid");
    const auto accountId = arg<wire::Uuid>(a, "accountId").text();
    FighterRow& row = s.ownedFighter(c, fighterId);
    if (row.accountId != accountId) throw forbidden();
    for (const auto& ch : s.challenges)
      if (ch.fighterId == fighterId) return challengeInfo(s, ch);
    ChallengeRow ch{s.nextChallengeId++, secureHex(1), fighterId, accountId, 0, now()};
    s.challenges.push_back(ch);
    return challengeInfo(s, ch);
  };
  h["challenge.getChallenge"] = [challengeInfo](State& s, Caller&, const Json& a) {
    const auto fighterId = arg<std::string>(a, "fighterUuid");
    for (const auto& ch : s.challenges)
      if (ch.fighterId == fighterId) return challengeInfo(s, ch);
    return Json();
  };
  h["challenge.resolveChallenge"] = [](State& s, Caller& c, const Json& a) {
    const auto code = arg<std::string>(a, "code");
    const auto recruit = arg<wire::Uuid>(a, "newUserAccountId").text();
    s.ownedAccount(c, recruit);
    wire::ChallengeResolution r;
    for (auto& ch : s.challenges) {
      if (ch.code != code) continue;
      if (ch.accountId == recruit) {
        r.valid = false;
        r.errorMessage = "You cannot accept your own challenge";
        return r.toJson();
      }
      const auto& f = s.fighters.at(ch.fighterId);
      ++ch.timesAccepted;
      bool known = false;
      for (const auto& ref : s.referrals) known |= ref.recruitAccountId == recruit;
      if (!known) s.referrals.push_back({ch.accountId, recruit, {}});
      r.valid = true;
      r.challengerName = f.fighter.name;
      r.challengerSpecies = std::string(nameOf(f.fighter.species));
      r.challengerLevel = f.fighter.level;
      r.challengerFighterId = f.rowId;
      r.challengeId = ch.id;
      return r.toJson();
    }
    r.valid = false;
    r.errorMessage = "Challenge not found";
    return r.toJson();
  };
  h["challenge.getReferralStats"] = [](State& s, Caller& c, const Json& a) {
    const auto accountId = arg<wire::Uuid>(a, "accountId").text();
    s.ownedAccount(c, accountId);
    wire::ReferralStats r;
    for (auto& ref : s.referrals) {
      if (ref.referrerAccountId != accountId) continue;
      const RecruitProgress p = s.recruitProgress(ref.recruitAccountId);
      wire::RecruitSummary summary{ref.recruitAccountId,
                                   p.name,
                                   p.species,
                                   1,
                                   p.battles,
                                   p.level,
                                   1,
                                   false,
                                   p.named,
                                   p.registered,
                                   p.won,
                                   0,
                                   static_cast<std::int64_t>(kMilestones.size()),
                                   {}};
      for (const Milestone& m : kMilestones) {
        if (!p.completed.count(m.id)) continue;
        summary.completedMilestones.push_back(m.id);
        auto [it, added] = ref.rewards.try_emplace(m.id);
        if (added) it->second.id = s.nextRewardId++;
        r.claimableRewards.push_back(wire::ClaimableReward{
            it->second.id, p.name, p.species, 1, m.id, m.chestTier, m.gold, it->second.claimed});
        if (!it->second.claimed) ++r.unclaimedRewards;
      }
      summary.milestonesCompleted = static_cast<std::int64_t>(summary.completedMilestones.size());
      ++r.totalRecruits;
      ++r.tier1Recruits;
      r.recruits.push_back(std::move(summary));
    }
    return r.toJson();
  };
  h["challenge.claimReward"] = [](State& s, Caller& c, const Json& a) {
    const auto rewardId = arg<std::int64_t>(a, "rewardId");
    const auto accountId = arg<wire::Uuid>(a, "accountId").text();
    s.ownedAccount(c, accountId);
    for (auto& ref : s.referrals) {
      if (ref.referrerAccountId != accountId) continue;
      for (auto& [milestone, reward] : ref.rewards) {
        if (reward.id != rewardId || reward.claimed) continue;
        // A named copy: the fuzzing build's clang cannot capture a structured binding.
        const auto milestoneId = milestone;
        const auto m = std::find_if(kMilestones.begin(), kMilestones.end(),
                                    [&](const Milestone& x) { return milestoneId == x.id; });
        FighterRow* target = nullptr;
        for (auto& [id, f] : s.fighters)
          if (f.accountId == accountId && !f.deleted) {
            target = &f;
            break;
          }
        if (!target) return Json(false);
        reward.claimed = true;
        if (m->chestTier < 0) {
          giveRewards(target->fighter, 0, m->gold);
        } else {
          // A chest opens into one item of its tier's strength.
          for (const auto& option : s.rewardOptions(target->fighter.level * (m->chestTier + 1)))
            if (option.type == RewardType::item)
              target->fighter = target->fighter.applyReward(option);
        }
        return Json(true);
      }
    }
    return Json(false);
  };

  // --- leaderboard
  h["leaderboard.getLeaderboard"] = [](State& s, Caller&, const Json& a) {
    const auto league = arg<std::string>(a, "league");
    arg<std::optional<std::string>>(a, "viewerFighterId");
    std::vector<wire::LeaderboardEntry> out;
    std::int64_t rank = 0;
    for (const FighterRow* f : s.board(league)) {
      if (++rank > 100) break;
      wire::LeaderboardEntry e;
      e.name = f->fighter.name;
      e.fighterId = f->fighter.id;
      e.league = league;
      e.species = static_cast<wire::Species>(static_cast<int>(f->fighter.species));
      e.score = f->fighter.score;
      e.wins = f->wins;
      e.losses = f->losses;
      e.rank = rank;
      e.level = f->fighter.level;
      e.countryCode = f->fighter.countryCode;
      if (const auto previous = s.previousRank(f->fighter.id, league)) {
        e.previousRank = previous;
        e.rankDirection = *previous - rank;
      }
      out.push_back(std::move(e));
    }
    return enc(out);
  };
  h["leaderboard.getMyRankChange"] = [](State& s, Caller&, const Json& a) {
    const FighterRow& me = s.fighterRow(arg<std::string>(a, "fighterId"));
    const auto [league, rank] = s.rankOf(me);
    if (rank == 0) return Json();
    return wire::RankChange{league, rank, s.previousRank(me.fighter.id, league)}.toJson();
  };

  // --- shop
  h["shop.purchaseChest"] = [](State& s, Caller& c, const Json& a) {
    FighterRow& row = s.ownedFighter(c, arg<std::string>(a, "fighterUuid"));
    const auto tier = arg<std::int64_t>(a, "tier");
    // Tiers 0, 1 and 2 cost 300, 600 and 1,200 gold.
    if (tier < 0 || tier > 2) throw badRequest("Unknown chest tier");
    const std::int64_t price = 300 << tier;
    if (row.fighter.gold < price) return Json();
    row.fighter = row.fighter.copyWith({.gold = row.fighter.gold - price});
    BattleOutcome outcome;
    outcome.seed = static_cast<std::int64_t>(s.rng() & 0x7fffffff);
    outcome.itemRewards = s.rewardOptions(row.fighter.level * (tier + 1));
    outcome.isVictory = true;
    outcome.playerId = row.fighter.id;
    outcome.league = row.fighter.league;
    row.pendingRewards = outcome.itemRewards;
    return wire::BattleResponse{outcome.toJson().dump(), "{}"}.toJson();
  };

  // --- social
  h["social.getFriends"] = [](State& s, Caller&, const Json& a) {
    const auto me = arg<std::string>(a, "fighterUuid");
    std::vector<wire::FriendEntry> out;
    for (const auto& [x, y] : s.friendships) {
      if (x != me) continue;
      const auto it = s.fighters.find(y);
      if (it == s.fighters.end() || it->second.deleted) continue;
      const auto& f = it->second;
      wire::FriendEntry e;
      e.name = f.fighter.name;
      e.fighterId = f.fighter.id;
      e.fighterSpecies = std::string(nameOf(f.fighter.species));
      e.fighterLevel = f.fighter.level;
      e.wins = f.wins;
      e.losses = f.losses;
      e.score = f.fighter.score;
      e.isOnline = false;
      e.countryCode = f.fighter.countryCode;
      out.push_back(std::move(e));
    }
    return enc(out);
  };
  h["social.addFriend"] = [](State& s, Caller& c, const Json& a) {
    const auto me = arg<std::string>(a, "myUuid");
    const auto target = arg<std::string>(a, "targetUuid");
    s.ownedFighter(c, me);
    s.fighterRow(target);
    if (me == target) return Json(false);
    return Json(s.friendships.insert({me, target}).second);
  };
  h["social.getMatchHistory"] = [](State& s, Caller& c, const Json& a) {
    const auto me = arg<std::string>(a, "fighterUuid");
    s.ownedFighter(c, me);
    std::vector<wire::MatchHistoryEntry> out;
    for (auto it = s.battles.rbegin(); it != s.battles.rend(); ++it) {
      const BattleRow& b = *it;
      if (b.attackerId != me && b.defenderId != me) continue;
      const bool attacker = b.attackerId == me;
      const Json other = parseJson(attacker ? b.opponentSnapshot : b.playerSnapshot);
      wire::MatchHistoryEntry e;
      e.opponentName = other.value("name", "");
      e.opponentId = attacker ? b.defenderId : b.attackerId;
      e.opponentSpecies = other.value("species", "bear");
      e.opponentLevel = other.value("level", 1);
      if (other.contains("countryCode") && other["countryCode"].is_string())
        e.opponentCountryCode = other["countryCode"].get<std::string>();
      e.result = b.winnerId == me ? "win" : "loss";
      e.league = b.league;
      if (attacker) e.scoreDelta = b.scoreDelta;
      e.timestamp = b.timestamp;
      e.goldReward = attacker ? b.goldReward : 0;
      e.battleRecordId = b.id;
      out.push_back(std::move(e));
    }
    return enc(out);
  };
  h["social.getDetailedMatchRecord"] = [](State& s, Caller& c, const Json& a) {
    const auto id = arg<std::int64_t>(a, "battleRecordId");
    const auto me = arg<std::string>(a, "fighterUuid");
    for (const auto& b : s.battles) {
      if (b.id != id) continue;
      // Readable by either participant, through a fighter the caller owns.
      if (b.attackerId != me && b.defenderId != me) throw forbidden();
      s.ownedFighter(c, me);
      // Result and opponent as the asking fighter saw them; the snapshots stay in fight order.
      const bool attacker = b.attackerId == me;
      const Json opponent = parseJson(attacker ? b.opponentSnapshot : b.playerSnapshot);
      wire::MatchRecord r;
      r.playerSnapshot = b.playerSnapshot;
      r.opponentSnapshot = b.opponentSnapshot;
      r.seed = b.seed;
      r.timestamp = b.timestamp;
      r.goldReward = attacker ? b.goldReward : 0;
      r.xpReward = attacker ? b.xpReward : 0;
      r.result = b.winnerId == me ? "win" : "loss";
      r.league = b.league;
      if (attacker) r.scoreDelta = b.scoreDelta;
      r.opponentId = attacker ? b.defenderId : b.attackerId;
      r.opponentName = opponent.value("name", "");
      r.opponentSpecies = opponent.value("species", "bear");
      r.opponentLevel = opponent.value("level", 1);
      r.simVersion = b.simVersion;
      return r.toJson();
    }
    return Json();
  };
  h["social.markHistoryViewed"] = [](State& s, Caller& c, const Json& a) {
    s.ownedFighter(c, arg<std::string>(a, "fighterUuid")).lastHistoryViewedAt = now();
    return Json(true);
  };
  h["social.getUnseenBattleCount"] = [](State& s, Caller& c, const Json& a) {
    const auto me = arg<std::string>(a, "fighterUuid");
    const FighterRow& row = s.ownedFighter(c, me);
    std::int64_t n = 0;
    for (const auto& b : s.battles)
      if (b.defenderId == me &&
          (!row.lastHistoryViewedAt || b.timestamp > *row.lastHistoryViewedAt))
        ++n;
    return Json(n);
  };
  h["social.isNameAvailable"] = [](State& s, Caller&, const Json& a) {
    const auto name = arg<std::string>(a, "name");
    for (const auto& [id, f] : s.fighters)
      if (!f.deleted && f.fighter.name == name) return Json(false);
    return Json(!name.empty());
  };
  h["social.updateFighterNameWithReason"] = [](State& s, Caller& c, const Json& a) {
    const auto id = arg<std::string>(a, "fighterUuid");
    const auto name = arg<std::string>(a, "newName");
    if (id.empty()) return Json("missing_fighter_id");
    const auto it = s.fighters.find(id);
    if (it == s.fighters.end() || it->second.deleted) return Json("fighter_not_found");
    if (!s.owns(c, it->second)) throw forbidden();
    if (QString::fromStdString(name).trimmed().isEmpty()) return Json("empty_name");
    const auto accepted = acceptedName(name);
    if (!accepted) return Json("invalid_name");
    for (const auto& [other, f] : s.fighters)
      if (other != id && !f.deleted && f.fighter.name == *accepted) return Json("name_taken");
    SharedFighter& fighter = it->second.fighter;
    if (*accepted == fighter.name) return Json("ok");
    // The first naming and the weekly reminder rename a fighter that bears its species' default
    // name, for free; every other rename is paid here, once.
    const std::int64_t cost = renameCost(fighter);
    if (fighter.gold < cost) return Json("server_error");
    fighter = fighter.copyWith({.gold = fighter.gold - cost, .name = *accepted});
    return Json("ok");
  };
}

Json Game::State::snapshot() const {
  Json j = Json::object();
  j["counters"] = {nextUserId, nextKeyId, nextFighterRow};
  Json u = Json::array();
  for (const auto& [id, user] : users)
    u.push_back({{"id", id},
                 {"userIdentifier", user.userIdentifier},
                 {"email", enc(user.email)},
                 {"created", enc(user.created)}});
  j["users"] = u;
  Json k = Json::array();
  for (const auto& [id, key] : keys)
    k.push_back({{"id", id}, {"key", key.first}, {"user", key.second}});
  j["keys"] = k;
  Json a = Json::array();
  for (const auto& [id, account] : accounts)
    a.push_back(
        {{"id", id},
         {"userInfoId", enc(account.userInfoId)},
         {"email", enc(account.email)},
         {"deviceIdentifier", enc(account.deviceIdentifier)},
         {"owners", std::vector<std::int64_t>(account.owners.begin(), account.owners.end())},
         {"combineTutorialSeenAt", enc(account.combineTutorialSeenAt)}});
  j["accounts"] = a;
  Json f = Json::array();
  for (const auto& [id, row] : fighters) {
    Json pending = Json::array();
    for (const auto& option : row.pendingRewards) pending.push_back(option.toJson());
    f.push_back({{"rowId", row.rowId},
                 {"accountId", row.accountId},
                 {"fighter", row.fighter.toJson()},
                 {"wins", row.wins},
                 {"losses", row.losses},
                 {"deleted", row.deleted},
                 {"pendingRewards", pending}});
  }
  j["fighters"] = f;
  // Answered battles by idempotency key: a retry after a restart is not fought and paid again.
  Json idem = Json::array();
  for (const auto& key : idempotencyOrder)
    idem.push_back({{"key", key}, {"answer", idempotency.at(key)}});
  j["idempotency"] = idem;
  return j;
}

bool Game::State::save() {
  if (statePath.empty()) return true;
  std::string text = snapshot().dump(2, ' ', false, Json::error_handler_t::replace);
  if (text == savedText) return true;
  if (!(writer ? writer(statePath, text) : writeStateFile(statePath, text))) {
    std::fprintf(stderr, "standin_server: could not write the state file %s: %s\n",
                 statePath.c_str(), std::strerror(errno));
    return false;
  }
  savedText = std::move(text);
  return true;
}

void Game::State::load() {
  // A temporary file left by a kill during a write is complete or stale; the state file itself
  // is always whole.
  std::remove((statePath + ".tmp").c_str());
  if (!QFile::exists(QString::fromStdString(statePath))) {
    savedText = snapshot().dump(2);  // nothing is written until something changes
    return;
  }
  std::ifstream in(statePath, std::ios::binary);
  if (!in) throw StateFileError(statePath, "it cannot be opened");
  try {
    const Json j = parseJson(in);
    nextUserId = j.at("counters").at(0);
    nextKeyId = j.at("counters").at(1);
    nextFighterRow = j.at("counters").at(2);
    for (const auto& u : j.at("users"))
      users[u.at("id")] = User{u.at("id"), u.at("userIdentifier"),
                               Protocol::deserialize<std::optional<std::string>>(u.at("email")),
                               Protocol::deserialize<DateTime>(u.at("created"))};
    for (const auto& k : j.at("keys")) keys[k.at("id")] = {k.at("key"), k.at("user")};
    for (const auto& a : j.at("accounts")) {
      AccountRow row;
      row.id = wire::Uuid::parse(a.at("id").get<std::string>());
      row.userInfoId = Protocol::deserialize<std::optional<std::int64_t>>(a.at("userInfoId"));
      row.email = Protocol::deserialize<std::optional<std::string>>(a.at("email"));
      row.deviceIdentifier =
          Protocol::deserialize<std::optional<std::string>>(a.at("deviceIdentifier"));
      for (const auto& o : a.at("owners")) row.owners.insert(o.get<std::int64_t>());
      row.combineTutorialSeenAt =
          Protocol::deserialize<std::optional<DateTime>>(a.at("combineTutorialSeenAt"));
      accounts[row.id.text()] = row;
    }
    for (const auto& f : j.at("fighters")) {
      FighterRow row;
      row.rowId = f.at("rowId");
      row.accountId = f.at("accountId");
      row.fighter = SharedFighter::fromJson(f.at("fighter"));
      row.wins = f.at("wins");
      row.losses = f.at("losses");
      row.deleted = f.at("deleted");
      // Files of earlier versions have no pending rewards and no idempotency keys.
      if (const auto it = f.find("pendingRewards"); it != f.end())
        for (const auto& option : *it) row.pendingRewards.push_back(RewardOption::fromJson(option));
      fighters[row.fighter.id] = row;
    }
    if (const auto it = j.find("idempotency"); it != j.end())
      for (const auto& entry : *it) {
        const std::string key = entry.at("key");
        if (idempotency.emplace(key, entry.at("answer").get<std::string>()).second)
          idempotencyOrder.push_back(key);
      }
  } catch (const std::exception& e) {
    throw StateFileError(statePath, e.what());
  }
  savedText = snapshot().dump(2, ' ', false, Json::error_handler_t::replace);
  ::chmod(statePath.c_str(), 0600);  // files of earlier versions were readable by all
}

Game::Game(std::uint64_t seed, std::string statePath, StateWriter writer)
    : state_(std::make_unique<State>()) {
  state_->rng.seed(seed);
  state_->statePath = std::move(statePath);
  state_->writer = std::move(writer);
  state_->registerHandlers();
  if (!state_->statePath.empty()) state_->load();
}

Game::~Game() = default;

RpcAnswer Game::call(const std::string& endpoint, const std::string& method, const Json& arguments,
                     const std::optional<std::string>& authorization) {
  const std::string name = endpoint + "." + method;
  const auto it = state_->handlers.find(name);
  if (it == state_->handlers.end()) return {400, "Unknown method " + name};
  // With a state file the call changes a copy, which becomes the state only once it is written:
  // a call answered 500 has charged, credited and kept nothing.
  std::unique_ptr<State> draft =
      state_->statePath.empty() ? nullptr : std::make_unique<State>(*state_);
  State& s = draft ? *draft : *state_;
  Caller caller{s.userOfAuthorization(authorization)};
  // Only these need no key; the status call answers null for a missing or unknown one.
  const bool open = name == "account.getServerVersion" || name == "account.authenticate" ||
                    name == "grivvet_signin.status.getUserInfo";
  if (!open && !caller.user) return {401, ""};
  try {
    const Json answer = it->second(s, caller, arguments);
    if (draft) {
      if (!draft->save()) return {500, "The state file could not be written"};
      state_ = std::move(draft);
    }
    if (name == "analytics.logEvent") return {200, ""};
    return {200, Protocol::dump(answer)};
  } catch (const Refusal& r) {
    return {r.status(), r.what()};
  } catch (const std::exception& e) {
    return {400, std::string("Bad request: ") + e.what()};
  }
}

GoogleRedirect Game::googleSignIn(const std::string& redirectUri, const std::string& state,
                                  const std::string& email) {
  const QUrl target(QString::fromStdString(redirectUri), QUrl::StrictMode);
  const QString host = target.host();
  if (!target.isValid() || target.scheme() != "http" ||
      (host != "localhost" && host != "127.0.0.1") || target.path() != "/callback" ||
      target.port() <= 0)
    return {400, "", "redirect_uri must be http://localhost or 127.0.0.1:<port>/callback"};
  if (state.empty()) return {400, "", "state is required"};
  if (email.empty() || email.find('@') == std::string::npos) return {400, "", "email is required"};
  if (email.size() > kMaxEmailBytes) return {400, "", "email is too long"};
  auto draft = std::make_unique<State>(*state_);
  User& user = draft->userFor(kGooglePrefix + email, email);
  const auto [keyId, key] = draft->issueKey(user.id);
  if (!draft->save()) return {500, "", "The state file could not be written"};
  state_ = std::move(draft);
  QUrl location = target;
  QUrlQuery query;
  query.addQueryItem("key_id", QString::number(keyId));
  query.addQueryItem("key", QString::fromStdString(key));
  query.addQueryItem("state", QString::fromStdString(state));
  location.setQuery(query);
  return {302, location.toString(QUrl::FullyEncoded).toStdString(), ""};
}

std::int64_t Game::plantBattle(const std::string& attackerId, const std::string& defenderId,
                               std::int64_t seed, const std::string& simVersion) {
  State& s = *state_;
  return s.storeBattle(s.fighterRow(attackerId), s.fighterRow(defenderId), seed, simVersion).id;
}

void Game::addRivals() {
  state_->addRivals();
}

void Game::takeRankSnapshot(const std::string& fighterId) {
  state_->takeRankSnapshot(state_->fighterRow(fighterId));
}

void Game::grantReward(const std::string& fighterId, const Json& reward) {
  FighterRow& row = state_->fighterRow(fighterId);
  row.fighter = row.fighter.applyReward(RewardOption::fromJson(reward));
}

void Game::setFighter(const std::string& fighterId, const FighterEdit& edit) {
  FighterRow& row = state_->fighterRow(fighterId);
  if (edit.level && (*edit.level < 1 || *edit.level > kMaxLevel))
    throw std::invalid_argument("level out of range");
  const auto amount = [](const std::optional<std::int64_t>& v) {
    return !v || (*v >= 0 && *v <= kMaxGoldOrXp);
  };
  if (!amount(edit.gold) || !amount(edit.xp))
    throw std::invalid_argument("gold or experience out of range");
  std::vector<EntrySlot> slots = row.fighter.slots;
  for (const Json& entry : edit.slots) {
    const EntrySlot slot = EntrySlot::fromJson(entry);
    // An entry takes the place it names; whatever held that place goes.
    std::erase_if(slots, [&](const EntrySlot& s) {
      return s.slotType == slot.slotType && s.slotIndex == slot.slotIndex;
    });
    slots.push_back(slot);
  }
  row.fighter = row.fighter.copyWith(
      {.gold = edit.gold, .level = edit.level, .slots = std::move(slots), .xp = edit.xp});
}

}  // namespace grivvet::standin
