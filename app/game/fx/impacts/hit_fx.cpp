#include "fx/impacts/hit_fx.h"

#include "battle_game.h"
#include "fx/ability/ability_palette.h"

namespace grivvet::game {

void spawnDamageImpact(BattleGame&, QPointF, bool, double, const QString&, int) {}
void spawnBlockImpact(BattleGame&, QPointF, double, bool, const QString&) {}
void triggerBarrierBlockFor(BattleGame&, FighterComponent*) {}

std::optional<QColor> damageBlinkGlow(const QString& element) {
  if (element == QLatin1String("bleed")) return QColor::fromRgba(fx::abilityPalette("bleed")->glow);
  return std::nullopt;
}

std::vector<int> splitShares(int total, int count) {
  std::vector<int> out;
  if (count <= 0) return out;
  for (int k = 0; k < count; ++k) out.push_back(total / count + (k < total % count ? 1 : 0));
  return out;
}

void spawnSharesOverTime(BattleGame& scene, int total, int count, double gap,
                         std::function<void(int, int)> onArrival) {
  const auto shares = splitShares(total, count);
  for (std::size_t i = 0; i < shares.size(); ++i)
    scene.addGameDelayed(gap * double(i) + 0.2,
                         [onArrival, i, share = shares[i]] { onArrival(int(i), share); });
}

}  // namespace grivvet::game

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
