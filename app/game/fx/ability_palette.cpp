#include "fx/ability_palette.h"

namespace grivvet::fx {

std::optional<std::uint32_t> AbilityPalette::roleColor(const std::string& role) const
{
    if (role == "core") return core;
    if (role == "glow") return glow;
    if (role == "spark") return spark;
    if (role == "smoke") return smoke;
    if (role == "floor") return floor;
    if (role == "white") return 0xFFFFFFFFu;
    return std::nullopt;
}

std::uint32_t remapColorRole(std::uint32_t argb, const std::string* role,
                             const AbilityPalette* palette)
{
    if (!role || !palette)
        return argb;
    const auto c = palette->roleColor(*role);
    if (!c)
        return argb;
    return (argb & 0xFF000000u) | (*c & 0x00FFFFFFu);
}

std::vector<std::uint32_t> remapColorRoles(const std::vector<std::uint32_t>& colors,
                                           const std::vector<std::string>& roles,
                                           const AbilityPalette* palette)
{
    if (!palette || roles.empty())
        return colors;
    std::vector<std::uint32_t> out = colors;
    for (std::size_t i = 0; i < out.size() && i < roles.size(); ++i)
        out[i] = remapColorRole(out[i], &roles[i], palette);
    return out;
}

}  // namespace grivvet::fx
