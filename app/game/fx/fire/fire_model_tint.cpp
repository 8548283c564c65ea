/*
 * Recolours fire art by brightness: a colour's luma gives its place on the fire ramp, and the same
 * place on a ladder of palette colours gives the result. The pointer-taking functions ask
 * firePaletteIsOwn first, which covers null, so they may dereference the palette afterwards.
 * Finished maps are kept for the run, and copies of a map share one memo.
 */
#include "fx/fire/fire_model_tint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>

#include "fx/ability_palette.h"
#include "visuals/bitmap_font.h"

namespace grivvet::game {

namespace {

double luma(QRgb c) {
  return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

// The first two are lumas, about 88.5 and 237.3; the other two are fractions of the way between
// them, about 0.375 and 0.70.
struct Tones {
  double dark, pale, orange, amber;
};
// Measured on the fire ramp's darkest and palest colours, the outline orange and the ball amber.
const Tones& tones() {
  static const Tones t = [] {
    Tones out{};
    out.dark = luma(0xFFB8341Au);
    out.pale = luma(0xFFFDF2ACu);
    out.orange = (luma(0xFFEE7622u) - out.dark) / (out.pale - out.dark);
    out.amber = (luma(0xFFF5BC4Fu) - out.dark) / (out.pale - out.dark);
    return out;
  }();
  return t;
}

// The result is opaque, since qRgb sets full alpha; FireToneMap puts the source's alpha back.
QRgb lerp(QRgb a, QRgb b, double f) {
  auto ch = [f](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * f)), 0, 255); };
  return qRgb(ch(qRed(a), qRed(b)), ch(qGreen(a), qGreen(b)), ch(qBlue(a), qBlue(b)));
}

FireRecolor toneMap(const fx::AbilityPalette& palette, std::array<QRgb, 3> c);

std::map<std::string, FireRecolor>& recolors() {
  static std::map<std::string, FireRecolor> cache;
  return cache;
}

}  // namespace

struct FireToneMap::State {
  QRgb dark = 0;
  std::array<QRgb, 3> c{};
  std::unordered_map<QRgb, QRgb> memo;
};

QRgb FireToneMap::operator()(QRgb x) const {
  auto it = state->memo.find(x);
  if (it != state->memo.end()) return it->second;
  const Tones& k = tones();
  // Colours beyond either end of the ramp are clamped to it. The outline orange lands exactly on
  // c[0] and the ball amber on c[1].
  const double t = std::clamp((luma(x) - k.dark) / (k.pale - k.dark), 0.0, 1.0);
  const auto& c = state->c;
  QRgb colour;
  if (t < k.orange)
    colour = lerp(state->dark, c[0], t / k.orange);
  else if (t < k.amber)
    colour = lerp(c[0], c[1], (t - k.orange) / (k.amber - k.orange));
  else
    colour = lerp(c[1], c[2], (t - k.amber) / (1 - k.amber));
  const QRgb out = (x & 0xFF000000u) | (colour & 0x00FFFFFFu);
  state->memo.emplace(x, out);
  return out;
}

namespace {

FireRecolor toneMap(const fx::AbilityPalette& palette, std::array<QRgb, 3> c) {
  // The ladder must rise in brightness, or darker fire could come out lighter than its
  // surroundings; palettes give no such order.
  std::stable_sort(c.begin(), c.end(), [](QRgb a, QRgb b) { return luma(a) < luma(b); });
  FireToneMap map{std::make_shared<FireToneMap::State>()};
  map.state->c = c;
  map.state->dark = lerp(c[0], palette.smoke, 0.45);
  return map;
}

}  // namespace

bool firePaletteIsOwn(const fx::AbilityPalette* palette) {
  return !palette || palette->name == "fire";
}

std::optional<ColorFilter> fireArtTint(const fx::AbilityPalette* palette) {
  if (firePaletteIsOwn(palette)) return std::nullopt;
  return visuals::bitmapTintFilter(QColor::fromRgba(palette->glow), 22);
}

std::optional<QRgb> fireSparkTintFor(const fx::AbilityPalette* palette) {
  if (firePaletteIsOwn(palette)) return std::nullopt;
  return palette->spark;
}

FireRecolor fireToneRecolor(const fx::AbilityPalette* palette) {
  // An empty function means no recolouring, so callers test it before calling.
  if (firePaletteIsOwn(palette)) return {};
  // Keyed by name: the first palette seen under a name decides its colours for the run.
  auto& cache = recolors();
  auto it = cache.find(palette->name);
  if (it != cache.end()) return it->second;
  return cache
      .emplace(palette->name, toneMap(*palette, {palette->glow, palette->spark, palette->core}))
      .first->second;
}

FireRecolor fireAuraRecolor(const fx::AbilityPalette& palette) {
  if (palette.name != "poison") return fireToneRecolor(&palette);
  // Held apart from the cache by name, where fireToneRecolor may store a different map for poison.
  static FireRecolor poison;
  if (!poison) poison = toneMap(palette, {palette.floor, palette.glow, palette.spark});
  return poison;
}

}  // namespace grivvet::game
