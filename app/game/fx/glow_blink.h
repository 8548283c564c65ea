#pragma once
// Short colour blinks on a sprite: the glow blink of a hit, and which hits get one.

#include <QColor>

#include <functional>
#include <optional>
#include <string>

#include "fx/ability_palette.h"

namespace grivvet {
class Component;
class ColorEffect;
}  // namespace grivvet

namespace grivvet::fx {

// Adds to the sprite (a component with a paint) a colour effect that tints its opaque pixels with
// the colour, rising to 0.55 in 0.15 s and back in 0.15 s, `times` times, then removes itself and
// gives the sprite back the filter it had. Returns the effect, or null when there is no sprite.
ColorEffect* addGlowBlink(Component* sprite, QColor color, int times);

// Where the palettes of elements come from; the ability playback registers its table. Without
// one, the built-in bleed colours are used.
using ElementPaletteLookup = std::function<std::optional<AbilityPalette>(const std::string&)>;
void setElementPaletteLookup(ElementPaletteLookup lookup);
// The registered palette of an element, or none.
std::optional<AbilityPalette> elementPalette(const std::string& element);

// The glow colour a hit of the element blinks with: the bleed palette's glow for "bleed", none
// for every other element (those take the plain damage flash).
std::optional<QColor> damageBlinkGlow(const std::string& element);

}  // namespace grivvet::fx
