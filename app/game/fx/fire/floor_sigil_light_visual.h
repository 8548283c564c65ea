#pragma once
// The additive, pulsing floor light of a sigil-like deployed entity (and of the "sigil_light_*"
// character effects): its animation tinted in a colour, revealed from its centre over 0.5 s,
// pulsing between full and 0.75 strength every 1.6 s.

#include <QColor>
#include <QSizeF>

#include "engine/sprite_animation.h"
#include "engine/sprite_component.h"

namespace grivvet::game {

class FloorSigilLightVisual : public SpriteAnimationComponent {
 public:
  FloorSigilLightVisual(SpriteAnimation animation, QColor color, QSizeF size);
  QColor color() const { return color_; }
  double revealProgress() const;
  double time() const { return time_; }

  void update(double dt) override;
  void render(QPainter& painter) override;
  void renderTree(QPainter& painter) override { PositionComponent::renderTree(painter); }

 protected:
  bool rendersDeferrable() const override { return false; }

 private:
  // The revealed light from a kept picture; false (nothing drawn) where the painter needs the
  // general path.
  bool drawRevealed(QPainter& painter, double pulse) const;
  QColor color_;
  double time_ = 0;
};

}  // namespace grivvet::game
