/*
 * Describes the challenger and the reward behind a code as optional members next to one validity
 * flag.
 */
#pragma once
// Answer to a challenge code; valid false carries the reason.

#include "protocol/json_fwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct ChallengeResolution {
  static constexpr const char* kClassName = "ChallengeResolution";

  // False until set. Check it first, then still test each optional, since true does not guarantee
  // that the others are present.
  bool valid{false};
  std::optional<std::string> errorMessage;
  std::optional<std::string> challengerName;
  std::optional<std::string> challengerSpecies;
  std::optional<std::int64_t> challengerLevel;
  std::optional<std::int64_t> challengerFighterId;
  std::optional<std::int64_t> challengeId;
  // Empty means no amount was given, which differs from a reward of 0.
  std::optional<std::int64_t> recruitRewardGold;
  std::optional<std::string> recruitRewardMessage;

  Json toJson() const;
  static ChallengeResolution fromJson(const Json& json);
};

}  // namespace grivvet::protocol
