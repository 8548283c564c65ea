#pragma once
// The procedural lightning bolt of the lightning emitter.

#include <QPointF>

#include <functional>

#include "engine/component.h"
#include "fx/ability/ability_palette.h"

namespace grivvet::fx {

// A bolt from start to end: on its sixth frame it adds a white full-view flash at the flash
// priority and calls strike once; after its fourteenth frame it removes itself and calls done.
class LightningBolt : public Component {
 public:
  LightningBolt(std::function<void()> strike, std::function<void()> done)
      : strike_(std::move(strike)), done_(std::move(done)) {}
  void update(double dt) override;
  int frames() const { return frames_; }

 private:
  std::function<void()> strike_;
  std::function<void()> done_;
  int frames_ = 0;
};

LightningBolt* spawnLightningBolt(Component& scene, int flashPriority, QPointF start,
                                  std::function<void()> strike, std::function<void()> done,
                                  const fx::PaletteRef& palette, int boltPriority, QPointF end);

}  // namespace grivvet::fx
