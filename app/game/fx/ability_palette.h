#pragma once
// Element palettes: the colours each element paints with, and the rule that outside fire no
// effect paints a colour that reads as blood. The element rows are shared constants: a palette
// has no value equality, two palettes are "the same" only when they are the same object (compare
// the PaletteRef pointers). Which element an ability paints with is fx/ability/ability_palette.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grivvet::fx {

struct AbilityPalette {
  std::string name;  // the element the palette belongs to
  std::uint32_t core = 0xFFFFFFFFu;
  std::uint32_t glow = 0xFFFFFFFFu;
  std::uint32_t spark = 0xFFFFFFFFu;
  std::uint32_t smoke = 0xFFFFFFFFu;
  std::uint32_t floor = 0xFFFFFFFFu;

  // "core", "glow", "spark", "smoke", "floor", and "white" (opaque white); none for other names.
  std::optional<std::uint32_t> roleColor(std::string_view role) const;
  std::vector<std::uint32_t> colors() const;    // core, glow, spark, smoke, floor
  std::vector<std::uint32_t> burst() const;     // spark, glow, glow, smoke
  std::vector<std::uint32_t> ramp() const;      // core, spark, glow, smoke
  std::vector<std::uint32_t> tactical() const;  // ramp, each 30 % toward grey
  std::vector<std::uint32_t> support() const;
  std::vector<std::uint32_t> heal() const;
};

// Table rows live for the whole process; palettes made by the blood rule or for an ability are new.
using PaletteRef = std::shared_ptr<const AbilityPalette>;

// The element table's row; any other name (or an empty one) gives the "physical" row.
const PaletteRef& abilityPalette(std::string_view element);
// The element's row with every colour that reads as blood moved out of the band; cached per name
// (the name exactly as passed).
const PaletteRef& effectPalette(std::string_view element);
// The palette itself when no colour must leave the band, else a new palette.
PaletteRef withoutBlood(const PaletteRef& palette);

// Tint of hit sprites and hit sparks of an element; none for "physical", "bleed" and reds.
std::optional<std::uint32_t> hitSpriteTintFor(std::string_view element);

// Hue at most 14 or at least 350 degrees, saturation at least 0.5, lightness at most 0.62, all
// inclusive, in the standard HSL reading (hue 0..360, saturation and lightness 0..1).
bool inBloodBand(double hue, double saturation, double lightness);
bool readsAsBlood(std::uint32_t argb);
// One of the five fire colours (alpha ignored): fire's own reds stay.
bool ownedByAnotherElement(std::uint32_t argb);
bool mustLeaveBloodBand(std::uint32_t argb);
// The colour moved out of the band toward the target in twentieths (toward white when the target
// reads as blood itself); the colour unchanged when it need not move.
std::uint32_t outOfBlood(std::uint32_t argb, std::uint32_t toward);

// Linear mix of all four channels.
std::uint32_t mixArgb(std::uint32_t a, std::uint32_t b, double t);
std::uint32_t withAlpha(std::uint32_t argb, double alpha);

// Keeps the integer's alpha and takes the RGB of the palette's role colour; unchanged without a
// palette, a role, or a role that names no colour.
std::uint32_t remapColorRole(std::uint32_t argb, const std::string* role,
                             const AbilityPalette* palette);
std::vector<std::uint32_t> remapColorRoles(const std::vector<std::uint32_t>& colors,
                                           const std::vector<std::string>& roles,
                                           const AbilityPalette* palette);

}  // namespace grivvet::fx
