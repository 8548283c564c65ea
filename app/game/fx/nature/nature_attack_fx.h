#pragma once
// Nature attacks: the delayed vine bind that bursts on a later turn, and the talonslate rock that
// rises out of the floor beside the fist, hovers, flies at its target and shatters into shards.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <qcoro/qcorotask.h>
#include <nlohmann/json_fwd.hpp>

#include "engine/paint.h"
#include "engine/position_component.h"
#include "engine/sprite.h"
#include "fx/particle_flight.h"
#include "simulation/battle_action.h"

namespace grivvet {
class Fighter;
struct BattleLog;
}  // namespace grivvet
namespace grivvet::fx {
class PieceParticle;
}

namespace grivvet::game {

class FighterComponent;

class VineLashChargeBurst;
class VineLashWrap;

class VineLashTravel;

// --- Hits -------------------------------------------------------------------------------------

struct NatureHit {
  // Camera shake for the caller to apply when above 0.
  double shake = 0;
};
// Vines wrap the target (riding it for the whole stun of a binding tier, else half a second in
// place); rarer abilities add a vine explosion.
NatureHit spawnNatureHit(Component& game, const BattleAction& action, PositionComponent* target,
                         PositionComponent* attacker);
// A sprung trap: an explosion and a riding wrap fitted to the torso for the given seconds.
NatureHit spawnNatureTrapSpring(Component& game, const BattleAction& action,
                                PositionComponent* trapped, PositionComponent* other,
                                double seconds);
// A vine lash along the floor to the target after 0.2 s; null before the vine art is loaded.
VineLashTravel* spawnNatureVineShot(Component& game, PositionComponent* caster,
                                    PositionComponent* target);
// The longest wait of a delayed bind: (delayed-trigger turns + 1) x 2 turns of 2.5 s.
double natureDelayedBindCeiling(const BattleAction& action);

// --- Delayed binds ----------------------------------------------------------------------------

// The delayed-trigger names of the delayed-bind abilities in the catalogue (read on each use).
std::set<QString> kNatureDelayedDetonationNames();
bool isNatureDelayedDetonation(const QString& actionName);
// Releases the fighter's delayed bind, if any, and bursts rare-tier vines out of the floor.
VineLashChargeBurst* playNatureDelayedDetonation(Component& game, PositionComponent* fighter,
                                                 PositionComponent* other);
// The vine wrap a delayed bind holds on a fighter; entries of gone fighters or wraps are dropped.
VineLashWrap* natureDelayedBindOf(const PositionComponent* fighter);
void setNatureDelayedBind(PositionComponent* fighter, VineLashWrap* wrap);
VineLashWrap* takeNatureDelayedBind(const PositionComponent* fighter);

// --- Talonslate -------------------------------------------------------------------------------

struct TalonslateShards {
  QImage image;
  std::vector<QRectF> rects;
  std::vector<QPointF> offsets;
  // Each shard's top-left inside the rock's cell, in cell texels.
  std::vector<QPointF> corners;
  // The offsets again for a cell of this size (the rock's sheet may register after the read).
  void fitToCell(QSizeF cell);
  // Throws std::runtime_error on a missing key, a non-number, a non-finite number, a negative
  // size or a shard outside the image.
  static TalonslateShards fromJson(QImage image, const nlohmann::ordered_json& json, QSizeF cell);
};
const TalonslateShards* talonslateShards();
void resetTalonslateShards();
void setTalonslateShards(TalonslateShards shards);
// The shards' art, and the spark pieces of the shards and the rock measured (else the first
// conjure measures them mid-frame), when either fighter holds "brick" or "earth_shatter" or the
// decided battle's log plays one (`log` is read before the first suspension).
QCoro::Task<> loadTalonslateShards(Component& scene, const Fighter* a, const Fighter* b,
                                   const std::vector<BattleLog>& log = {});
// The cell of the "talonslate_rock" sheet, when it is registered.
std::optional<QSizeF> talonslateRockCell();

double talonslateRiseShare(double s);
QPointF talonslateFlightAt(QPointF from, QPointF to, double t, double arc);

class TalonslateRock : public PositionComponent, public TransientFx {
 public:
  TalonslateRock(PositionComponent* caster, QPointF hole, QPointF hover, PositionComponent* under,
                 double facing);
  void update(double dt) override;
  void render(QPainter& painter) override;
  void launch(QPointF aim, PositionComponent* target);
  double freeAt() const;
  bool inFloor() const;
  double texel() const;
  double riseY(double t) const;
  QPointF riseAt(double t) const;
  double rockAngle(double t) const;
  double alpha() const { return alpha_; }
  bool launched() const { return launchAge_.has_value(); }
  // Seconds since the conjuring.
  double age() const { return riseAge_; }
  bool shattered() const { return shattered_; }
  double rotation() const { return angle_; }
  QPointF hole() const { return hole_; }
  QPointF hover() const { return hover_; }
  // The points pinned to the floor while the rock waits.
  QPointF* holePoint() { return &hole_; }
  QPointF* hoverPoint() { return &hover_; }
  bool hasSprite() const { return !sprite_.isNull(); }
  double facing() const { return facing_; }

 private:
  Component::Ref<PositionComponent> caster_, under_, target_;
  double facing_;
  QPointF hole_, hover_;
  Sprite sprite_;
  Paint paint_;
  double riseAge_ = 0;
  std::optional<double> launchAge_;
  QPointF launchFrom_, launchTo_;
  double alpha_ = 1;
  bool shattered_ = false;
  double angle_ = 0;
};

QPointF talonslateRockTarget(const TalonslateRock& rock, const PositionComponent* target);

// A landing hop played 1.8 times as fast, starting at the rock's angle.
class ShardFlight : public fx::ParticleFlight {
 public:
  ShardFlight(std::unique_ptr<fx::ParticleFlight> landing, double baseAngle);
  QPointF offsetAt(double t) override;
  double angleAt(double t) const override;
  double life() const override;

 private:
  std::unique_ptr<fx::ParticleFlight> landing_;
  double baseAngle_;
};

// Re-sorts a list of components every frame after the others have moved.
class PieceSort : public Component, public TransientFx {
 public:
  PieceSort(std::vector<PositionComponent*> pieces, std::function<int(int)> priorityOf);
  void update(double dt) override;

 private:
  std::vector<Component::Ref<PositionComponent>> pieces_;
  std::function<int(int)> priorityOf_;
};

struct TalonslateConjureOptions {
  bool stones = true;
  PositionComponent* under = nullptr;
};
TalonslateRock* spawnTalonslateConjure(Component& scene, PositionComponent* caster, double facing,
                                       TalonslateConjureOptions options = {});
void spawnTalonslateHole(Component& scene, PositionComponent* fighter, QPointF hole);
void spawnTalonslateFloorBreak(Component& scene, PositionComponent* fighter, QPointF point,
                               int dirt, int stones, double strength = 1);
Component* spawnTalonslateCrash(Component& scene, PositionComponent* target, QPointF at,
                                std::vector<PositionComponent*> others);
std::vector<fx::PieceParticle*> spawnTalonslateShatter(Component& scene, QPointF at,
                                                       std::vector<PositionComponent*> fighters,
                                                       double width, double floorY, double angle);

}  // namespace grivvet::game

// Nature tiers of abilities as the playback reads them: the vine tier of the rarity, its camera
// shake, and how long a bind holds.

#include "fx/nature/nature_self_fx.h"
#include "simulation/battle_action.h"

namespace grivvet::fx {

inline const game::NatureVineTier& natureTierFor(const BattleAction& action) {
  return game::natureTierFor(action);
}
inline double natureTierShake(const game::NatureVineTier& tier) {
  return tier.shake;
}
// The longest stun among the ability's target effects times 2.5 s (0 without one).
double natureStunSeconds(const BattleAction& action);

}  // namespace grivvet::fx
