#pragma once
// The colours of one element as effects use them: five role colours that clip colours can be
// remapped onto ("core", "glow", "spark", "smoke", "floor", plus "white").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::fx {

struct AbilityPalette {
  std::string name;
  std::uint32_t core = 0xFFFFFFFFu;
  std::uint32_t glow = 0xFFFFFFFFu;
  std::uint32_t spark = 0xFFFFFFFFu;
  std::uint32_t smoke = 0xFFFFFFFFu;
  std::uint32_t floor = 0xFFFFFFFFu;

  // The colour of a role, or none for a name that is no role.
  std::optional<std::uint32_t> roleColor(const std::string& role) const;
};

// Keeps the colour's alpha and takes the RGB of the role colour; unchanged without a palette or
// a known role.
std::uint32_t remapColorRole(std::uint32_t argb, const std::string* role,
                             const AbilityPalette* palette);
std::vector<std::uint32_t> remapColorRoles(const std::vector<std::uint32_t>& colors,
                                           const std::vector<std::string>& roles,
                                           const AbilityPalette* palette);

// The blood band in the HSL reading: hue at most 14 or at least 350 degrees, saturation at least
// 0.5, lightness at most 0.62 (bounds inclusive).
bool readsAsBlood(std::uint32_t argb);
// Reads as blood and is not one of the fire palette's own colours.
bool mustLeaveBloodBand(std::uint32_t argb);
// The colour moved out of the blood band toward the fallback (white when the fallback reads as
// blood itself), in twentieths; unchanged when it need not leave the band.
std::uint32_t outOfBlood(std::uint32_t argb, std::uint32_t fallback);

}  // namespace grivvet::fx
