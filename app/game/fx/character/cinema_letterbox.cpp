#include "fx/character/cinema_letterbox.h"

namespace grivvet::fx {

LegendaryLetterbox* LegendaryLetterbox::play(Component& scene, LetterboxOptions options) {
  return scene.add(std::make_unique<LegendaryLetterbox>(options));
}

void LegendaryLetterbox::close() {
  if (!remaining_ || *remaining_ > 0.3) remaining_ = 0.3;
}

void LegendaryLetterbox::update(double dt) {
  age_ += dt;
  if (options_.seconds && !remaining_ && age_ >= options_.delay + *options_.seconds) close();
  if (remaining_ && (*remaining_ -= dt) <= 0) removeFromParent();
}

LegendaryZoom* LegendaryZoom::play(Component& scene, PositionComponent* fighter,
                                   ZoomOptions options) {
  return scene.add(std::make_unique<LegendaryZoom>(fighter, options));
}

void LegendaryZoom::close() {
  if (!remaining_) remaining_ = easeBackSeconds + options_.exit;
}

void LegendaryZoom::update(double dt) {
  age_ += dt;
  moveLeft_ = std::max(0.0, moveLeft_ - dt);
  if (options_.seconds && !remaining_ && age_ >= options_.delay + *options_.seconds) close();
  if (remaining_ && (*remaining_ -= dt) <= 0) removeFromParent();
}

}  // namespace grivvet::fx
