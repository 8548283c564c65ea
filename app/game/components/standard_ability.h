#pragma once
// The playback of every ability but two: resolves the ability, plays its charge and cast, routes
// it to one strike and lands the strike through the contact. The strike handlers here keep
// today's simple timing (attack pose, contact at 0.45 s; casts apply after 0.3 s) until their own
// playbacks replace the bodies.

#include <QPointF>

#include <functional>
#include <optional>

#include "components/ability_component.h"
#include "fx/ability/ability_props.h"
#include "fx/ability/ability_sequence.h"
#include "fx/ability/cast_rules.h"
#include "visual_manager.h"

namespace grivvet::game {

class DeployedEntityComponent;

class StandardAbility : public AbilityComponent {
 public:
  using AbilityComponent::AbilityComponent;
  QString kindName() const override { return QStringLiteral("StandardAbility"); }
  QCoro::Task<> play() override;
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

  // The strikes (bodies: today's timing).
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
  QCoro::Task<> _handleDeployAction(const BattleAction* action);
  QCoro::Task<> _playDeployedEntityTrigger(DeployedEntityComponent* entity);
  DeployedEntityComponent* _triggeredDeployedEntity(const BattleAction* action) const;

 protected:
  bool standardHolds() const override { return true; }

 private:
  // A combined ability's species cut-in may replace the strike; else the strike runs.
  QCoro::Task<> _cutInOr(const BattleAction* action, std::function<QCoro::Task<>()> handler);
  QCoro::Task<bool> _playCutInIfAny(const BattleAction* action);
  void _fireChargeFx(const BattleAction& action, const fx::ability::AbilityStep& step);
  // Attack pose, contact at 0.45 s at 0.70 / 0.58 of the target's height, then the recovery.
  QCoro::Task<> strikeAtContact(const BattleAction* action);
  // Cast pose, the entry applied after 0.3 s.
  QCoro::Task<> castAndApply(const BattleAction* action);

  ActionPtr action_;
  std::int64_t hits_ = 1;
  std::optional<fx::ability::AbilityRoute> route_;
};

}  // namespace grivvet::game
