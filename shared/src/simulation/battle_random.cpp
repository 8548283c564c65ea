/*
 * Produces the repeatable draws of a battle. The constructor spreads the seed over four state
 * words, next advances them, and nextInt maps outputs to a range. Adding, dropping or reordering a
 * draw changes every later result.
 */
#include "simulation/battle_random.h"

#include <stdexcept>

namespace grivvet {
namespace {

// k must stay within 1 to 63, since a shift by 64 is undefined.
constexpr uint64_t rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

BattleRandom::BattleRandom(int64_t seed) {
  uint64_t x = static_cast<uint64_t>(seed);
  for (uint64_t& word : s_) {
    x += 0x9E3779B97F4A7C15ULL;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    word = z ^ (z >> 31);
  }
}

uint64_t BattleRandom::next() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int64_t BattleRandom::nextInt(int64_t bound) {
  if (bound < 1) throw std::invalid_argument("nextInt bound must be at least 1");
  const uint64_t b = static_cast<uint64_t>(bound);
  unsigned __int128 m = static_cast<unsigned __int128>(next()) * b;
  uint64_t low = static_cast<uint64_t>(m);
  if (low < b) {
    // The remainder is computed only when low is below b. For b = 6 the threshold is 4, so a low
    // half of 0 to 3 is drawn again.
    const uint64_t threshold = (0 - b) % b;
    while (low < threshold) {
      m = static_cast<unsigned __int128>(next()) * b;
      low = static_cast<uint64_t>(m);
    }
  }
  return static_cast<int64_t>(m >> 64);
}

}  // namespace grivvet
