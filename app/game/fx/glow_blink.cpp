#include "fx/glow_blink.h"

#include "engine/effect.h"
#include "engine/paint_effects.h"

namespace grivvet::fx {

namespace {
ElementPaletteLookup& paletteLookup() {
  static ElementPaletteLookup lookup;
  return lookup;
}

constexpr std::uint32_t kBleedGlow = 0xFFE53935u;
}  // namespace

ColorEffect* addGlowBlink(Component* sprite, QColor color, int times) {
  if (!sprite) return nullptr;
  auto effect =
      std::make_unique<ColorEffect>(color, 0.55, EffectTiming::linear(0.15).alternating(times));
  ColorEffect* raw = effect.get();
  sprite->add(std::move(effect));
  return raw;
}

void setElementPaletteLookup(ElementPaletteLookup lookup) {
  paletteLookup() = std::move(lookup);
}

std::optional<AbilityPalette> elementPalette(const std::string& element) {
  if (const auto& lookup = paletteLookup()) return lookup(element);
  return std::nullopt;
}

std::optional<QColor> damageBlinkGlow(const std::string& element) {
  if (element != "bleed") return std::nullopt;
  if (const auto& lookup = paletteLookup())
    if (auto palette = lookup("bleed")) return QColor::fromRgba(palette->glow);
  return QColor::fromRgba(kBleedGlow);
}

}  // namespace grivvet::fx
