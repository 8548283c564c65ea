#pragma once
// Battles fought against a fighter while its player was away, with their totals.

#include "protocol/json_fwd.h"
#include "protocol/offline_battle_result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace grivvet::protocol {

struct OfflineBattleSummary {
  static constexpr const char* kClassName = "OfflineBattleSummary";

  std::vector<OfflineBattleResult> results;
  std::int64_t totalGoldEarned{0};
  std::int64_t totalXpEarned{0};
  std::int64_t wins{0};
  std::int64_t losses{0};

  Json toJson() const;
  static OfflineBattleSummary fromJson(const Json& json);
};

}  // namespace grivvet::protocol
