#pragma once
// The playback of every ability but two: resolves the ability, plays its charge and cast, routes
// it to one strike and lands the strike through the contact. The melee, projectile and prop
// strikes hand their later steps to a detached copy of the playback (same scene, entry, fighters
// and applied flag), because the scene removes the playback as soon as a strike is set up.

#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "battle_game.h"
#include "components/ability_component.h"
#include "engine/position_component.h"
#include "fx/ability/ability_props.h"
#include "fx/ability/ability_sequence.h"
#include "fx/ability/cast_rules.h"
#include "fx/ability/strike_rules.h"
#include "visual_manager.h"

namespace grivvet::game {

class DeployedEntityComponent;
class TalonslateRock;
}  // namespace grivvet::game
namespace grivvet::fx {
class ParticleSwarm;
}
namespace grivvet::game {

class StandardAbility : public AbilityComponent {
 public:
  using AbilityComponent::AbilityComponent;
  QString kindName() const override { return QStringLiteral("StandardAbility"); }
  QCoro::Task<> play() override;
  // The entry's ability (the catalogue's "punch" when none matches) and its hit count.
  void resolveAction();
  QCoro::Task<> onCastHoldDone() override;

  // The catalogue ability resolved for the entry (may be null).
  const ActionPtr& action() const { return action_; }
  // The route taken after the cast hold (none before it).
  std::optional<fx::ability::AbilityRoute> route() const { return route_; }

  // The moment of contact: applies the entry (once) and plays the hit.
  void _strikeContact(const BattleAction* action, QPointF hitPoint,
                      const std::vector<fx::ability::AbilityStep>& steps, QPointF splashPoint,
                      std::function<void()> onSettle = {});
  void _showHitIcon(const BattleAction& action);
  void _maybeSpawnSelfEvasionEchoes(const BattleAction* action);
  std::vector<std::uint32_t> _combinedAccentColors() const;
  std::vector<std::uint32_t> _splashColorsWithAccents() const;
  // The picture of the blow, chosen by the impact step's fx name; hands the fist carriers over.
  // The charge before the strike, chosen by the cast-pose step's fx name.
  void _fireChargeFx(const BattleAction& action, const fx::ability::AbilityStep& step);
  // The fireball growing in front of the caster's chest (fireball abilities only).
  void _spawnChargeOrb(const BattleAction& action);
  void _spawnImpactSplash(const BattleAction& action, const fx::ability::AbilityStep* impactStep,
                          QPointF splashPoint, int priority, double direction);

  // --- Melee, projectile and prop strikes -------------------------------------------------
  QCoro::Task<> _handleMelee(const BattleAction* action, std::optional<VisualProfile> profile);
  QCoro::Task<> _handleProjectile(const BattleAction* action);
  QCoro::Task<> _handlePropStrike(const BattleAction* action, const fx::ability::AbilityProp& prop);
  QCoro::Task<> _handleTalonslate(const BattleAction* action, const fx::ability::AbilityProp& prop);
  QCoro::Task<> _handlePrismLance(const BattleAction* action);
  QCoro::Task<> _handleTongueSnap(const BattleAction* action);
  QCoro::Task<> _handleVineLashStrike(const BattleAction* action);
  QCoro::Task<> _handleThornSeed(const BattleAction* action);
  QCoro::Task<> _handleEarthShatter(const BattleAction* action);
  QCoro::Task<> _handleHealBuff(const BattleAction* action);

  // --- Signature strikes ---------------------------------------------------------------------
  // Caster drawn at 10 and target at 5, the dodge at its time; the result puts both back.
  std::function<void()> _beginSignature(double dodgeAt, bool dodgeSound);
  // The contact while the caster is mounted; else the entry lands without hit art.
  void _signatureContact(QPointF hitPoint, QPointF splashPoint,
                         std::function<void()> onSettle = {});
  // Conjured by the "talonslate_rise" charge, taken by the talonslate strike.
  Component::Ref<TalonslateRock> talonslateRock;
  // The heartwood cast's leaf swarm, steered and faded by its camera tour.
  Component::Ref<fx::ParticleSwarm> leafSwarm;

  // --- Heal and buff casts, self-damage buffs and the phoenix rebirth ------------------------
  // The longest stat-buff duration among the self effects; schedules their rows 0.35 s apart.
  int _spawnStatRises(const BattleAction* action);
  // That longest duration, or 3 when below 1.
  static int _selfBuffTurns(const BattleAction* action);
  // The buff's own dressing after its result (floor burst, barrier, beds, embers, echoes).
  void _buffVisuals(const BattleAction& action, const fx::PaletteRef& palette);
  QCoro::Task<> _handleSelfDamageBuff(const BattleAction* action);
  void _wrathLandingThud();
  QCoro::Task<> _playPhoenixRebirth();
  void _riseOutOfTheFall();
  void _phoenixHeal();
  void _phoenixCue(const QString& slot);
  // The burn per tick of a rebirth, as the battle rules scale it by the reviver's attack.
  static std::int64_t phoenixBurnFor(const Fighter* reviver);
  void _poisonSelfPieces(const BattleAction& action);
  void _natureSelfPieces(const BattleAction& action);
  void _shadowSelfPieces(const BattleAction& action);
  void _stoneSkinPieces(const BattleAction& action);
  void _poisonSpiralSmoke(const BattleAction& action, const fx::AbilityPalette& palette,
                          double seconds);
  // Set by the heartwood cast for its camera tour; the heal and buff play waits for it.
  std::optional<Completion> overgrowthTourDone;
  std::optional<Completion> phoenixArming;

  void _spawnDashTrail(const fx::ability::AbilityStep& step, const std::string& abilityId,
                       double seconds);
  void _startFistFireball(const std::string& abilityId);
  void _startFistGlob(const std::string& abilityId);
  PositionComponent* fistFireball() const { return _fistFireball.get(); }
  PositionComponent* fistGlob() const { return _fistGlob.get(); }
  static std::pair<QString, double> _getAbilitySound(const BattleAction& ability);
  void _punchLaunch(const BattleAction* ability, const QString& fallback,
                    std::function<void()> launch, PositionComponent* piece, const QString& slot,
                    double dir, double launchDelay, double poseDelay);
  // The flying component of a projectile, added to the scene, for the caller to move.
  PositionComponent* _projectileComponent(const BattleAction& ability, QPointF from, QPointF to,
                                          double iconSize = 48);
  void _hopToNewHome(QPointF from);
  void _propContact(const BattleAction* ability, QPointF point);
  // A copy of this playback outside the scene for the steps that outlive it.
  std::shared_ptr<StandardAbility> _detached() const;
  QCoro::Task<> _handleDeployAction(const BattleAction* action);
  // The thrown zones ("molotov" and the poison zones): complete at the spawn, or after 12 s.
  QCoro::Task<> _thrownZoneCast(const BattleAction& action, bool magma);
  QCoro::Task<> _leylineCast(std::shared_ptr<StandardAbility> keep, const BattleAction& action,
                             std::function<void()> release);
  // Ids whose poison kind is a zone (read from the rulebook each time).
  static std::vector<std::string> kPoisonZoneIds();
  static double lodgeSecondsFor(const BattleAction& ability);
  static int leylineZoneTurns(const BattleAction& ability);
  // The entity of the caster's side that owns this entry and has not acted in its turn, or null.
  DeployedEntityComponent* _triggeredDeployedEntity(const BattleAction* action);
  // Completes when the entity's action has been shown (a shot: once launched).
  QCoro::Task<> _playDeployedEntityTrigger(DeployedEntityComponent* entity);
  QCoro::Task<> _handleEntityProjectile(DeployedEntityComponent* entity);
  QCoro::Task<> _handleEntityAimedShot(DeployedEntityComponent* entity,
                                       const fx::ability::AbilityProp& row);

 protected:
  bool standardHolds() const override { return true; }

 private:
  // A combined ability's species cut-in may replace the strike; else the strike runs.
  QCoro::Task<> _cutInOr(const BattleAction* action, std::function<QCoro::Task<>()> handler);
  QCoro::Task<bool> _playCutInIfAny(const BattleAction* action);
  // The heartwood rite's camera tour over grown vines (or the zoom closing), then the bars;
  // overgrowthTourDone completes 0.35 s after the bars close.
  void _startHeartwoodTour();
  // Attack pose, contact at 0.45 s at 0.70 / 0.58 of the target's height, then the recovery.
  QCoro::Task<> strikeAtContact(const BattleAction* action);
  // Whether the caster, the target and the action are all there to play the strike on; when one
  // is missing the action's outcome is applied at once.
  bool _bothFightersOrApply(const BattleAction* action);
  // A piece thrown from the fist (the fireball or the glob): the fist's sound and a carrier held
  // at the caster's front, where the throw leaves and lands; no carrier when the caster is gone.
  struct FistThrow {
    PositionComponent* carrier = nullptr;
    QPointF from, to;
    double width = 0;
  };
  FistThrow _fistThrow(const std::string& abilityId);

  // The melee run after the dash: contact, extra hits, return.
  void meleeContact(std::shared_ptr<StandardAbility> self, const fx::ability::MeleeTiming& timing,
                    std::shared_ptr<std::pair<int, int>> priorities);
  void projectileArrival(PositionComponent* projectile, QPointF casterStart);
  void _fireballBlast(const BattleAction& action, QPointF splashPoint, int priority);
  void _aetherClaw(const BattleAction& action, double direction);
  // Spawns the entry's entity; it shows the outcome unless the entry has landed already.
  void spawnEntityOnce(BattleGame::DeployOverrides overrides);
  void removeOwnEntitiesOf(const std::string& id);
  // The arrival of an entity's shot: hit sound, the entry, the wasp's or missile's own impact.
  void entityShotHit(PositionComponent* flying, const std::string& id, double fromX);

  ActionPtr action_;
  std::int64_t hits_ = 1;
  Component::Ref<PositionComponent> _fistFireball;
  Component::Ref<PositionComponent> _fistGlob;
  std::optional<fx::ability::AbilityRoute> route_;
};

}  // namespace grivvet::game
