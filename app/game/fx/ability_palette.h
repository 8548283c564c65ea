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

}  // namespace grivvet::fx
