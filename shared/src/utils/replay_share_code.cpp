/*
 * Builds the code of a replay link from a battle record id and a seed: token hashes prefix, id and
 * seed, and encode puts the id in front. The same inputs and prefix give the same code.
 */
#include "utils/replay_share_code.h"

#include <openssl/evp.h>

#include <stdexcept>

#ifndef GRIVVET_SHARE_CODE_PREFIX
#error "GRIVVET_SHARE_CODE_PREFIX must be defined by the build"
#endif

namespace grivvet {
namespace {

constexpr std::string_view kPrefix = GRIVVET_SHARE_CODE_PREFIX;
// A prefix of another length stops the build.
static_assert(kPrefix.size() == 7, "the share-code prefix is 7 characters");

}  // namespace

std::string_view ReplayShareCode::prefix() {
  return kPrefix;
}

std::string ReplayShareCode::token(int64_t battleRecordId, int64_t seed) {
  const std::string text =
      std::string(kPrefix) + std::to_string(battleRecordId) + ":" + std::to_string(seed);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1 ||
      length != 32)
    throw std::runtime_error("SHA-256 unavailable");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(16);
  // Eight of the 32 digest bytes give 16 digits, high half first: 0xA3 becomes "a3".
  for (unsigned int i = 0; i < 8; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

std::string ReplayShareCode::encode(int64_t battleRecordId, int64_t seed) {
  return std::to_string(battleRecordId) + "-" + token(battleRecordId, seed);
}

}  // namespace grivvet
