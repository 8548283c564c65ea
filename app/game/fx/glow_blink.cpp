/*
 * Builds the blink as a timed colour effect, gives its ownership to the sprite and hands the
 * caller a borrowed pointer.
 */
#include "fx/glow_blink.h"

#include "engine/effect.h"
#include "engine/paint_effects.h"

namespace grivvet::fx {

ColorEffect* addGlowBlink(Component* sprite, QColor color, int times) {
  if (!sprite) return nullptr;
  auto effect =
      std::make_unique<ColorEffect>(color, 0.55, EffectTiming::linear(0.15).alternating(times));
  // Taken before the move, which leaves effect null.
  ColorEffect* raw = effect.get();
  sprite->add(std::move(effect));
  return raw;
}

}  // namespace grivvet::fx
