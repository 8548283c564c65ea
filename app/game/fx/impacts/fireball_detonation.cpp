#include "fx/impacts/fireball_detonation.h"

#include <memory>

#include "engine/position_component.h"
#include "fx/fire/procedural_fireball.h"

namespace grivvet::game {

void detonateFireballAt(Component& scene, PositionComponent* target, double size) {
  if (!target) return;
  const QPointF point = target->absolutePosition() - QPointF(0, 0.45 * target->height());
  // The ball follows a carrier; one that leaves at once leaves the blast where it burst.
  auto* carrier = scene.addNew<PositionComponent>(point, QSizeF(0, 0));
  ProceduralFireball::Options options;
  options.explodeOnArrival = false;
  options.priority = 100;
  auto ball = std::make_unique<ProceduralFireball>(carrier, point, point, size, options);
  ball->detonateAt(point);
  scene.add(std::move(ball));
  carrier->removeFromParent();
}

}  // namespace grivvet::game
