#include "fx/fire/floor_sigil_light_visual.h"

#include "engine/paint_effects.h"

namespace grivvet::game {

FloorSigilLightVisual::FloorSigilLightVisual(SpriteAnimation animation, QColor color, QSizeF size)
    : SpriteAnimationComponent(std::move(animation), {}, size, Anchor::center), color_(color) {
  paint().nearest = true;
  paint().opacity = 0;
  add(OpacityEffect::to(1, EffectTiming::linear(0.5)));
}

}  // namespace grivvet::game
