#pragma once
// Short codes of shared replay links: the battle record id, "-", and 16 lower-case hex digits of a
// SHA-256 digest over the share-code prefix (shared with the game server), the id, ":" and the
// seed.

#include <cstdint>
#include <string>
#include <string_view>

namespace grivvet {

struct ReplayShareCode {
  static std::string encode(int64_t battleRecordId, int64_t seed);
  static std::string token(int64_t battleRecordId, int64_t seed);
  // The 7-character prefix this build was configured with.
  static std::string_view prefix();
};

}  // namespace grivvet
