/*
 * Describes a referrer and recruit pair with the recruit's progress, and can carry the related
 * challenge as a nested record.
 */
#pragma once
// The server's link between a referrer and one recruit.

#include "protocol/json_fwd.h"
#include "protocol/nullable.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

// A declaration is enough to name the type in Nullable; code that reads or writes the nested
// challenge needs the full definition.
struct FightMeChallenge;

struct ReferralTracking {
  static constexpr const char* kClassName = "ReferralTracking";

  std::optional<std::int64_t> id;
  Uuid referrerAccountId;
  Uuid recruitAccountId;
  std::int64_t tier{0};
  std::int64_t challengeId{0};
  Nullable<FightMeChallenge> challenge;
  std::int64_t battlesPlayed{0};
  std::int64_t levelReached{0};
  std::int64_t daysActive{0};
  bool createdOwnChallenge{false};
  bool fighterNamed{false};
  bool googleLinked{false};
  bool firstWin{false};
  std::int64_t chestProgressAwarded{0};
  DateTime recruitedAt;
  std::optional<DateTime> lastActivityAt;

  Json toJson() const;
  static ReferralTracking fromJson(const Json& json);
};

}  // namespace grivvet::protocol
