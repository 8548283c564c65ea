#pragma once
// The one generator behind the cinematics' visual randomness (streaks, focus lines, pillars'
// particles, landing dust, strike spots). Seeded from the system by default, so every play looks
// a little different; a bench or test seeds it so a run repeats. Never used by the simulation.

#include <cstdint>
#include <random>

namespace grivvet::game {

std::mt19937& cinematicRandom();
// Restarts the generator from `seed`.
void seedCinematicRandom(std::uint64_t seed);
// A fresh seed for an effect's own generator, drawn from the shared one.
inline std::uint32_t nextCinematicSeed() {
  return std::uint32_t(cinematicRandom()());
}

}  // namespace grivvet::game
