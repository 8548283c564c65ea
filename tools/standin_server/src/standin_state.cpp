/*
 * Answers the questions the routes put to the store: who is calling, which rows they may touch,
 * and how rows look on the wire. An authorization header is resolved to a User, whose id is then
 * matched against an account's owners before a row is handed out for change. Lookups return
 * pointers or references into the State's maps, so edits through them change the store itself.
 * Boards, ranks and recruit milestones are computed afresh from the fighters at each call, while
 * previousRank reads a stored snapshot. The free functions hold the shared rules for names, text
 * bounds, leagues and random text.
 */
#include "standin_state.h"

#include "request_decoder.h"

#include "simulation/combined_battle_action.h"
#include "simulation/fighter_archetype.h"

#include "protocol/authentication_response.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <chrono>

namespace grivvet::standin {

DateTime now() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// The bounds are exclusive: level 49 is Training, 50 to 98 is Gladiator, and 99 and above is
// Champion.
std::string leagueFor(std::int64_t level) {
  return level < 50 ? "Training" : level < 99 ? "Gladiator" : "Champion";
}

std::string secureHex(std::size_t words) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<quint32> bits(words);
  QRandomGenerator::system()->fillRange(bits.data(), static_cast<qsizetype>(bits.size()));
  std::string out;
  // Takes the highest four bits first and keeps leading zeros, so a word gives exactly eight
  // digits: 0x0000002a becomes "0000002a".
  for (quint32 w : bits)
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(w >> shift) & 15];
  return out;
}

// A text argument refused above its bound.
std::string bounded(std::string text, std::size_t maxBytes, const char* what) {
  if (text.size() > maxBytes)
    throw badRequest(std::string(what) + " longer than " + std::to_string(maxBytes) + " bytes");
  return text;
}
std::optional<std::string> bounded(std::optional<std::string> text, std::size_t maxBytes,
                                   const char* what) {
  // Called for its throw alone; the copy it returns is dropped. An absent text passes unchecked.
  if (text) bounded(*text, maxBytes, what);
  return text;
}

std::optional<std::string> acceptedName(const std::string& raw) {
  // Twelve UTF-16 units take at most 36 bytes; the bound leaves room for surrounding spaces.
  if (raw.size() > 64) return std::nullopt;
  const QString decoded = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  // Decoding puts U+FFFD in place of malformed bytes, so encoding back gives other bytes than came
  // in.
  if (decoded.toUtf8().toStdString() != raw) return std::nullopt;  // not UTF-8
  const QString name = decoded.trimmed();
  // Counts UTF-16 units after trimming, so an emoji outside the basic plane counts as two: six of
  // them fit, seven make 14 and are refused.
  if (name.size() < 3 || name.size() > 12) return std::nullopt;
  // Walks whole code points. Over UTF-16 units, both halves of a valid pair would fall under
  // Other_Surrogate and the name would be refused.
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

std::int64_t renameCost(const SharedFighter& f) {
  const auto* archetype = GrivvetConfig::getArchetypeBySpecies(f.species);
  // A species without an archetype has no default name to compare with, so its rename is charged.
  return archetype && archetype->name == f.name ? 0 : kRenameCost;
}

namespace {

std::string sessionKey() {
  return secureHex(4);
}

}  // namespace

// Gives null alike for a missing header, one that does not decode, an unknown key id, a wrong key
// and a key whose user is gone, so the caller cannot tell these apart. The pointer aims into the
// users map.
const User* Game::State::userOfAuthorization(const std::optional<std::string>& header) const {
  if (!header) return nullptr;
  const auto basic = decodeBasicKey(*header);
  if (!basic) return nullptr;
  const auto it = keys.find(basic->keyId);
  if (it == keys.end() || it->second.first != basic->key) return nullptr;
  const auto u = users.find(it->second.second);
  return u == users.end() ? nullptr : &u->second;
}

std::pair<std::int64_t, std::string> Game::State::issueKey(std::int64_t userId) {
  const std::int64_t id = nextKeyId++;
  std::string key = sessionKey();
  keys[id] = {key, userId};
  // Each sign-in issues a key; the oldest of a user's keys go once it holds enough.
  std::vector<std::int64_t> own;
  // Key ids only rise and the map is ordered by id, so this list runs from the user's oldest key
  // to the one just issued.
  for (const auto& [keyId, entry] : keys)
    if (entry.second == userId) own.push_back(keyId);
  // Adding on the left avoids an unsigned underflow when the user holds fewer than kKeysPerUser
  // keys. With 17 keys and a bound of 16, index 0 is erased and index 1 stops the loop, so the new
  // key at the end stays.
  for (std::size_t i = 0; i + kKeysPerUser < own.size(); ++i) keys.erase(own[i]);
  return {id, key};
}

// Finds a user by identifier or creates one. For a user already known the given email is ignored
// and the stored one stays.
User& Game::State::userFor(const std::string& identifier, std::optional<std::string> email) {
  for (auto& [id, u] : users)
    if (u.userIdentifier == identifier) return u;
  User u{nextUserId++, identifier, std::move(email), now()};
  return users[u.id] = u;
}

wire::SignInUserInfo Game::State::userInfo(const User& u) const {
  wire::SignInUserInfo info;
  info.id = u.id;
  info.userIdentifier = u.userIdentifier;
  info.email = u.email;
  info.created = u.created;
  return info;
}

AccountRow* Game::State::accountOfDevice(const std::string& device) {
  // An account without a device identifier compares unequal to any text, even an empty one.
  for (auto& [id, a] : accounts)
    if (a.deviceIdentifier == device) return &a;
  return nullptr;
}

AccountRow& Game::State::ownedAccount(const Caller& c, const std::string& accountId) {
  const auto it = accounts.find(accountId);
  if (it == accounts.end()) throw notFound("No such account");
  // Existence is settled before ownership, so an unknown id and another user's account end in
  // different errors. The caller's user must be set, as it is dereferenced unchecked.
  if (!it->second.owners.count(c.user->id)) throw forbidden();
  return it->second;
}

FighterRow& Game::State::fighterRow(const std::string& uuid) {
  const auto it = fighters.find(uuid);
  // A deleted fighter keeps its row in the map, so the flag has to be tested here for it to count
  // as missing.
  if (it == fighters.end() || it->second.deleted) throw notFound("No such fighter");
  return it->second;
}

bool Game::State::owns(const Caller& c, const FighterRow& f) const {
  const auto it = accounts.find(f.accountId);
  return it != accounts.end() && it->second.owners.count(c.user->id);
}

FighterRow& Game::State::ownedFighter(const Caller& c, const std::string& uuid) {
  FighterRow& f = fighterRow(uuid);
  if (!owns(c, f)) throw forbidden();
  return f;
}

wire::Fighter Game::State::record(const FighterRow& row, bool withHistory) const {
  const SharedFighter& f = row.fighter;
  wire::Fighter r;
  r.id = row.rowId;
  r.accountId = wire::Uuid::parse(row.accountId);
  r.uuid = f.id;
  r.name = f.name;
  // The species crosses between two enums by number, so both must give a species the same value.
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
    // An item takes precedence over an action. A slot with neither still gets a row, with itemId
    // and isAction left at their defaults.
    if (s.item) {
      e.itemId = s.item->id;
      e.isAction = false;
    } else if (s.action) {
      e.isAction = true;
      if (auto combo = std::dynamic_pointer_cast<const CombinedBattleAction>(s.action)) {
        Json parts = Json::array();
        for (const auto& part : combo->components)
          parts.push_back(Json{{"id", part->id}, {"level", part->level}});
        // A combined action goes out under its first component's id, with the full list in
        // componentsJson; it must have at least one component.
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
  // Without history the field stays as constructed, rather than being set to an empty list.
  if (withHistory) {
    std::vector<wire::BattleRecord> history;
    for (const auto& b : battles) {
      if (b.attackerId != f.id && b.defenderId != f.id) continue;
      wire::BattleRecord br;
      br.id = b.id;
      br.timestamp = b.timestamp;
      br.simVersion = b.simVersion;
      // The opponent is whichever side this fighter was not on, so attacks and defences read the
      // same way.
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

wire::Account Game::State::accountRecord(const AccountRow& a) const {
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

Game::State::RecruitProgress Game::State::recruitProgress(
    const std::string& recruitAccountId) const {
  RecruitProgress p;
  bool first = true;
  for (const auto& [id, f] : fighters) {
    if (f.accountId != recruitAccountId || f.deleted) continue;
    // Name and species come from the first undeleted fighter in uuid order; level, wins, naming
    // and battles are gathered over all of the account's undeleted fighters.
    if (first) {
      p.name = f.fighter.name;
      p.species = std::string(nameOf(f.fighter.species));
      first = false;
    }
    p.level = std::max(p.level, f.fighter.level);
    p.won |= f.wins > 0;
    const auto* archetype = GrivvetConfig::getArchetypeBySpecies(f.fighter.species);
    p.named |= archetype && f.fighter.name != archetype->name;
    // Counts battles this fighter started; those it merely defended do not plant the seed.
    for (const auto& b : battles) p.battles += b.attackerId == id ? 1 : 0;
  }
  const auto account = accounts.find(recruitAccountId);
  p.registered = account != accounts.end() && account->second.email.has_value();
  if (p.battles > 0) p.completed.insert("seed_planted");
  if (p.named) p.completed.insert("named");
  if (p.registered) p.completed.insert("registered");
  if (p.won) p.completed.insert("first_win");
  // The milestones build up: level 50 inserts both level_20 and level_50.
  if (p.level >= 20) p.completed.insert("level_20");
  if (p.level >= 50) p.completed.insert("level_50");
  return p;
}

std::vector<const FighterRow*> Game::State::board(const std::string& league) const {
  std::vector<const FighterRow*> rows;
  for (const auto& [id, f] : fighters)
    if (!f.deleted && leagueFor(f.fighter.level) == league) rows.push_back(&f);
  const bool byLevel = league == "Training";
  // Level decides first and experience breaks ties: level 12 with 5 xp stands above level 11 with
  // 900. Full ties keep the map's uuid order, because the sort is stable.
  std::stable_sort(rows.begin(), rows.end(), [byLevel](const FighterRow* x, const FighterRow* y) {
    if (byLevel)
      return std::pair(x->fighter.level, x->fighter.xp) >
             std::pair(y->fighter.level, y->fighter.xp);
    return x->fighter.score > y->fighter.score;
  });
  return rows;
}

std::pair<std::string, std::int64_t> Game::State::rankOf(const FighterRow& row) const {
  const std::string league = leagueFor(row.fighter.level);
  std::int64_t rank = 0;
  for (const FighterRow* f : board(league)) {
    ++rank;
    // Compares addresses, so the row must be the store's own; a copy gets rank 0, as does a
    // deleted fighter.
    if (f == &row) return {league, rank};
  }
  return {league, 0};
}

std::optional<std::int64_t> Game::State::previousRank(const std::string& fighterId,
                                                      const std::string& league) const {
  const auto it = rankSnapshots.find(fighterId);
  // A rank from another board cannot be compared with this one, and a stored 0 means the fighter
  // had no rank then.
  if (it == rankSnapshots.end() || it->second.first != league || it->second.second == 0)
    return std::nullopt;
  return it->second.second;
}

}  // namespace grivvet::standin
