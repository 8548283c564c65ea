#pragma once
// The earth shatter: vines of earth out of the floor (windup, strike, eruption), a crack of such
// bursts from the caster's feet to the target's, dirt, and a stone grip that holds a bound target.

#include <QPointF>

#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/component.h"
#include "fx/ability_palette.h"
#include "fx/nature/vine_lash_fx.h"

namespace grivvet {
class Fighter;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

class FxHost;
class TimelinePlayer;

// The common nature kit without charge-burst leaves.
const game::VineKit& earthKit();

// Loads the grip sheet once, when either fighter has "earth_shatter".
QCoro::Task<> loadEarthShatterGrip(Component& game, const Fighter* fighter1,
                                   const Fighter* fighter2);
// For tests: the grip frames to use (empty unloads them).
void setEarthShatterGripFramesForTest(std::vector<Sprite> frames, QSizeF cell);

// The crack stays open until the stun's seconds plus 1.2.
double earthShatterCrackOpenUntil(double stunSeconds);
// Crack points from one x to the other, no two neighbours more than 230 x scale apart.
std::vector<double> earthShatterCrackXs(double fromX, double toX, double scale);
// The grip's frame: rising over 0.3 s from the last frame, held at 0, sinking over 0.9 s.
int earthShatterGripFrameAt(int frames, double t, double releaseAt);

game::VineLashChargeBurst* spawnEarthShatterWindup(FxHost& scene, PositionComponent* caster);
game::VineLashChargeBurst* spawnEarthShatterStrike(FxHost& scene, PositionComponent* caster,
                                                   PositionComponent* target, int dir);
using EarthShatterCrack = std::shared_ptr<std::vector<game::VineLashChargeBurst*>>;
EarthShatterCrack spawnEarthShatterCrack(FxHost& scene, PositionComponent* caster,
                                         PositionComponent* target, double openUntil);
PositionComponent* spawnEarthShatterHeave(FxHost& scene, PositionComponent* caster,
                                          PositionComponent* target, int dir);
void spawnEarthShatterEruption(FxHost& scene, PositionComponent* target,
                               PositionComponent* attacker, const AbilityPalette& palette);

// Holds a fighter in a stone grip until releaseAt, then lets it sink and fade.
class EarthShatterGrip : public Component, public TransientFx {
 public:
  EarthShatterGrip(PositionComponent* fighter, game::VineLashFramePiece* piece,
                   std::vector<PositionComponent*> others, double releaseAt,
                   std::function<void()> onRelease);
  void update(double dt) override;
  bool released() const { return released_; }
  game::VineLashFramePiece* piece() const { return piece_.get(); }

 private:
  Component::Ref<PositionComponent> fighter_;
  Component::Ref<game::VineLashFramePiece> piece_;
  std::vector<Component::Ref<PositionComponent>> others_;
  double releaseAt_;
  std::function<void()> onRelease_;
  double elapsed_ = 0;
  bool released_ = false;
};
// Null (and onRelease never called) before the grip sheet is loaded.
EarthShatterGrip* spawnEarthShatterPin(FxHost& scene, PositionComponent* target,
                                       const std::vector<PositionComponent*>& others,
                                       std::function<void()> onRelease, double releaseAt);
TimelinePlayer* spawnEarthShatterCinema(FxHost& scene, PositionComponent* target);

}  // namespace grivvet::fx
