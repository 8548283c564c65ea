#include "fx/impacts/hit_fx.h"

namespace grivvet::fx {

QCoro::Task<> spawnStunFx(Component&, PositionComponent*, int, const QString&,
                          const ability::PaletteRef&, double) {
  co_return;
}

void spawnElementalImpact(Component&, const BattleAction&, QPointF, PositionComponent*, int, int,
                          QPointF) {}

QCoro::Task<> spawnElementalVfx(Component&, QPointF, const QString&, double) {
  co_return;
}

}  // namespace grivvet::fx
