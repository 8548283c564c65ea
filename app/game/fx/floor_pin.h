#pragma once
// Floor pins: things placed at a stage point stay on that point of the floor while the floor layer
// moves (pan, parallax, snapping, sway tilt). Per scene; a scene's pins and floor layer are
// forgotten when the scene goes.

#include <QPointF>

#include <functional>
#include <memory>
#include <vector>

#include "engine/component.h"

namespace grivvet {
class Game;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

class TimelinePlayer;

struct FloorPoint {
  Component::Ref<PositionComponent> layer;
  QPointF local;
  // The point in the layer's parent frame (the stage); the local point when the layer is gone.
  QPointF world() const;
};

struct FloorPin {
  FloorPoint point;
  QPointF lastWorld;
  std::function<void(QPointF)> onShift;
  std::function<bool()> isDone;
  QPointF world() const { return point.world(); }
};

void setFloorLayer(Game* game, PositionComponent* layer);
PositionComponent* floorLayerOf(Game* game);
// Each answers null when the game has no floor layer (nothing is pinned).
std::shared_ptr<FloorPin> pinToFloor(Game* game, TimelinePlayer* player, QPointF worldPoint);
std::shared_ptr<FloorPin> pinPiecesToFloor(Game* game, std::vector<PositionComponent*> pieces,
                                           QPointF worldPoint);
std::shared_ptr<FloorPin> pinPointsToFloor(Game* game, std::vector<QPointF*> points,
                                           QPointF worldPoint, std::function<bool()> isDone);
// Drops finished pins, then shifts every pin by its floor point's movement since the last sync.
void syncFloorPins(Game* game);
// Number of pins recorded for the game (tests).
int floorPinCount(Game* game);

}  // namespace grivvet::fx
