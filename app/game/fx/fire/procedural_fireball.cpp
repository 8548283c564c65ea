#include "fx/fire/procedural_fireball.h"

#include <algorithm>

#include "battle_game.h"

namespace grivvet::game {

ProceduralFireball::ProceduralFireball(PositionComponent* carrier, QPointF from, QPointF to,
                                       double width, ProceduralFireballOptions options)
    : PositionComponent(from, QSizeF(width * 0.3, width * 0.3), Anchor::center),
      carrier_(carrier),
      to_(to),
      options_(options) {
  setPriority(options_.priority);
}

void ProceduralFireball::update(double) {
  auto* carrier = carrier_.get();
  if (!carrier || detonated_) {
    removeFromParent();
    return;
  }
  setPosition(carrier->absolutePosition());
}

void ProceduralFireball::detonateAt(QPointF point) {
  if (detonated_) return;
  detonated_ = true;
  setPosition(point);
}

void pyreBurstFlareBurns(BattleGame& scene, FighterComponent*, double seconds,
                         std::function<void()> onFlare) {
  if (!onFlare) return;
  scene.addGameDelayed(std::max(0.0, seconds - 0.1), std::move(onFlare));
}

}  // namespace grivvet::game
