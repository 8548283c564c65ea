#pragma once
// The server's species enumeration; same values in the same order as the shared one, written by
// name.

#include <string>
#include <string_view>

namespace grivvet::protocol {

enum class Species {
  bear,
  lizard,
  fox,
  badger,
  bat,
  beetle,
  boar,
  frog,
  raccoon,
  wolf,
  owl,
  hawk,
  otter,
  scorpion,
  crane,
  pangolin,
  chameleon,
  ram,
  moth,
  salamander,
};

inline constexpr int kSpeciesCount = 20;

std::string_view speciesName(Species species);
// Exact name, letter case included; ArgumentError otherwise.
Species speciesFromJson(std::string_view name);

}  // namespace grivvet::protocol
