#pragma once
// The server's stored fighter: base stats as JSON text, slots as rows, counters and ranking marks.

#include "protocol/battle_record.h"
#include "protocol/entry_slot.h"
#include "protocol/friendship.h"
#include "protocol/json_fwd.h"
#include "protocol/nullable.h"
#include "protocol/species.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::protocol {

struct Account;

struct Fighter {
  static constexpr const char* kClassName = "Fighter";

  std::optional<std::int64_t> id;
  std::optional<Uuid> accountId;
  Nullable<Account> account;
  std::string uuid;
  std::string name;
  Species species{Species::bear};
  std::int64_t level{0};
  std::int64_t xp{0};
  std::int64_t gold{0};
  std::int64_t wins{0};
  std::int64_t losses{0};
  std::optional<std::int64_t> score;
  std::optional<std::string> league;
  std::optional<std::string> baseStats;
  std::optional<std::string> countryCode;
  // Written as "slots"; the member name avoids the Qt keyword macro.
  std::optional<std::vector<EntrySlot>> slotRows;
  std::optional<bool> deleted;
  std::optional<DateTime> lastHistoryViewedAt;
  std::optional<DateTime> lastOfflineCheckAt;
  std::optional<std::int64_t> previousRank;
  std::optional<DateTime> rankSnapshotAt;
  std::optional<std::int64_t> lastSeenRank;
  std::optional<std::vector<BattleRecord>> battleHistory;
  std::optional<std::vector<Friendship>> friendshipsA;
  std::optional<std::vector<Friendship>> friendshipsB;

  Json toJson() const;
  static Fighter fromJson(const Json& json);
};

}  // namespace grivvet::protocol
