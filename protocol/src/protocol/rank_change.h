#pragma once
// How a fighter's place in its league moved since the last rank snapshot.

#include "protocol/json_fwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct RankChange {
  static constexpr const char* kClassName = "RankChange";

  std::string league;
  std::int64_t currentRank{0};
  std::optional<std::int64_t> previousRank;

  Json toJson() const;
  static RankChange fromJson(const Json& json);
};

}  // namespace grivvet::protocol
