/*
 * Converts species to and from text and offers the full list of them. Everything rests on the
 * enumerators running from 0 without gaps in the same order as the name table: nameOf indexes the
 * table, allSpecies casts each number to a species, and speciesFromString casts the position of
 * the match. Display and debug texts are built on nameOf.
 */
#include "models/species.h"

#include <cctype>

namespace grivvet {
namespace {
// With more names than kSpeciesCount this does not compile, but with fewer the remaining entries
// would silently be empty texts, so the count, the enum and the table have to change together.
constexpr std::array<std::string_view, kSpeciesCount> kNames{
    "bear",  "lizard",   "fox",       "badger", "bat",  "beetle",    "boar",
    "frog",  "raccoon",  "wolf",      "owl",    "hawk", "otter",     "scorpion",
    "crane", "pangolin", "chameleon", "ram",    "moth", "salamander"};
}  // namespace

const std::array<Species, kSpeciesCount>& allSpecies() {
  // Filled once, on the first call, and then shared. The returned reference stays valid between
  // calls and needs no copy.
  static const std::array<Species, kSpeciesCount> values = [] {
    std::array<Species, kSpeciesCount> v{};
    for (int i = 0; i < kSpeciesCount; ++i)
      v[static_cast<std::size_t>(i)] = static_cast<Species>(i);
    return v;
  }();
  return values;
}

std::string_view nameOf(Species s) {
  return kNames[static_cast<std::size_t>(s)];
}

std::string displayName(Species s) {
  std::string n(nameOf(s));
  // The cast to unsigned char matters because toupper is undefined for negative char values.
  // Writing to the first letter relies on no name being empty.
  n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
  return n;
}

std::string toString(Species s) {
  return "Species." + std::string(nameOf(s));
}

std::optional<Species> speciesFromString(std::string_view text) {
  std::string lower(text);
  // Works on a copy, so the caller's text is untouched. "FOX" becomes "fox" and matches index 2,
  // while " fox" with a leading space matches nothing.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == lower) return static_cast<Species>(i);
  return std::nullopt;
}

}  // namespace grivvet
