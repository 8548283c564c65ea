#pragma once
// The battle's only source of chance. The engine draws through RandomSource so tests can script
// the draws; battles use BattleRandom, which a server in any language can reproduce exactly:
//
// Seeding (SplitMix64): let x = the 64-bit battle seed as an unsigned 64-bit value (two's
// complement for a negative seed). Four times: x = x + 0x9E3779B97F4A7C15 (mod 2^64);
// z = x; z = (z xor (z >> 30)) * 0xBF58476D1CE4E5B9; z = (z xor (z >> 27)) * 0x94D049BB133111EB;
// z = z xor (z >> 31). The four results, in order, are the state words s0, s1, s2, s3.
//
// Next 64-bit output (xoshiro256**), all arithmetic mod 2^64, rotl = rotate left:
// result = rotl(s1 * 5, 7) * 9; t = s1 << 17; s2 ^= s0; s3 ^= s1; s1 ^= s2; s0 ^= s3; s2 ^= t;
// s3 = rotl(s3, 45); return result.
//
// nextInt(bound), bound >= 1 (Lemire's unbiased multiply-and-reject on 64 bits):
// m = next() * bound as a 128-bit product; l = low 64 bits of m. When l < bound:
// threshold = (2^64 - bound) mod bound; while l < threshold: m = next() * bound, l = low 64 bits.
// Return the high 64 bits of m (a value in 0 .. bound - 1).

#include <cstdint>

namespace grivvet {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A uniformly distributed integer in 0 .. bound - 1; bound must be at least 1.
  virtual int64_t nextInt(int64_t bound) = 0;
};

class BattleRandom final : public RandomSource {
 public:
  explicit BattleRandom(int64_t seed);
  uint64_t next();
  int64_t nextInt(int64_t bound) override;

 private:
  uint64_t s_[4];
};

}  // namespace grivvet
