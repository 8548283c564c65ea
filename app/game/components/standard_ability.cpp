#include "components/standard_ability.h"

#include "battle_game.h"
#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/icon_component.h"
#include "engine/effect.h"
#include "fx/ability/ability_routing.h"
#include "fx/ability/contact_plan.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/character/cutin_sequence.h"
#include "fx/earth/earth_shatter_fx.h"
#include "fx/earth/shell_crack_fx.h"
#include "fx/impacts/hit_fx.h"
#include "fx/nature/nature_attack_fx.h"
#include "log/diagnostic_log.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fusion_rule.h"
#include "simulation/protective_effects.h"

namespace grivvet::game {

namespace ab = fx::ability;

namespace {
QString q(const std::string& s) {
  return QString::fromStdString(s);
}
QPointF raised(const FighterComponent* f, double fraction) {
  return {f->x(), f->y() - f->height() * fraction};
}
}  // namespace

// --- Resolution and cast ---------------------------------------------------------------------

QCoro::Task<> StandardAbility::play() {
  FighterComponent* caster = caster_.get();
  try {
    action_ = ab::resolveActionForLog(caster ? caster->fighter.get() : nullptr, log_->actionName);
    if (!action_) action_ = BattleAction::getById("punch");
  } catch (const std::exception& e) {
    DiagnosticLog::instance().error(
        QStringLiteral("Skirmora"),
        QStringLiteral("Failed to find action for %1: %2")
            .arg(printableForLog(log_->actionName), QString::fromUtf8(e.what())),
        QString::fromUtf8(e.what()));
    action_ = nullptr;
  }
  // Level scaling can throw on bad levels: it fails play() here, never a timed step later.
  if (action_) hits_ = std::max<std::int64_t>(1, action_->scaledForLevel()->hits);

  if (action_ && log_->actionType == ActionType::attack) {
    const ab::StepList steps = ab::effectiveSequenceSteps(*action_);
    if (const ab::AbilityStep* pose = ab::lastStepOf(*steps, ab::AbilityStepKind::castPose))
      _fireChargeFx(*action_, *pose);
    else if (action_->id == "sharkmaw" || action_->id == "durian")
      game_.playAbilitySlotSfx(q(action_->id), QStringLiteral("charge"),
                               QStringLiteral("cast_buff.mp3"), 0.4);
  }
  if (action_ && action_->id == "heartwood_rite" && caster) {
    const fx::PaletteRef palette = paletteOf(action_.get());
    caster->playCastAnimation(palette.get());
    caster->holdEdgeGlow(*palette, 1.8);
  }
  co_await AbilityComponent::play();
}

void StandardAbility::_fireChargeFx(const BattleAction& action, const ab::AbilityStep& step) {
  game_.playAbilitySlotSfx(q(action.id), q(step.id), QStringLiteral("cast_buff.mp3"), 0.4);
  FighterComponent* caster = caster_.get();
  if (!caster) return;
  if (step.fx == "earth_windup" || step.fx == "blink") {
    caster->playCrouchAnimation(0.35);
  } else {
    caster->playCastAnimation(paletteOf(&action).get());
  }
}

// --- Routing ----------------------------------------------------------------------------------

QCoro::Task<> StandardAbility::onCastHoldDone() {
  const BattleAction* action = action_.get();
  if (action && action->id == "heartwood_rite") {
    if (auto* z = zoom()) z->close();
    co_await wait(0.35);
    if (gone()) co_return;
    _closeLegendaryBars();
    co_await wait(0.35);
    if (gone()) co_return;
  }
  std::optional<VisualProfile> profile;
  if (action && action->visualKey) {
    profile = VisualManager::resolve(action->visualKey);
    if (profile)
      DiagnosticLog::instance().info(
          QStringLiteral("StandardAbility"),
          QStringLiteral("VisualManager: resolved \"%1\" for %2")
              .arg(printableForLog(*action->visualKey), printableForLog(log_->actionName)));
  }

  DeployedEntityComponent* entity = nullptr;
  if (log_->actionType != ActionType::deploy && log_->actionType != ActionType::zone)
    entity = _triggeredDeployedEntity(action);
  const ab::AbilityRoute route =
      ab::routeForEntry(*log_, action, {.entityTriggered = entity != nullptr});
  route_ = route;
  using R = ab::AbilityRoute;
  switch (route) {
    case R::summonDestroyed:
    case R::entityOwned:
      applyOnce();
      co_return;
    case R::deployZone:
      co_await _handleDeployAction(action);
      co_return;
    case R::entityTrigger:
      co_await _playDeployedEntityTrigger(entity);
      co_return;
    case R::healBuff:
      co_await _handleHealBuff(action);
      co_return;
    default:
      break;
  }
  const ab::AbilityProp* prop = action ? ab::abilityPropFor(action->id) : nullptr;
  // Named before the await: GCC 12 destroys a lambda temporary of a co_await expression twice.
  std::function<QCoro::Task<>()> strike = [this, action, route, prop, profile]() -> QCoro::Task<> {
    switch (route) {
      case R::talonslate:
        co_await _handleTalonslate(action, *prop);
        break;
      case R::propStrike:
        co_await _handlePropStrike(action, *prop);
        break;
      case R::prismLance:
        co_await _handlePrismLance(action);
        break;
      case R::tongueSnap:
        co_await _handleTongueSnap(action);
        break;
      case R::vineLash:
        co_await _handleVineLashStrike(action);
        break;
      case R::thornSeed:
        co_await _handleThornSeed(action);
        break;
      case R::earthShatter:
        co_await _handleEarthShatter(action);
        break;
      case R::projectile:
        co_await _handleProjectile(action);
        break;
      default:
        co_await _handleMelee(action, profile);
        break;
    }
  };
  co_await _cutInOr(action, strike);
}

QCoro::Task<bool> StandardAbility::_playCutInIfAny(const BattleAction* action) {
  FighterComponent* caster = caster_.get();
  if (!action || !caster || !caster->fighter) co_return false;
  std::shared_ptr<const CombinedBattleAction> combo;
  if (action->asCombined())
    combo = std::static_pointer_cast<const CombinedBattleAction>(action_);
  else
    combo = fx::comboForLog(*caster->fighter, *log_);
  if (!combo) co_return false;
  int burns = 0;
  for (const auto& id : log_->defenderStatusEffectIds) burns += id == "burn";
  const bool hit = !log_->isDodge && log_->damageDealt > 0;
  Component::Ref<AbilityComponent> self = this;
  // Named before the await: GCC 12 destroys a lambda temporary of a co_await expression twice.
  std::function<void()> apply = [self] {
    if (auto* s = self.get()) s->applyOnce(true, true);
  };
  const QString species = caster->speciesName();
  const bool replaced = co_await fx::playCutInSequence(caster, *combo, target_.get(), game_, hit,
                                                       apply, species, log_->damageDealt, burns);
  co_return replaced;
}

QCoro::Task<> StandardAbility::_cutInOr(const BattleAction* action,
                                        std::function<QCoro::Task<>()> handler) {
  const bool replaced = co_await _playCutInIfAny(action);
  if (replaced || gone()) co_return;
  co_await handler();
}

DeployedEntityComponent* StandardAbility::_triggeredDeployedEntity(
    const BattleAction* action) const {
  for (DeployedEntityComponent* entity : game_.deployedEntities) {
    if (!entity || !entity->ability() || entity->removing()) continue;
    if (ab::entityOwnsLog(*entity->ability(), log_->actionName, action)) return entity;
  }
  return nullptr;
}

// --- Strikes (today's timing) -----------------------------------------------------------------

QCoro::Task<> StandardAbility::strikeAtContact(const BattleAction* action) {
  if (auto* caster = caster_.get()) caster->playAttackAnimation();
  co_await wait(0.45);
  FighterComponent* target = target_.get();
  // A strike that can no longer reach its contact still lands its entry.
  if (gone() || !caster_.get() || !caster_->isMounted() || !target || !target->isMounted()) {
    applyOnce();
    co_return;
  }
  const ab::StepList steps = action ? ab::effectiveSequenceSteps(*action)
                                    : std::make_shared<std::vector<ab::AbilityStep>>();
  _strikeContact(action, raised(target, 0.70), *steps, raised(target, 0.58));
  co_await wait(0.6);
}

QCoro::Task<> StandardAbility::castAndApply(const BattleAction* action) {
  if (auto* caster = caster_.get()) {
    caster->playCastAnimation(paletteOf(action).get());
  }
  co_await wait(0.3);
  applyOnce();
}

QCoro::Task<> StandardAbility::_handleMelee(const BattleAction* action,
                                            std::optional<VisualProfile>) {
  co_await strikeAtContact(action);
}
QCoro::Task<> StandardAbility::_handleProjectile(const BattleAction* action) {
  co_await strikeAtContact(action);
}
QCoro::Task<> StandardAbility::_handlePropStrike(const BattleAction* action,
                                                 const ab::AbilityProp&) {
  co_await strikeAtContact(action);
}
QCoro::Task<> StandardAbility::_handleTalonslate(const BattleAction* action,
                                                 const ab::AbilityProp&) {
  co_await strikeAtContact(action);
}
QCoro::Task<> StandardAbility::_handlePrismLance(const BattleAction* action) {
  co_await strikeAtContact(action);
}
QCoro::Task<> StandardAbility::_handleTongueSnap(const BattleAction* action) {
  co_await strikeAtContact(action);
}
QCoro::Task<> StandardAbility::_handleVineLashStrike(const BattleAction* action) {
  co_await strikeAtContact(action);
}
QCoro::Task<> StandardAbility::_handleThornSeed(const BattleAction* action) {
  co_await strikeAtContact(action);
}
QCoro::Task<> StandardAbility::_handleEarthShatter(const BattleAction* action) {
  co_await strikeAtContact(action);
}
QCoro::Task<> StandardAbility::_handleHealBuff(const BattleAction* action) {
  co_await castAndApply(action);
}
QCoro::Task<> StandardAbility::_handleDeployAction(const BattleAction* action) {
  co_await castAndApply(action);
}
QCoro::Task<> StandardAbility::_playDeployedEntityTrigger(DeployedEntityComponent* entity) {
  if (entity) entity->playAttackAnimation();
  co_await wait(0.3);
  applyOnce();
}

// --- Contact ----------------------------------------------------------------------------------

void StandardAbility::_strikeContact(const BattleAction* action, QPointF hitPoint,
                                     const std::vector<ab::AbilityStep>& steps, QPointF splashPoint,
                                     std::function<void()> onSettle) {
  (void)splashPoint;
  const ab::ContactPlan plan = ab::planContact(action, hits_, *log_, steps);
  applyOnce(plan.skipDamageText, plan.skipImpactVfx);

  FighterComponent* target = target_.get();
  FighterComponent* caster = caster_.get();
  const double maxHp =
      target && target->fighter ? double(target->fighter->totalStats().health) : 0.0;
  if (target && plan.volleyRow)
    game_.textStackFor(target).show(BattleTextLanguage::damage(*plan.volleyRow, {}, false, maxHp));
  if (target && plan.burnBaseRow)
    game_.textStackFor(target).show(
        BattleTextLanguage::damage(*plan.burnBaseRow, {}, log_->isCrit, maxHp));

  if (!action || plan.phases.empty() || !target || !caster) {
    if (onSettle) onSettle();
    return;
  }
  const QString id = q(action->id);
  const ab::PaletteRef palette = ab::paletteFor(*action);
  const auto [hitFile, hitRate] = ab::abilitySoundFor(*action);
  (void)hitRate;

  // Delayed steps outlive this component: they hold the scene and fighters by reference.
  Component::Ref<BattleGame> scene = &game_;
  Component::Ref<FighterComponent> casterRef = caster;
  Component::Ref<FighterComponent> targetRef = target;

  if (ab::hasPhase(plan.phases, ab::ContactPhase::impactSplash)) {
    if (plan.talonCrash || plan.eruption) {
      const double shake = fx::natureTierShake(fx::natureTierFor(*action));
      if (shake > 0) game_.shakeCamera(shake);
    }
    if (plan.eruption) {
      fx::spawnEarthShatterEruption(game_, target, caster, *palette);
      const double bind = fx::natureStunSeconds(*action);
      if (bind > 0)
        game_.addGameDelayed(0.05, [scene, targetRef, casterRef, bind] {
          auto* g = scene.get();
          auto* t = targetRef.get();
          if (!g || !t || !t->isMounted()) return;
          std::vector<PositionComponent*> keepClear;
          if (auto* c = casterRef.get()) keepClear.push_back(c);
          fx::spawnEarthShatterPin(
              *g, t, keepClear,
              [scene] {
                if (auto* g = scene.get()) g->shakeCamera(1.5);
              },
              bind + 0.2 - 0.05);
        });
    }
    if (plan.shellCrack) {
      const bool casterIsLeft = caster == game_.p1();
      game_.addGameDelayed(0.08, [scene, targetRef, casterIsLeft] {
        auto* g = scene.get();
        auto* t = targetRef.get();
        if (g && t && t->isMounted()) fx::spawnShellCrack(*g, t, casterIsLeft);
      });
    }
    if (plan.elementalImpact)
      fx::spawnElementalImpact(game_, *action, hitPoint, target, target->priority() - 1,
                               target->priority() + 2,
                               QPointF(target->position()) - QPointF(caster->position()));
    game_.playAbilitySlotSfx(id, QStringLiteral("hit"), q(hitFile), 0.8);
    if (plan.impactText)
      game_.showCharacterText(target,
                              BattleTextLanguage::word(q(*plan.impactText), textcolors::white, 0.15,
                                                       QStringLiteral("castName")));
  } else {
    // No procedural impact and no hit sprite yet: the ability's icon pops off the target.
    _showHitIcon(*action);
    game_.playAbilitySlotSfx(id, QStringLiteral("hit"), q(hitFile), 0.8);
  }

  if (ab::hasPhase(plan.phases, ab::ContactPhase::debuffAura))
    game_.playAbilitySlotSfx(id, QStringLiteral("debuff"), QStringLiteral("ability_break.mp3"),
                             0.4);
  if (ab::hasPhase(plan.phases, ab::ContactPhase::evasionEchoes))
    _maybeSpawnSelfEvasionEchoes(action);

  if (plan.ground) {
    const QString slot = q(plan.ground->cueSlot);
    game_.addGameDelayed(0.15, [scene, id, slot] {
      if (auto* g = scene.get())
        g->playAbilitySlotSfx(id, slot, QStringLiteral("cast_area.mp3"), 0.4);
    });
  }
  if (plan.stunSlot) playStunPhase(*action, q(*plan.stunSlot));
  if (plan.drain && plan.drain->amount > 0) {
    const ab::DrainPlan drain = *plan.drain;
    game_.addGameDelayed(drain.delaySeconds, [scene, casterRef, id, drain] {
      auto* g = scene.get();
      if (!g) return;
      g->playAbilitySlotSfx(id, QStringLiteral("drain"), QStringLiteral("cast_heal.mp3"), 0.4);
      const int orbs = std::clamp(int(drain.amount), 4, 8);
      spawnSharesOverTime(*g, int(drain.amount), orbs, 0.08,
                          [scene, casterRef, id, drain](int, int share) {
                            auto* g = scene.get();
                            auto* c = casterRef.get();
                            if (!g || !c || !c->isMounted() || share <= 0) return;
                            g->playAbilitySlotSfx(id, QStringLiteral("absorb"),
                                                  QStringLiteral("energy_gain.mp3"), 0.35);
                            if (drain.aetherMode) {
                              g->textStackFor(c).show(BattleTextLanguage::energy(share, 0.11));
                            } else {
                              g->showHealTick(share, c);
                              c->flashHeal();
                            }
                          });
    });
  }
  if (onSettle) onSettle();
}

void StandardAbility::_showHitIcon(const BattleAction& action) {
  FighterComponent* target = target_.get();
  if (action.iconSheet < 0 || !target) return;
  auto icon = std::make_unique<IconComponent>(BattleAction::getById(action.id), 32);
  icon->setPosition({target->x(), target->y() - 90});
  icon->setPriority(1000);
  const double facing = caster_.get() == game_.p2() ? -1 : 1;
  icon->setScale({0, 0});
  icon->add(MoveEffect::by({0, -60}, EffectTiming::curved(0.5, Curves::easeOut)));
  icon->add(ScaleEffect::to({1.5 * facing, 1.5}, EffectTiming::curved(0.15, Curves::elasticOut)));
  icon->add(std::make_unique<RemoveEffect>(0.5));
  game_.add(std::move(icon));
}

void StandardAbility::_maybeSpawnSelfEvasionEchoes(const BattleAction* action) {
  if (!action) return;
  for (const auto& e : action->selfEffects) {
    if (!e || !e->is<EvasionEffect>()) continue;
    game_.playAbilitySlotSfx(q(action->id), QStringLiteral("echo"),
                             QStringLiteral("combat_dodge.mp3"), 0.35);
    return;
  }
}

std::vector<std::uint32_t> StandardAbility::_combinedAccentColors() const {
  std::vector<std::uint32_t> accents;
  try {
    FighterComponent* caster = caster_.get();
    if (!caster || !caster->fighter) return accents;
    for (const auto& slot : caster->fighter->slots) {
      const CombinedBattleAction* combo = slot.action ? slot.action->asCombined() : nullptr;
      if (!combo || combo->components.empty()) continue;
      const ActionPtr fused = FusionRule::tryFuse(*combo);
      const bool match = combo->name == log_->actionName ||
                         (fused && fused->name == log_->actionName) ||
                         combo->components.front()->name == log_->actionName;
      if (!match) continue;
      for (std::size_t i = 1; i < combo->components.size(); ++i)
        accents.push_back(ab::paletteFor(*combo->components[i])->spark);
      return accents;
    }
  } catch (const std::exception&) {
    return {};
  }
  return accents;
}

}  // namespace grivvet::game
