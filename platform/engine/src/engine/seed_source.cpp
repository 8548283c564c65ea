/*
 * Supplies 32-bit seeds from std::random_device or, once switched to fixed seeds, from a scrambled
 * atomic counter, so the same start yields the same seeds in call order.
 */
#include "engine/seed_source.h"

#include <atomic>
#include <random>

namespace grivvet {

namespace {

std::atomic<bool> fixedSeeds{false};
std::atomic<std::uint64_t> nextSeed{0};

}  // namespace

std::uint32_t freshVisualSeed() {
  if (!fixedSeeds.load(std::memory_order_relaxed)) return std::random_device{}();
  // splitmix64 of the sequence's next number.
  std::uint64_t z = nextSeed.fetch_add(1) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  // Keeps the upper half of the mixed 64 bits.
  return std::uint32_t((z ^ (z >> 31)) >> 32);
}

void useFixedVisualSeeds(std::uint64_t start) {
  nextSeed.store(start);
  fixedSeeds.store(true);
}

}  // namespace grivvet
