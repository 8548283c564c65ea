#include "fx/tech/tech_strike_fx.h"

namespace grivvet::game {

void spawnTechProjectileTrail(BattleGame&, PositionComponent*, double, double) {}

void SniperCamera::play(BattleGame&, fx::LegendaryZoom&, QSizeF, QPointF, FighterComponent*,
                        QPointF, double, double) {}

}  // namespace grivvet::game
