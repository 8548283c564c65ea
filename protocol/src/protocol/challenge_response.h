#pragma once
// A fighter's challenge as the challenge endpoints answer it.

#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <string>

namespace grivvet::protocol {

struct ChallengeInfo {
  static constexpr const char* kClassName = "ChallengeInfo";

  std::string code;
  std::string fighterName;
  std::string fighterSpecies;
  std::int64_t fighterLevel{0};
  std::string shareUrl;
  std::int64_t timesAccepted{0};
  bool isActive{false};
  DateTime createdAt;

  Json toJson() const;
  static ChallengeInfo fromJson(const Json& json);
};

}  // namespace grivvet::protocol
