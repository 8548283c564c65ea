/*
 * Expands one seed into four state words and steps them once per draw; doubles and bounded
 * integers come from that same stream, so call order matters.
 */
#include "engine/visual_random.h"

#include "engine/seed_source.h"

namespace grivvet {

namespace {
std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}
}  // namespace

VisualRandom::VisualRandom()
    : VisualRandom((std::uint64_t(freshVisualSeed()) << 32) ^ freshVisualSeed()) {}

VisualRandom::VisualRandom(std::uint64_t seed) {
  // splitmix64 advances seed by reference, so each word differs.
  for (auto& s : s_) s = splitmix64(seed);
}

std::uint64_t VisualRandom::nextU64() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  // Taken before s_[1] changes below.
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double VisualRandom::nextDouble() {
  // 53 bits fit a double exactly, so the largest result is 1 - 2^-53.
  return double(nextU64() >> 11) * 0x1.0p-53;
}

int VisualRandom::nextInt(int max) {
  // Returns without drawing, so the sequence does not move.
  if (max <= 0) return 0;
  return int((nextU64() >> 33) % std::uint64_t(max));
}

}  // namespace grivvet
