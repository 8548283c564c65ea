/*
 * Supplies each element's colours and keeps effects outside fire from painting colours that read
 * as blood. abilityPalette looks up a constant row; effectPalette passes it through withoutBlood,
 * which tests the colours with mustLeaveBloodBand and moves them with outOfBlood, and caches the
 * result. Palettes are handed around as shared pointers whose identity matters, so an unchanged
 * palette comes back as the same object. The remaining functions derive colour lists from a
 * palette or recolour by role name.
 */
#include "fx/ability_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_set>
#include <utility>

namespace grivvet::fx {

namespace {

// Colours are 0xAARRGGBB in the order core, glow, spark, smoke, floor; swapping two still
// compiles.
PaletteRef row(const char* name, std::uint32_t core, std::uint32_t glow, std::uint32_t spark,
               std::uint32_t smoke, std::uint32_t floor) {
  return std::make_shared<const AbilityPalette>(
      AbilityPalette{name, core, glow, spark, smoke, floor});
}

// Built once and never freed: rows are compared by identity for the life of the process.
const std::map<std::string, PaletteRef, std::less<>>& elementTable() {
  static const auto* table = new std::map<std::string, PaletteRef, std::less<>>{
      {"wildfire", row("wildfire", 0xFFC8F8FF, 0xFF3FE8FF, 0xFFFFE082, 0xFF1AA6D9, 0xFF1AA6D9)},
      {"physical", row("physical", 0xFFFFFFFF, 0xFFF3E9D2, 0xFFFFF6E0, 0xFF6E655A, 0xFFC8B48E)},
      {"fire", row("fire", 0xFFFFF1B0, 0xFFFF8A2B, 0xFFFFD267, 0xFF4A1A10, 0xFFD62F1E)},
      {"bleed", row("bleed", 0xFFFFEAF8, 0xFFF24FC2, 0xFFFF9EDB, 0xFF2B0C30, 0xFFA92F8C)},
      {"electric", row("electric", 0xFFFFFFFF, 0xFFFFE95C, 0xFFFFF9C4, 0xFF1E2A5A, 0xFFF0C93A)},
      {"poison", row("poison", 0xFFF4FFB8, 0xFFB5E61D, 0xFFD9FF57, 0xFF3B4E12, 0xFF7CB41E)},
      {"nature", row("nature", 0xFFE1FFE6, 0xFF52FF90, 0xFF9AFFB2, 0xFF226835, 0xFF32BC43)},
      {"wind", row("wind", 0xFFFFFFFF, 0xFFCDEFEA, 0xFFEFFFFC, 0xFF8DA6AB, 0xFFA6D3CC)},
      {"tech", row("tech", 0xFFFFF1B0, 0xFFE8A92E, 0xFFFFD24A, 0xFF2A1A06, 0xFF8A5A12)},
      {"aether", row("aether", 0xFFB8F8E0, 0xFF50C0B0, 0xFF70D0C0, 0xFF185848, 0xFF309080)},
      {"shadow", row("shadow", 0xFFF4E4FF, 0xFFA66BFF, 0xFFF4E4FF, 0xFF27123F, 0xFF6A35D6)},
  };
  return *table;
}

struct Hsl {
  double h, s, l;
};

Hsl hslOf(std::uint32_t argb) {
  const double r = ((argb >> 16) & 0xFF) / 255.0;
  const double g = ((argb >> 8) & 0xFF) / 255.0;
  const double b = (argb & 0xFF) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = (mx + mn) / 2;
  const double d = mx - mn;
  // Greys leave here: for black and white the divisor below would be 0. With d above 0, lightness
  // lies strictly between 0 and 1, so the divisor is positive.
  if (d <= 0) return {0, 0, l};
  const double s = d / (1 - std::abs(2 * l - 1));
  double h;
  if (mx == r)
    h = std::fmod((g - b) / d, 6.0);
  else if (mx == g)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  h *= 60;
  // A red with more blue than green comes out negative: (255, 0, 51) gives -0.2, so -12, which
  // wraps to 348.
  if (h < 0) h += 360;
  return {h, s, l};
}

std::uint32_t channel(std::uint32_t argb, int shift) {
  return (argb >> shift) & 0xFFu;
}

}  // namespace

std::optional<std::uint32_t> AbilityPalette::roleColor(std::string_view role) const {
  if (role == "core") return core;
  if (role == "glow") return glow;
  if (role == "spark") return spark;
  if (role == "smoke") return smoke;
  if (role == "floor") return floor;
  if (role == "white") return 0xFFFFFFFFu;
  return std::nullopt;
}

std::vector<std::uint32_t> AbilityPalette::colors() const {
  return {core, glow, spark, smoke, floor};
}
std::vector<std::uint32_t> AbilityPalette::burst() const {
  return {spark, glow, glow, smoke};
}
std::vector<std::uint32_t> AbilityPalette::ramp() const {
  return {core, spark, glow, smoke};
}

std::vector<std::uint32_t> AbilityPalette::tactical() const {
  std::vector<std::uint32_t> out;
  // A channel of 255 becomes 255 - 0.3 x 127 = 216.9, rounded to 217; opaque colours stay opaque
  // because the grey is opaque too.
  for (std::uint32_t c : ramp()) out.push_back(mixArgb(c, 0xFF808080u, 0.3));
  return out;
}

std::vector<std::uint32_t> AbilityPalette::support() const {
  return {mixArgb(glow, 0xFFFFFFFFu, 0.5), mixArgb(spark, 0xFFFFFFFFu, 0.5), core,
          withAlpha(smoke, 0.5)};
}

std::vector<std::uint32_t> AbilityPalette::heal() const {
  return {core, core, glow, spark, withAlpha(floor, 0.4)};
}

std::uint32_t mixArgb(std::uint32_t a, std::uint32_t b, double t) {
  std::uint32_t out = 0;
  for (int shift : {24, 16, 8, 0}) {
    const double ca = channel(a, shift), cb = channel(b, shift);
    const long v = std::lround(ca + (cb - ca) * t);
    // A t outside 0..1 can push a channel past its byte; unclamped, it would spill into its
    // neighbours.
    out |= std::uint32_t(std::clamp(v, 0L, 255L)) << shift;
  }
  return out;
}

// Replaces the old alpha instead of scaling it: 0.5 gives 127.5, rounded to 128.
std::uint32_t withAlpha(std::uint32_t argb, double alpha) {
  const long a = std::clamp(std::lround(alpha * 255), 0L, 255L);
  return (std::uint32_t(a) << 24) | (argb & 0x00FFFFFFu);
}

const PaletteRef& abilityPalette(std::string_view element) {
  const auto& table = elementTable();
  const auto it = table.find(element);
  // The fallback is dereferenced unchecked, so the physical row has to stay in the table.
  return it != table.end() ? it->second : table.find("physical")->second;
}

const PaletteRef& effectPalette(std::string_view element) {
  // UI thread only; entries are never removed, so references stay valid.
  static auto* cache = new std::map<std::string, PaletteRef, std::less<>>;
  if (const auto it = cache->find(element); it != cache->end()) return it->second;
  return cache->emplace(std::string(element), withoutBlood(abilityPalette(element))).first->second;
}

PaletteRef withoutBlood(const PaletteRef& palette) {
  const auto colors = palette->colors();
  if (std::none_of(colors.begin(), colors.end(), mustLeaveBloodBand)) return palette;
  // All five colours head for the original core, not the moved one. If that core reads as blood
  // itself, outOfBlood sends them toward white instead.
  const std::uint32_t core = palette->core;
  return std::make_shared<const AbilityPalette>(
      AbilityPalette{palette->name, outOfBlood(palette->core, core),
                     outOfBlood(palette->glow, core), outOfBlood(palette->spark, core),
                     outOfBlood(palette->smoke, core), outOfBlood(palette->floor, core)});
}

bool inBloodBand(double hue, double saturation, double lightness) {
  return (hue <= 14 || hue >= 350) && saturation >= 0.5 && lightness <= 0.62;
}

bool readsAsBlood(std::uint32_t argb) {
  const Hsl c = hslOf(argb);
  return inBloodBand(c.h, c.s, c.l);
}

bool ownedByAnotherElement(std::uint32_t argb) {
  // Must read the raw row: effectPalette("fire") would reach this function again through
  // withoutBlood while the static is still being initialised.
  static const std::unordered_set<std::uint32_t>* fireRoles = [] {
    auto* roles = new std::unordered_set<std::uint32_t>;
    for (std::uint32_t c : abilityPalette("fire")->colors()) roles->insert(c & 0x00FFFFFFu);
    return roles;
  }();
  return fireRoles->count(argb & 0x00FFFFFFu) > 0;
}

// The exemption is per exact RGB value, whatever palette it sits in: fire's 0xFFD62F1E (hue about
// 5.5, saturation 0.75, lightness 0.48) stays, while 0xFFD62F1F must move.
bool mustLeaveBloodBand(std::uint32_t argb) {
  return readsAsBlood(argb) && !ownedByAnotherElement(argb);
}

std::uint32_t outOfBlood(std::uint32_t argb, std::uint32_t toward) {
  if (!mustLeaveBloodBand(argb)) return argb;
  const std::uint32_t target = readsAsBlood(toward) ? 0xFFFFFFFFu : toward;
  for (int i = 1; i <= 20; ++i) {
    const std::uint32_t m = mixArgb(argb, target, i / 20.0);
    if (readsAsBlood(m)) continue;
    const Hsl c = hslOf(m);
    // Just outside the band is not enough: the hue must leave the reds, or lightness reach 0.72,
    // or saturation fall to 0.38. Pure red toward white leaves the band at i = 5 (lightness 0.63)
    // but is returned at i = 9 as 0xFFFF7373, lightness 0.73.
    if ((c.h > 14 && c.h < 350) || c.l >= 0.72 || c.s <= 0.38) return m;
  }
  // Reached when not even the target has that margin, for example a red hue at lightness 0.65.
  return target;
}

std::optional<std::uint32_t> hitSpriteTintFor(std::string_view element) {
  if (element == "physical" || element == "bleed") return std::nullopt;
  const std::uint32_t glow = abilityPalette(element)->glow;
  if (mustLeaveBloodBand(glow)) return std::nullopt;
  return glow;
}

std::uint32_t remapColorRole(std::uint32_t argb, const std::string* role,
                             const AbilityPalette* palette) {
  if (!role || !palette) return argb;
  const auto c = palette->roleColor(*role);
  if (!c) return argb;
  // 0x80FFFFFF with fire's glow becomes 0x80FF8A2B, so a translucent colour stays translucent.
  return (argb & 0xFF000000u) | (*c & 0x00FFFFFFu);
}

std::vector<std::uint32_t> remapColorRoles(const std::vector<std::uint32_t>& colors,
                                           const std::vector<std::string>& roles,
                                           const AbilityPalette* palette) {
  if (!palette || roles.empty()) return colors;
  std::vector<std::uint32_t> out = colors;
  // Roles pair with colours by position; colours without a role stay as they are and surplus roles
  // are ignored.
  for (std::size_t i = 0; i < out.size() && i < roles.size(); ++i)
    out[i] = remapColorRole(out[i], &roles[i], palette);
  return out;
}

}  // namespace grivvet::fx
