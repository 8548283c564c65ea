#pragma once
// Short buff and debuff reactions: the element charge-up at a fighter's feet, the defence-down
// flash with its tumbling icon, an attack stat rise, and the air streaks of a dash.

#include <QColor>
#include <QPointF>
#include <QString>

#include <vector>

#include "engine/completion.h"
#include "engine/position_component.h"

namespace grivvet::game {

struct ChargeOptions {
  QString abilityId;
  std::vector<QColor> accentColors;
  double seconds = 0.5;
};
// Completes `seconds` of game time after the call.
Completion::Awaiter spawnChargeFx(Component& scene, QPointF feet, QColor colour,
                                  const QString& element, PositionComponent* fighter,
                                  const ChargeOptions& options = {});
// The start delay of charge particle i of 22 (or burst i of 8 with a kit).
double chargeParticleDelay(int index, int count, double seconds);

void spawnDefenseDebuffFx(Component& scene, PositionComponent* fighter,
                          QColor color = QColor::fromRgba(0xFF2196F3u));
void spawnStatRiseFx(Component& scene, PositionComponent* fighter);
// Six streaks, one every duringSeconds / 6; completes with the last (or when the fighter goes).
Completion::Awaiter spawnAirStreaks(Component& scene, PositionComponent* fighter,
                                    double duringSeconds = 0.5);

}  // namespace grivvet::game
