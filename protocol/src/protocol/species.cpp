/*
 * Translates species to their wire names and back through one table indexed by the enum's value.
 */
#include "protocol/species.h"

#include "protocol/errors.h"

#include <array>

namespace grivvet::protocol {

namespace {
// The order must match the enum in species.h, because a position here is cast straight to a
// Species.
constexpr std::array<std::string_view, kSpeciesCount> kNames{
    "bear",  "lizard",   "fox",       "badger", "bat",  "beetle",    "boar",
    "frog",  "raccoon",  "wolf",      "owl",    "hawk", "otter",     "scorpion",
    "crane", "pangolin", "chameleon", "ram",    "moth", "salamander"};
}

std::string_view speciesName(Species species) {
  // A negative value turns into a huge index, so the size check catches it too.
  const auto i = static_cast<std::size_t>(species);
  return i < kNames.size() ? kNames[i] : std::string_view("bear");
}

Species speciesFromJson(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Species>(i);
  throw ArgumentError("Value \"" + std::string(name) + "\" cannot be converted to \"Species\"");
}

}  // namespace grivvet::protocol
