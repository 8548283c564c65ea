#pragma once
// Poison choreography on fighters: the charge flash with its bubble vortex, the charging glob,
// the hit splash, the ribbon and corrode smokes, the caster's poison foot, the timed foot bed,
// the lasting zone bed and smoke. Each is fire-and-forget on the scene (only the zone bed keeps a
// watch of its own).

#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "engine/component.h"
#include "engine/position_component.h"
#include "fx/character_fx_registry.h"
#include "fx/poison/poison_bubble_swarm.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {
class BurnFloorFlames;
}

namespace grivvet::fx {

class FxHost;
class PoisonPool;
class TimelinePlayer;
class VenomGlob;

// The bubble shapes of the vortex and the dash trail (the glob splash is poisonSplashBubbles).
const BubbleSwarmShape& poisonVortexBubbles();
const BubbleSwarmShape& poisonTrailBubbles();

struct PoisonExplosionOptions {
  std::optional<QPointF> feet;
  PositionComponent* host = nullptr;
  int priorityRel = -1;
  double width = 140;  // without a host
};
void spawnPoisonExplosion(Component& parent, const PoisonExplosionOptions& options);

// At 45 % of the target's height; the globs riding a mounted fist carrier splash there and the
// carrier is removed, else one splash glob bursts there.
void spawnPoisonHit(FxHost& scene, PositionComponent* caster, PositionComponent* target,
                    PositionComponent* fistGlob = nullptr);
void splashGlobAt(Component& scene, QPointF point, double width);
void spawnPoisonFlash(FxHost& scene, PositionComponent* fighter);
void spawnPoisonVortex(FxHost& scene, PositionComponent* fighter);
// "poison_floor_timeline" at the feet and three pool spots kept while it plays; the player or
// null.
TimelinePlayer* spawnCasterPoisonFoot(FxHost& scene, PositionComponent* fighter);
TimelinePlayer* spawnPoisonRibbonSmoke(FxHost& scene, PositionComponent* fighter);
TimelinePlayer* spawnPoisonCorrodeSmoke(FxHost& scene, PositionComponent* fighter);
// "poison_explosion_timeline" on the fighter at its width; null when it is not loaded.
TimelinePlayer* spawnPoisonExplosionSprite(FxHost& scene, PositionComponent* fighter);
game::BurnFloorFlames* spawnPoisonFootBed(FxHost& scene, PositionComponent* fighter,
                                          const QString& abilityId, double seconds);
// The lasting bed of a poison zone: ended (with its exit) within 0.1 s of `alive` turning false.
TimelinePlayer* spawnPoisonZoneBed(Component& scene, std::function<bool()> alive, QPointF centre,
                                   PositionComponent* fighter, PoisonPool* pool, double width);
TimelinePlayer* spawnPoisonZoneSmoke(Component& scene, QPointF point, int priority, double width);
// A venom glob charging at a point for 0.9 s; returns the carrier it rides (null when there is
// no scene).
PositionComponent* spawnChargeGlob(FxHost& scene, QPointF point, int priority, double size);
// The same, with the glob itself.
VenomGlob* spawnChargeGlobAt(Component& scene, QPointF point, int priority, double width);

// The dash trail: 24 samples over the dash (in game time) leave foot puffs that feed the pool,
// bubbles on ten beats and three splash sounds, with a foot bed riding under the fighter; one
// closing pool spot when the fighter is still there at the end.
void spawnPoisonTrail(FxHost& scene, PositionComponent* fighter, bool bubbles,
                      const QString& abilityId, double seconds);

}  // namespace grivvet::fx

// --- The lobbed poison zone ---------------------------------------------------------------------
namespace grivvet::fx {

// A venom glob formed at the caster's hand, thrown in a high arc and broken on the floor under
// the target into a lasting pool with its bed and smoke. Phases: "form", "appear", "throw",
// "break", "pour". The caller's alive callback decides how long the zone stays.
class PoisonLob : public Component {
 public:
  struct Callbacks {
    std::function<void(const QString&)> onPhase;
    std::function<void()> onLand;
    std::function<void(PoisonPool*)> onPool;
    std::function<bool()> alive;
  };
  PoisonLob(PositionComponent* caster, PositionComponent* target, QPointF handOffset,
            Callbacks callbacks);
  void update(double dt) override;

  QPointF from() const { return from_; }
  QPointF to() const { return to_; }
  double facing() const { return facing_; }
  QPointF hoverAt() const;
  PositionComponent* carrier() const { return carrier_.get(); }
  VenomGlob* glob() const { return glob_.get(); }

  static constexpr double appearAt = 0.7;
  static constexpr double throwAt = 1.15;
  static constexpr double flightSeconds = 0.62;

 private:
  void land();

  Component::Ref<PositionComponent> caster_, target_;
  QPointF from_, to_;
  double width_, facing_;
  double targetWidth_;
  int targetPriority_;
  Callbacks callbacks_;
  double elapsed_ = 0;
  bool started_ = false, appeared_ = false, thrown_ = false, broken_ = false;
  Component::Ref<PositionComponent> carrier_;
  Component::Ref<VenomGlob> glob_;
};

PoisonLob* spawnPoisonLob(Component& scene, PositionComponent* caster, QPointF handOffset,
                          PositionComponent* target, PoisonLob::Callbacks callbacks);

}  // namespace grivvet::fx

// --- Spore cloud zone ---------------------------------------------------------------------------
namespace grivvet::fx {

// The invisible keeper of a fighter's spore cloud for the turns a spore attack lasts: it holds a
// claim on the fighter's spore bed and shows the poison ticks of those turns, evenly spread.
class SporeCloudZone : public PositionComponent, public TransientFx {
 public:
  SporeCloudZone(QString abilityId, std::optional<int> growthPerTurn, int priority,
                 int damagePerTurn, int turns, double seconds, PositionComponent* fighter);
  QCoro::Task<> onLoad() override;
  void onRemove() override;
  void update(double dt) override;

  // Tick k's damage (k from 0).
  int tickAmount(int k) const;
  int ticksShown() const { return ticksShown_; }
  bool claimed() const { return claimed_; }

 private:
  void releaseClaim();

  Component::Ref<PositionComponent> fighter_;
  double seconds_;
  int damagePerTurn_, turns_;
  QString abilityId_;
  std::optional<int> growthPerTurn_;
  double elapsed_ = 0;
  int ticksShown_ = 0;
  bool claimed_ = false;
};

}  // namespace grivvet::fx

// --- Poison timeline shortcuts and their character-effect rows -----------------------------------
namespace grivvet::fx {

TimelinePlayer* spawnPoisonStingSmoke(Component& scene, PositionComponent* component, QPointF at);
// Null (and nothing) when "poison_vortex_timeline" is not loaded.
TimelinePlayer* spawnPoisonVortexSprite(Component& scene, PositionComponent* fighter);

// The character-effect row of one of the family's ids ("gas_puff_pieces", "poison_smoke_column",
// "poison_sting_smoke", "paralysis_lock"); a quiet row for any other id.
CharacterFxEntry poisonCharacterFxRow(const std::string& id);

}  // namespace grivvet::fx

// The names the ability playback uses (it plays in grivvet::game).
namespace grivvet::game {
using fx::PoisonExplosionOptions;
using fx::spawnPoisonExplosion;
using fx::spawnPoisonTrail;
}  // namespace grivvet::game
