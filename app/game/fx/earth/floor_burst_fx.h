#pragma once
// Floor bursts at a fighter's feet, and which element an ability's floor burst takes. The burst
// is quiet until the earth family is built; the element rule is real.

#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <optional>
#include <string>

namespace grivvet {
class BattleAction;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

class FxHost;
class TimelinePlayer;

// "nature" for "bat_dive" and "moth_siphon", else the ability palette's element.
std::string floorElementFor(const BattleAction& ability);

struct FloorBurstOptions {
  QString abilityId;
  PositionComponent* host = nullptr;
  std::optional<QPointF> feet;
  std::optional<int> priority;
  double seconds = 1;
  double width = 140;
};
// The element's floor burst timeline at the host's feet (or at `feet`); none without it.
TimelinePlayer* spawnFloorBurst(FxHost& scene, const std::string& element,
                                const FloorBurstOptions& options);

}  // namespace grivvet::fx
