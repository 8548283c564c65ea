#pragma once
// Short colour blinks on a sprite: the glow blink of a hit.

#include <QColor>

namespace grivvet {
class Component;
class ColorEffect;
}  // namespace grivvet

namespace grivvet::fx {

// Adds to the sprite (a component with a paint) a colour effect that tints its opaque pixels with
// the colour, rising to 0.55 in 0.15 s and back in 0.15 s, `times` times, then removes itself and
// gives the sprite back the filter it had. Returns the effect, or null when there is no sprite.
ColorEffect* addGlowBlink(Component* sprite, QColor color, int times);

}  // namespace grivvet::fx
