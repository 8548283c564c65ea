#pragma once
// VisualRandom: a generator for visuals only (sparks, swarms, world dressing), never for anything
// the battle outcome depends on. Seeded: the same seed gives the same sequence on every machine
// (xoshiro256** over a splitmix64-expanded seed). Unseeded: seeded from the system's entropy.

#include <cstdint>

namespace grivvet {

class VisualRandom {
 public:
  // Unseeded.
  VisualRandom();
  explicit VisualRandom(std::uint64_t seed);

  std::uint64_t nextU64();
  // [0, 1)
  double nextDouble();
  // [0, max); 0 when max <= 0.
  int nextInt(int max);
  // [min, max)
  double nextRange(double min, double max) { return min + (max - min) * nextDouble(); }
  bool nextBool() { return (nextU64() >> 63) != 0; }

 private:
  std::uint64_t s_[4];
};

}  // namespace grivvet
