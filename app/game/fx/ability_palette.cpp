#include "fx/ability_palette.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace grivvet::fx {

std::optional<std::uint32_t> AbilityPalette::roleColor(const std::string& role) const {
  if (role == "core") return core;
  if (role == "glow") return glow;
  if (role == "spark") return spark;
  if (role == "smoke") return smoke;
  if (role == "floor") return floor;
  if (role == "white") return 0xFFFFFFFFu;
  return std::nullopt;
}

std::uint32_t remapColorRole(std::uint32_t argb, const std::string* role,
                             const AbilityPalette* palette) {
  if (!role || !palette) return argb;
  const auto c = palette->roleColor(*role);
  if (!c) return argb;
  return (argb & 0xFF000000u) | (*c & 0x00FFFFFFu);
}

std::vector<std::uint32_t> remapColorRoles(const std::vector<std::uint32_t>& colors,
                                           const std::vector<std::string>& roles,
                                           const AbilityPalette* palette) {
  if (!palette || roles.empty()) return colors;
  std::vector<std::uint32_t> out = colors;
  for (std::size_t i = 0; i < out.size() && i < roles.size(); ++i)
    out[i] = remapColorRole(out[i], &roles[i], palette);
  return out;
}

namespace {
struct Hsl {
  double h, s, l;
};
Hsl hslOf(std::uint32_t argb) {
  const double r = ((argb >> 16) & 0xFF) / 255.0, g = ((argb >> 8) & 0xFF) / 255.0,
               b = (argb & 0xFF) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = (mx + mn) / 2;
  const double d = mx - mn;
  if (d <= 0) return {0, 0, l};
  const double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  double h;
  if (mx == r)
    h = std::fmod((g - b) / d + 6, 6.0);
  else if (mx == g)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  return {h * 60, s, l};
}
std::uint32_t mixRgb(std::uint32_t a, std::uint32_t b, double t) {
  std::uint32_t out = 0xFF000000u;
  for (int shift : {16, 8, 0}) {
    const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= std::uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
  }
  return out;
}
}  // namespace

bool readsAsBlood(std::uint32_t argb) {
  const Hsl c = hslOf(argb);
  return (c.h <= 14 || c.h >= 350) && c.s >= 0.5 && c.l <= 0.62;
}

bool mustLeaveBloodBand(std::uint32_t argb) {
  static const std::uint32_t fireRoles[] = {0xFFF1B0u, 0xFF8A2Bu, 0xFFD267u, 0x4A1A10u, 0xD62F1Eu};
  const std::uint32_t rgb = argb & 0xFFFFFFu;
  if (std::find(std::begin(fireRoles), std::end(fireRoles), rgb) != std::end(fireRoles))
    return false;
  return readsAsBlood(argb);
}

std::uint32_t outOfBlood(std::uint32_t argb, std::uint32_t fallback) {
  if (!mustLeaveBloodBand(argb)) return argb;
  const std::uint32_t target = readsAsBlood(fallback) ? 0xFFFFFFFFu : fallback;
  for (int i = 1; i <= 20; ++i) {
    const std::uint32_t m = mixRgb(argb, target, i / 20.0);
    if (readsAsBlood(m)) continue;
    const Hsl c = hslOf(m);
    if ((c.h > 14 && c.h < 350) || c.l >= 0.72 || c.s <= 0.38) return m;
  }
  return target;
}

}  // namespace grivvet::fx
