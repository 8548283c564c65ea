#include "fx/fire/fire_model_tint.h"

#include <cmath>

#include "fx/ability_palette.h"

namespace grivvet::game {

std::function<QRgb(QRgb)> fireToneRecolor(const fx::AbilityPalette* palette) {
  if (!palette || palette->name == "fire") return {};
  // Fire art colours by luminance onto the palette's glow, spark and core colours.
  const QColor glow = QColor::fromRgba(palette->glow), spark = QColor::fromRgba(palette->spark),
               core = QColor::fromRgba(palette->core);
  return [glow, spark, core](QRgb c) {
    const double l = (0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c)) / 255.0;
    const QColor& a = l < 0.5 ? glow : spark;
    const QColor& b = l < 0.5 ? spark : core;
    const double t = l < 0.5 ? l / 0.5 : (l - 0.5) / 0.5;
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return qRgba(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                 qAlpha(c));
  };
}

}  // namespace grivvet::game
