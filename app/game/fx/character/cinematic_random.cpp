/*
 * Keeps one generator for the whole process; reseeding folds a 64-bit seed's two halves together
 * into 32 bits.
 */
#include "fx/character/cinematic_random.h"

#include "engine/seed_source.h"

namespace grivvet::game {

std::mt19937& cinematicRandom() {
  static std::mt19937 generator{freshVisualSeed()};
  return generator;
}

void seedCinematicRandom(std::uint64_t seed) {
  cinematicRandom().seed(std::uint32_t(seed ^ (seed >> 32)));
}

}  // namespace grivvet::game
