#pragma once
// The floor burst of an element: "floor_<element>_timeline" at a fighter's feet or a floor point.
// For now only what the hit effects need; the earth effects fill the rest in.

#include <QPointF>
#include <QString>

#include <optional>

#include "simulation/battle_action.h"

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet
namespace grivvet::fx {
class TimelinePlayer;
}

namespace grivvet::game {

struct FloorBurstOptions {
  PositionComponent* host = nullptr;
  std::optional<double> seconds;
  QString abilityId;
  std::optional<QPointF> feet;
  double width = 140;
  std::optional<int> priority;
};

// The player of the element's floor burst timeline, or null when it has none loaded.
fx::TimelinePlayer* spawnFloorBurst(Component& scene, const QString& element,
                                    const FloorBurstOptions& options = {});
// "nature" for the drains that bloom green, else the element of the ability's palette.
QString floorElementFor(const BattleAction& action);

}  // namespace grivvet::game
