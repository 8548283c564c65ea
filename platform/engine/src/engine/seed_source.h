#pragma once
// Seeds for the generators of visuals that want one of their own (an unseeded VisualRandom, a
// swarm's or a cloud's own generator): the system's entropy, or, in a run that must draw the same
// frames every time (a bench that hashes them), the next of a fixed sequence.

#include <cstdint>

namespace grivvet {

std::uint32_t freshVisualSeed();
// From now on every fresh seed comes from the sequence that starts at `start`.
void useFixedVisualSeeds(std::uint64_t start);

}  // namespace grivvet
