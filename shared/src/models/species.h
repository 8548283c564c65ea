#pragma once
// The twenty species. The index order is shared with the server protocol; JSON writes the name.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace grivvet {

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
  salamander
};

inline constexpr int kSpeciesCount = 20;

const std::array<Species, kSpeciesCount>& allSpecies();
std::string_view nameOf(Species s);
// The name with its first letter upper-cased ("Raccoon").
std::string displayName(Species s);
// "Species.owl"
std::string toString(Species s);
// The species whose name equals the text lower-cased (nothing trimmed), or none.
std::optional<Species> speciesFromString(std::string_view text);

}  // namespace grivvet
