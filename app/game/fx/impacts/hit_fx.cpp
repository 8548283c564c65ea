/*
 * Matches the element string exactly, case included, so only "bleed" gets a glow colour.
 */
#include "fx/impacts/hit_fx.h"

#include "fx/ability/ability_palette.h"

namespace grivvet::game {

std::optional<QColor> damageBlinkGlow(const QString& element) {
  if (element == QLatin1String("bleed")) return QColor::fromRgba(fx::abilityPalette("bleed")->glow);
  return std::nullopt;
}

}  // namespace grivvet::game
