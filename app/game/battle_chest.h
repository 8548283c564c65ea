#pragma once
// The chest of a won battle: it drops onto the loser's place (the loser leaves in a puff of
// landing dust), and when opened it throws one coin per gold and, in a decided battle, one gem
// per experience point, 25 ms of wall time apart.

#include <QImage>
#include <QPointF>

#include "engine/component.h"

namespace grivvet {
class PositionComponent;
class SpriteComponent;
}  // namespace grivvet

namespace grivvet::game {

class BattleGame;
class ChestShadow;
class FighterComponent;

class BattleChest {
 public:
  explicit BattleChest(BattleGame& scene) : scene_(scene) {}

  // The chest's art; a missing image leaves the chest out.
  void loadArt();
  void dropOnto(FighterComponent* loser);
  void open();

  PositionComponent* chest() const;
  PositionComponent* shadow() const;

 private:
  void spawnTreasureExplosion();
  void spawnSingleTreasure(const QImage& image, QPointF origin);

  BattleGame& scene_;
  QImage closed_, open_, coin_;
  QImage gems_[3];
  Component::Ref<SpriteComponent> chest_;
  Component::Ref<ChestShadow> shadow_;
};

}  // namespace grivvet::game
