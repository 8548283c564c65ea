#pragma once
// The thrown poison zone: a venom glob formed at the caster, lobbed at the target's pool centre,
// and the poison pool it pours, which lives while its zone says so and bubbles on every pulse.

#include <QPointF>
#include <QString>

#include <functional>

#include "engine/position_component.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

class PoisonPool : public PositionComponent {
 public:
  PoisonPool(QPointF centre, std::function<bool()> alive);
  void update(double dt) override;
  // Four bubbling domes.
  void pulse() { ++pulses; }
  int pulses = 0;

 private:
  std::function<bool()> alive_;
};

// Reports "form", "appear" (0.7 s), "throw" (1.15 s, the caster's attack pose), "break" (0.62 s of
// flight later) and "pour"; at the pour onSpawn, then the pool to onPool.
void spawnPoisonLob(BattleGame& scene, FighterComponent* caster,
                    std::function<void(const QString&)> cue, QPointF launchOffset,
                    std::function<void()> onSpawn, std::function<void(PoisonPool&)> onPool,
                    FighterComponent* target, std::function<bool()> alive);

}  // namespace grivvet::game
