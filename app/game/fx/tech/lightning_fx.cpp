#include "fx/tech/lightning_fx.h"

namespace grivvet::fx {

void LightningBolt::update(double) {
  ++frames_;
  if (frames_ == 6 && strike_) std::exchange(strike_, nullptr)();
  if (frames_ == 15) {
    removeFromParent();
    if (done_) std::exchange(done_, nullptr)();
  }
}

LightningBolt* spawnLightningBolt(Component& scene, int, QPointF, std::function<void()> strike,
                                  std::function<void()> done, const fx::PaletteRef&, int, QPointF) {
  return scene.add(std::make_unique<LightningBolt>(std::move(strike), std::move(done)));
}

}  // namespace grivvet::fx
