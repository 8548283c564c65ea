#include "fx/impacts/hit_fx.h"

#include "fx/ability/ability_palette.h"

namespace grivvet::game {

std::optional<QColor> damageBlinkGlow(const QString& element) {
  if (element == QLatin1String("bleed")) return QColor::fromRgba(fx::abilityPalette("bleed")->glow);
  return std::nullopt;
}

std::vector<int> splitShares(int total, int count) {
  std::vector<int> out;
  if (count <= 0) return out;
  for (int k = 0; k < count; ++k) out.push_back(total / count + (k < total % count ? 1 : 0));
  return out;
}

}  // namespace grivvet::game
