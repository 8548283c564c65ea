#pragma once
// Recolouring of fire art into another element's palette: a colour-to-colour tone map for the
// procedural fire and the aura, a colour filter for sprite art and a spark tint. None of them
// exists for the fire palette itself or for no palette: fire art keeps its own colours.

#include <QColor>

#include <functional>
#include <memory>
#include <optional>

#include "canvas/color_filter.h"

namespace grivvet::fx {
struct AbilityPalette;
}

namespace grivvet::game {

// Maps a colour and keeps its alpha byte.
using FireRecolor = std::function<QRgb(QRgb)>;

// The function object behind every recolour of this file: a memoised tone ladder shared by all
// copies made from one cache entry.
struct FireToneMap {
  struct State;
  std::shared_ptr<State> state;
  QRgb operator()(QRgb colour) const;
};

bool firePaletteIsOwn(const fx::AbilityPalette* palette);
// Sprite art's fire orange (hue 22) toward the palette's glow.
std::optional<ColorFilter> fireArtTint(const fx::AbilityPalette* palette);
std::optional<QRgb> fireSparkTintFor(const fx::AbilityPalette* palette);
// Fire tones onto the glow, spark and core colours; one function per palette name for the run.
FireRecolor fireToneRecolor(const fx::AbilityPalette* palette);
// As fireToneRecolor, except that poison maps onto its floor, glow and spark colours.
FireRecolor fireAuraRecolor(const fx::AbilityPalette& palette);

}  // namespace grivvet::game
