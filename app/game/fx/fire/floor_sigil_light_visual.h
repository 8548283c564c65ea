#pragma once
// A floor sigil drawn from an animation strip, lit in a colour and revealed over 0.5 s.

#include <QColor>
#include <QSizeF>

#include "engine/sprite_animation.h"
#include "engine/sprite_component.h"

namespace grivvet::game {

class FloorSigilLightVisual : public SpriteAnimationComponent {
 public:
  FloorSigilLightVisual(SpriteAnimation animation, QColor color, QSizeF size);
  QColor color() const { return color_; }

 private:
  QColor color_;
};

}  // namespace grivvet::game
