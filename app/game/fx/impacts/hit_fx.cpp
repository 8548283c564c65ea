#include "fx/impacts/hit_fx.h"

#include "battle_game.h"
#include "fx/ability/ability_palette.h"

namespace grivvet::game {

void spawnDamageImpact(BattleGame&, QPointF, bool, double, const QString&, int) {}
void spawnBlockImpact(BattleGame&, QPointF, double, bool, const QString&) {}
void triggerBarrierBlockFor(BattleGame&, FighterComponent*) {}

std::optional<QColor> damageBlinkGlow(const QString& element) {
  if (element == QLatin1String("bleed")) return QColor::fromRgba(abilityPalette(element).glow);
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

#include <algorithm>

#include "engine/sprite.h"
#include "engine/sprite_animation.h"
#include "engine/sprite_component.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/fx_sheet_registry.h"
#include "fx/impacts/impact_burst.h"

namespace grivvet::fx {

QCoro::Task<> spawnStunFx(Component&, PositionComponent*, int, const QString&,
                          const ability::PaletteRef&, double) {
  co_return;
}

namespace {

// An element strip that fades out over its last quarter and removes itself at its end.
class ElementImpactStrip : public SpriteAnimationComponent, public TransientFx {
 public:
  ElementImpactStrip(SpriteAnimation animation, QPointF position, double size)
      : SpriteAnimationComponent(std::move(animation), position, QSizeF(size, size),
                                 Anchor::center) {
    removeOnFinish = true;
  }
  void update(double dt) override {
    SpriteAnimationComponent::update(dt);
    age_ += dt;
    const double total = animation().totalDuration();
    const double fadeFrom = total * 0.75;
    if (total > 0 && age_ > fadeFrom)
      paint().opacity = std::clamp(1 - (age_ - fadeFrom) / (total - fadeFrom), 0.0, 1.0);
  }

 private:
  double age_ = 0;
};

}  // namespace

PositionComponent* spawnElementImpactStrip(Component& scene, const QString& strip, QPointF point,
                                           int priority, double size) {
  const auto sheet = fxSheet(strip);
  if (!sheet) return nullptr;
  int frames = sheet->columns();
  QPointF shift(0, 0);
  if (strip == QLatin1String("impact_nature")) {
    frames = 14;
    shift = QPointF(0.0076, 0.0545);
  } else if (strip == QLatin1String("impact_aether")) {
    frames = 12;
    shift = QPointF(0.0543, 0.02);
  }
  frames = std::min(frames, sheet->count());
  if (frames <= 0) return nullptr;
  auto* c = scene.addNew<ElementImpactStrip>(sheet->animation(0, frames, 1.0 / 12, Loop::No),
                                             point + shift * size, size);
  c->setPriority(priority);
  return c;
}

void spawnElementalImpact(Component& scene, const BattleAction& action, QPointF point,
                          PositionComponent*, int floorPriority, int impactPriority,
                          QPointF outward) {
  const QString element = QString::fromStdString(ability::elementFor(action));
  if (game::impactKindFor(element)) {
    game::spawnProceduralImpact(scene, element, point, impactPriority, {.outward = outward});
  } else {
    // The element strips of nature and aether; other elements show their floor burst only (their
    // kit pieces belong to the character effects).
    spawnElementImpactStrip(scene, QStringLiteral("impact_") + element, point, impactPriority);
  }
  game::FloorBurstOptions floor;
  floor.feet = point + QPointF(0, 40);
  floor.width = 120;
  floor.priority = floorPriority;
  floor.abilityId = QString::fromStdString(action.id);
  game::spawnFloorBurst(scene, element, floor);
}

QCoro::Task<> spawnElementalVfx(Component&, QPointF, const QString&, double) {
  co_return;
}

}  // namespace grivvet::fx
