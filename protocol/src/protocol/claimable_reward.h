/*
 * Declares a plain value record together with the two functions that turn it into JSON and back.
 */
#pragma once
// A milestone reward a referrer can claim.

#include "protocol/json_fwd.h"

#include <cstdint>
#include <string>

namespace grivvet::protocol {

struct ClaimableReward {
  // Passed to writeRecord as the record's type name; fromJson does not use it.
  static constexpr const char* kClassName = "ClaimableReward";

  std::int64_t rewardId{0};
  std::string recruitName;
  std::string recruitSpecies;
  std::int64_t tier{0};
  std::string milestoneType;
  std::int64_t chestProgress{0};
  std::int64_t goldReward{0};
  bool claimed{false};

  Json toJson() const;
  static ClaimableReward fromJson(const Json& json);
};

}  // namespace grivvet::protocol
