#pragma once
// Earth pieces of the strikes: the dirt kicked up by a punch launch; the element floor bursts.

#include <QPointF>
#include <QString>

#include <optional>

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// Five dirt bits kicked at a point in a direction, landing on the fighter's floor.
void spawnPunchDirt(BattleGame& scene, FighterComponent* fighter, QPointF at, double dir);

struct FloorBurstOptions {
  QString abilityId;
  std::optional<QPointF> feet;
  PositionComponent* host = nullptr;
  bool particles = true;
  std::optional<int> priority;
  std::optional<double> seconds;
  double width = 140;
};
// The element's floor burst "floor_<element>_timeline" at a host's feet (or at `feet`).
void spawnFloorBurst(BattleGame& scene, const QString& element, const FloorBurstOptions& options);

}  // namespace grivvet::game
