#pragma once
// The additive, pulsing floor light of a sigil-like deployed entity (and of the "sigil_light_*"
// character effects): its animation tinted in a colour, revealed from its centre over 0.5 s,
// pulsing between full and 0.75 strength every 1.6 s.
// Once revealed and still, the light is drawn from a map of where each of its device pixels reads
// its texel and how much of it the clip covers, made by the painter itself with the very draw it
// replaces: the additive draw through an anti-aliased clip is Qt's slowest path, and the map
// gives the same pixels.

#include <QColor>
#include <QSizeF>

#include <memory>

#include "engine/sprite_animation.h"
#include "engine/sprite_component.h"

namespace grivvet::game {

class FloorSigilLightVisual : public SpriteAnimationComponent {
 public:
  FloorSigilLightVisual(SpriteAnimation animation, QColor color, QSizeF size);
  ~FloorSigilLightVisual() override;
  QColor color() const { return color_; }
  double revealProgress() const;
  double time() const { return time_; }

  void update(double dt) override;
  void render(QPainter& painter) override;
  void renderTree(QPainter& painter) override { PositionComponent::renderTree(painter); }

  // Tests: false draws every frame through the painter's clip (the reference).
  static void setMappedDrawAllowed(bool allowed);
  // How many pixel maps were made so far.
  int mapsMade() const { return mapsMade_; }

 protected:
  bool rendersDeferrable() const override { return false; }

 private:
  struct LightMap;
  bool renderMapped(QPainter& painter, double pulse);

  QColor color_;
  double time_ = 0;
  std::unique_ptr<LightMap> map_;
  int mapsMade_ = 0;
};

}  // namespace grivvet::game
