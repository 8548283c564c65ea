/*
 * Turns a battle log entry into health changes, texts, sounds and motion on the two fighters.
 * applyTurnResultState resolves the outcome from the health held at that moment and applies heal,
 * energy, status tick, added effects, cast cost and strike in a fixed order, handing ticks to
 * applyStatusTick and attacks to applyStrike. Much of the display follows in delayed callbacks
 * that hold component refs and test them, because a fighter may be gone by then. Knock-outs signal
 * the killing blow and may start the end of the battle. The note methods gather status ids, turn
 * counts and overgrowth stages from log entries.
 */
#include "battle_game.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "battle_scene_support.h"
#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "engine/effect.h"
#include "fx/ability/ability_palette.h"
#include "fx/ability/self_shown_outcome.h"
#include "fx/aether/aether_wave_a_fx.h"
#include "fx/character/character_fx.h"
#include "fx/fire/magma_urn_fx.h"
#include "fx/fire/overgrowth_flame_ring.h"
#include "fx/fire/phoenix_rite_fx.h"
#include "fx/impacts/barrier_wall.h"
#include "fx/impacts/hit_fx.h"
#include "fx/impacts/life_drain.h"
#include "fx/impacts/spike_burst.h"
#include "fx/nature/ascension_fx.h"
#include "fx/nature/leech_fx.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/nature/tidal_mend_fx.h"
#include "fx/tech/tech_wave_fx.h"
#include "simulation/status_effect.h"
#include "turn_result.h"

namespace grivvet::game {

using namespace scene;
namespace ab = fx::ability;

namespace {
QString elementOf(const BattleAction& ability) {
  return QString::fromStdString(ab::elementFor(ability));
}
QString statusElement(const QString& statusName) {
  return QString::fromStdString(ab::elementForStatusName(statusName.toStdString()));
}
const fx::AbilityPalette* ownPaletteRow(const BattleAction& ability) {
  const fx::PaletteRef* row = ab::abilityPaletteOverride(ability.id);
  return row ? row->get() : nullptr;
}
QColor glowOf(const fx::AbilityPalette& palette) {
  return QColor::fromRgba(palette.glow);
}
}  // namespace

// --- Turn result state ---------------------------------------------------------------------------

QString BattleGame::elementOfAction(const QString& actionName) const {
  auto a = BattleAction::findByName(actionName.toStdString());
  return a ? elementOf(*a) : QStringLiteral("physical");
}

void BattleGame::showCastEnergyCost(FighterComponent* component, const BattleLog& log,
                                    double scale) {
  // Keyed by the entry's address, so the cost appears once however often an entry comes through
  // here; a copy of the log would count as another entry.
  if (castCostShown_.count(&log) || log.isCooldownSkip) return;
  const bool ownerIsP1 = p1_.get() && p1_->fighter && p1_->fighter->id == log.fighterId;
  const long long before = ownerIsP1 ? p1EnergyNotifier.value() : p2EnergyNotifier.value();
  // Energy before of 50, a gain of 10 and 30 left make a cost of 30. A result of zero or less
  // shows nothing and is not recorded, so a later call may still show one.
  const long long cost = before + log.energyGain - log.attackerRemainingEnergy;
  if (cost > 0) {
    castCostShown_.insert(&log);
    showCharacterText(component, BattleTextLanguage::energy(-cost, scale));
  }
}

QPointF BattleGame::getHomePosition(FighterComponent* component) const {
  // The stored homes leave out floor motion; the shift and turn are added here, so a fighter walks
  // to where the floor is now. A component other than p1 gets p2's home.
  const QPointF home = (component == p1_.get() ? p1Home_ : p2Home_) + floorShift_;
  return _turnedOnFloor(home, floorPivot(), floorAngle_);
}

void BattleGame::animateToHome(FighterComponent* component, double duration,
                               std::function<void()> onComplete, std::optional<Curve> curve) {
  if (!component) return;
  const QPointF home = getHomePosition(component);
  const QPointF d = component->position().value() - home;
  const double dist = std::hypot(d.x(), d.y());
  // Nearer than 2 units nothing moves and onComplete runs before this call returns; otherwise it
  // is left to the effect. A NaN distance fails the first test, so it is asked for separately and
  // the fighter is still sent home.
  if (dist >= 2 || std::isnan(dist)) {
    auto move =
        MoveEffect::to(home, EffectTiming::curved(duration, curve.value_or(Curves::easeOut)));
    if (onComplete) move->onComplete = std::move(onComplete);
    component->add(std::move(move));
  } else if (onComplete) {
    onComplete();
  }
}

// leftSide names the side that was hit. Each hit adds 0.08 up to 1, and both homes shift toward
// that side: on a view 1000 wide the first hit on the left moves them by -12, and the pan target,
// taken from the midpoint of the homes, follows by -12.
void BattleGame::_addPressure(bool leftSide) {
  double& p = leftSide ? p1Pressure_ : p2Pressure_;
  p = std::clamp(p + 0.08, 0.0, 1.0);
  const double w = viewWidth_;
  const double shift = (p2Pressure_ - p1Pressure_) * 0.15 * w;
  p1Home_ = QPointF(p1BaseHome_.x() + shift, p1BaseHome_.y());
  p2Home_ = QPointF(p2BaseHome_.x() + shift, p2BaseHome_.y());
  panTargetX_ = (p1Home_.x() + p2Home_.x()) / 2 - w / 2;
}

void BattleGame::showBlockEffect(FighterComponent* component, long long amount,
                                 const QString& element) {
  // A failed spawn is logged and goes no further, so the rest of the strike still runs.
  try {
    spawnBlockImpact(*this, component->position().value(), component->height(),
                     component->isVlipped(), element);
    showCharacterText(component, BattleTextLanguage::blocked());
    // On a block a negative amount is healing: -12 shows a heal of 12 after 0.2 s.
    if (amount < 0) {
      Component::Ref<FighterComponent> c(component);
      addGameDelayed(0.2, [this, c, amount] {
        if (auto* f = c.get()) showCharacterText(f, BattleTextLanguage::heal(-amount));
      });
    }
  } catch (const std::exception& e) {
    logError(QStringLiteral("Block effect load error: %1").arg(e.what()), e.what());
  }
}

void BattleGame::_showDamageText(FighterComponent* component, long long amount, bool crit,
                                 const QString& element, const fx::AbilityPalette* palette) {
  (void)palette;
  const double maxHp = component->fighter ? double(maxHpOf(*component->fighter)) : 0;
  showCharacterText(component, BattleTextLanguage::damage(amount, std::nullopt, crit, maxHp));
  spawnDamageImpact(*this, component->position().value(), component == p1_.get(),
                    component->height(), element, int(amount));
}

void BattleGame::showStatusEffectDamage(FighterComponent* c, const QString& statusName,
                                        long long amount) {
  showCharacterText(c, BattleTextLanguage::dot(amount, statusElement(statusName)));
}

const StatusEffect* BattleGame::_findStatusEffect(const QString& name,
                                                  const BattleAction* ability) {
  const std::string n = name.toStdString();
  // The casting ability is searched first, so an effect name shared by several actions resolves to
  // the one that was cast; after that the first match in list order wins, with an action's target
  // effects before its self effects.
  if (ability)
    for (const auto& e : ability->targetEffects)
      if (e->name == n) return e.get();
  for (const auto& a : BattleAction::allActionsList()) {
    for (const auto& e : a->targetEffects)
      if (e->name == n) return e.get();
    for (const auto& e : a->selfEffects)
      if (e->name == n) return e.get();
  }
  return nullptr;
}

void BattleGame::showStatusEffectApplied(FighterComponent* component, const QString& effectName,
                                         const BattleAction* ability) {
  std::optional<QColor> color;
  // Stays empty without an ability; an effect that is not found then takes its glow from the
  // element of its name.
  if (ability) color = glowOf(*ab::paletteFor(*ability));
  const StatusEffect* effect = _findStatusEffect(effectName, ability);
  if (!effect) {
    showCharacterText(component,
                      BattleTextLanguage::word(
                          effectName, color.value_or(glowOf(*fx::abilityPalette(
                                          ab::elementForStatusName(effectName.toStdString()))))));
    return;
  }
  const Stats stats = component->fighter ? component->fighter->totalStats() : Stats{};
  for (const auto& row : BattleTextLanguage::status(*effect, color, stats))
    showCharacterText(component, row);
}

QColor BattleGame::_reflectGlowFor(FighterComponent* component) const {
  // The first slot with a reflect action decides the colour; white is the answer when there is
  // none.
  if (component && component->fighter)
    for (const auto& slot : component->fighter->slots)
      if (slot.action && slot.action->hasTag(AbilityTag::reflect))
        return glowOf(*ab::paletteFor(*slot.action));
  return Qt::white;
}

bool BattleGame::isSpikeReflect(const BattleLog& log) {
  // Matches any defender status id that contains the word, not one exact id.
  for (const auto& id : log.defenderStatusEffectIds)
    if (id.find("spike") != std::string::npos) return true;
  return false;
}

void BattleGame::fallBeforeRebirth(FighterComponent* c) {
  if (!c || !c->fighter || !setup_.result || logIndex() >= setup_.result->logs.size()) return;
  // The index already points past the entry being applied, so this looks ahead to the one played
  // next.
  const BattleLog& next = setup_.result->logs[logIndex()];
  if (!isPhoenixRebirth(next.actionName) || next.fighterId != c->fighter->id) return;
  c->fighter->currentHealth = 0;
  syncHp();
  // The lock is lifted for the falling pose alone and set again right after it.
  c->poseLocked = false;
  c->playLoseAnimation();
  c->poseLocked = true;
  c->rebirthPending = true;
}

void BattleGame::slowDown(double scale, double seconds) {
  // A later, deeper slow-down owns the restore; an earlier restore must not cut it short.
  const int token = ++slowMoToken_;
  setTimeScale(scale);
  // A heavy killing strike starts two slow-downs: the restore due after 0.045 finds a newer token
  // and does nothing, and the one after 0.08 brings back full speed.
  addGameDelayed(seconds, [this, token] {
    if (token == slowMoToken_) setTimeScale(1.0);
  });
}

void BattleGame::applyTurnResultState(const BattleLog& log, FighterComponent* actor,
                                      FighterComponent* target, bool healBlink, bool skipDamageText,
                                      bool skipImpactVfx) {
  if (!actor || !target || !actor->fighter || !target->fighter) return;
  Fighter& af = *actor->fighter;
  const QString name = q(log.actionName);
  Component::Ref<FighterComponent> actorRef(actor);
  const auto ability = BattleAction::findByName(log.actionName);
  // Resolved before health is written. The result holds absolute values for each stage, so heal,
  // tick and hit assign them instead of subtracting again.
  const TurnResult r =
      resolveTurnResult(log,
                        {{af.currentHealth, maxHpOf(af)},
                         {target->fighter->currentHealth, maxHpOf(*target->fighter)}},
                        ability && ab::showsOwnEnergyDrain(ability->id));

  // A. Heal
  if (r.heal) {
    const long long amount = *r.heal;
    if (amount > 0) {
      // Health changes now, ahead of the text that follows after 0.2 s, because later steps and
      // entries read it.
      af.currentHealth = r.afterHeal.actor.hp;
      const auto mend = natureMendTickAbility(name, log.actionType, log.damageDealt);
      const bool tidal = isTidalMendTick(log.damageDealt, log.actionType == ActionType::buff, name);
      addGameDelayed(0.2, [this, actorRef, healBlink, amount, mend, tidal] {
        auto* c = actorRef.get();
        if (!c) return;
        if (healBlink) c->flashHeal();
        showCharacterText(c, BattleTextLanguage::heal(amount));
        if (tidal) tidalMendTick(*this, c);
        if (mend) spawnAscensionTick(*this, c);
      });
    }
    syncHp();
  }

  // B. Energy regain row
  if (r.energyRegain > 0) {
    const long long gain = r.energyRegain;
    addGameDelayed(0.4, [this, actorRef, gain] {
      if (auto* au = setup_.audio) au->playSfx(QStringLiteral("energy_gain.mp3"), 0.3);
      if (auto* c = actorRef.get()) showCharacterText(c, BattleTextLanguage::energy(gain));
    });
  }

  // C. Status tick
  if (r.statusTick) applyStatusTick(log, r, actor, target);

  // D. Effects put on the target by a buff or heal
  if ((log.actionType == ActionType::buff || log.actionType == ActionType::heal) &&
      log.damageDealt < 1 && !log.appliedEffects.empty() && !isPhoenixRebirth(log.actionName)) {
    // Attacks and zones show their applied effects from applyStrike, and a rebirth shows none
    // here.
    Component::Ref<FighterComponent> targetRef(target);
    const auto effects = log.appliedEffects;
    addGameDelayed(0.2, [this, targetRef, ability, effects] {
      if (auto* t = targetRef.get())
        for (const auto& e : effects) showStatusEffectApplied(t, q(e), ability.get());
    });
  }

  // E. Cast cost and energies
  showCastEnergyCost(actor, log);
  // Must come after showCastEnergyCost, which still needs the energies from before this entry.
  setEnergiesFrom(log);

  // F. Attack outcome
  if (log.actionType == ActionType::attack || log.actionType == ActionType::zone)
    applyStrike(log, r, actor, target, skipDamageText, skipImpactVfx);

  // G. Status markers
  for (FighterComponent* c : {actor, target}) {
    std::set<std::string> ids;
    for (const auto& e : c->fighter->effects) ids.insert(e->id);
    c->updateStatusEffects(ids);
  }

  // H. Rebirth fall
  fallBeforeRebirth(actor);
  // Comes last, because the strike's own pose and health would otherwise overwrite the fall. It
  // acts just on the fighter whose rebirth is the next entry.
  fallBeforeRebirth(target);
}

// The actor is the one who suffers the tick here, and the target is the one a drain feeds.
void BattleGame::applyStatusTick(const BattleLog& log, const TurnResult& r, FighterComponent* actor,
                                 FighterComponent* target) {
  const QString name = q(log.actionName);
  Component::Ref<FighterComponent> actorRef(actor);
  Component::Ref<FighterComponent> targetRef(target);
  const QString element = statusElement(name);
  // For an element of poison the key is status:poison; the tick, drain and absorb sounds share it.
  const QString key = QStringLiteral("status:") + element;
  playAbilitySlotSfx(key, QStringLiteral("tick"), QStringLiteral("hit_light.mp3"), 0.4);
  actor->fighter->currentHealth = r.afterTick.actor.hp;
  target->fighter->currentHealth = r.afterTick.target.hp;
  _addPressure(actor == p1_.get());
  DeployedEntityComponent* entity = nullptr;
  // The first deployed entity with the tick's name, or an urn that owns it, counts as the source;
  // later ones are ignored.
  for (auto* e : deployedEntities)
    if (q(e->ability()->name) == name || magmaUrnOwnsTick(e->ability()->name, name)) {
      entity = e;
      break;
    }
  // The plain damage text and the entity's attack are used only when playSentryTick returns false.
  if (!playSentryTick(*this, entity, actorRef, log.damageDealt)) {
    showStatusEffectDamage(actor, name, log.damageDealt);
    if (entity) entity->playAttackAnimation();
  }
  spawnLeechTickFor(*this, actor, name);
  // A heal below 1 starts no drain; fighter health is already set above, before the drain is
  // shown.
  if (log.tickHeal >= 1) {
    const int total = int(log.tickHeal);
    addGameDelayed(0.25, [this, key, total, actorRef, targetRef] {
      playAbilitySlotSfx(key, QStringLiteral("drain"), QStringLiteral("cast_heal.mp3"), 0.4);
      spawnLifeDrain(
          *this, actorRef.get(),
          [this, key, targetRef](int share, QPointF) {
            playAbilitySlotSfx(key, QStringLiteral("absorb"), QStringLiteral("energy_gain.mp3"),
                               0.35);
            if (auto* t = targetRef.get()) {
              showHealTick(share, t);
              t->flashHeal();
            }
          },
          targetRef.get(), total);
    });
  }
  playAetherMarkDetonation(*this, actor, name);
  playMineDetonation(*this, actor, name);
  if (isNatureDelayedDetonation(name)) playNatureDelayedDetonation(*this, actor, target);
  syncHp();
  if (r.actorKnockedOut) {
    actor->playLoseAnimation();
    // Signalled before the check for the end, so whoever waits on the blow is released even when
    // log entries remain.
    _markKillingBlowImpacted();
    _maybeEndBattleAfterKillingBlow();
  }
  // A tick that came from an entity gets no blink, recoil or walk home here.
  if (!entity) {
    actor->takeDamageVisual(damageBlinkGlow(element));
    actor->playDamageAnimation();
    animateToHome(actor);
  }
}

void BattleGame::applyStrike(const BattleLog& log, const TurnResult& r, FighterComponent* actor,
                             FighterComponent* target, bool skipDamageText, bool skipImpactVfx) {
  Component::Ref<FighterComponent> actorRef(actor);
  Component::Ref<FighterComponent> targetRef(target);
  auto* a = setup_.audio;
  // Shown apart from the switch below, so a partly absorbed hit displays both the shield and the
  // damage.
  if (r.shieldAbsorbed) {
    triggerBarrierBlockFor(*this, target);
    const long long absorbed = *r.shieldAbsorbed;
    addGameDelayed(0.15, [this, targetRef, absorbed] {
      if (auto* t = targetRef.get()) showCharacterText(t, BattleTextLanguage::absorbed(absorbed));
    });
  }
  switch (r.strike) {
    case TurnResult::Strike::none:
      break;
    case TurnResult::Strike::hit: {
      const long long d = r.damage;
      if (a) {
        if (d <= 50)
          a->playSfx(QStringLiteral("hit_light.mp3"), 0.5);
        else
          a->playSfx(QStringLiteral("hit_heavy.mp3"), 0.6);
      }
      const auto ability = BattleAction::findByName(log.actionName);
      const std::string id = ability ? ability->id : std::string();
      // Abilities that blink their target themselves are left out, or it would flash twice.
      if (!ab::blinksTargetItself(id))
        target->takeDamageVisual(ability ? damageBlinkGlow(elementOf(*ability)) : std::nullopt);
      target->playDamageAnimation();
      target->fighter->currentHealth = r.after.target.hp;
      actor->fighter->currentHealth = r.after.actor.hp;
      _addPressure(target == p1_.get());
      animateToHome(target);
      // One unit of shake for each 20 damage: 10 or less gives 0.5, 20 gives 1 and 30 or more
      // gives 1.5.
      _triggerCameraShake(std::clamp(double(d) / 20, 0.5, 1.5));
      if (d > 40) slowDown(0.3, 0.045);
      if (r.targetKnockedOut) {
        slowDown(0.1, 0.08);
        target->playLoseAnimation();
        _markKillingBlowImpacted();
        // Reads currentHealth, so the new values must already be assigned.
        _maybeEndBattleAfterKillingBlow();
      }
      syncHp();
      if (!skipImpactVfx && !ab::playsOwnImpact(id)) effectManager().playElementalVFX(log, target);
      if (!skipDamageText)
        _showDamageText(target, d, log.isCrit,
                        ability ? elementOf(*ability) : QStringLiteral("physical"),
                        ability ? ownPaletteRow(*ability) : nullptr);
      if (!log.appliedEffects.empty()) {
        const auto effects = log.appliedEffects;
        addGameDelayed(0.2, [this, targetRef, ability, effects] {
          if (auto* t = targetRef.get())
            for (const auto& e : effects) showStatusEffectApplied(t, q(e), ability.get());
        });
      }
      break;
    }
    case TurnResult::Strike::blocked:
      showBlockEffect(target, log.damageDealt, elementOfAction(q(log.actionName)));
      _triggerCameraShake(0.3);
      target->add(ScaleEffect::by({1.05, 0.95}, EffectTiming::linear(0.1).alternating(1)));
      target->playBlockAnimation();
      if (log.damageDealt != 0) syncHp();
      break;
    case TurnResult::Strike::dodged: {
      showCharacterText(target, BattleTextLanguage::miss());
      _triggerCameraShake(0.2);
      const long long reflected = r.reflected;
      if (reflected <= 0) break;
      const bool spike = isSpikeReflect(log);
      if (spike) spawnSpikedReflexesBurst(*this, target);
      // Reflection runs in two beats: sound and word after 0.3 s, the actor's damage after 0.8 s.
      addGameDelayed(0.3, [this, targetRef, actorRef, spike, reflected] {
        auto* t = targetRef.get();
        if (!t) return;
        if (auto* au = setup_.audio) au->playSfx(QStringLiteral("combat_reflect.mp3"), 0.6);
        showCharacterText(t,
                          BattleTextLanguage::word(QStringLiteral("REFLECT"), _reflectGlowFor(t)));
        if (spike) spawnSpikeReflectShares(*this, targetRef, actorRef, reflected);
      });
      addGameDelayed(0.8, [this, actorRef, spike, reflected] {
        auto* c = actorRef.get();
        if (!c || !c->fighter) return;
        // Starts from the health at this moment, not from r, so changes made during the wait are
        // kept.
        c->fighter->currentHealth = afterDamage(c->fighter->currentHealth, reflected);
        c->takeDamageVisual();
        c->playDamageAnimation();
        _triggerCameraShake(0.5);
        // For spikes the shares were already sent out by the earlier callback, so the plain number
        // is left out.
        if (!spike) _showDamageText(c, reflected);
        syncHp();
        if (c->fighter->currentHealth < 1) {
          slowDown(0.1, 0.08);
          c->playLoseAnimation();
          _markKillingBlowImpacted();
        }
      });
      break;
    }
  }
}

// --- Log status and overgrowth ------------------------------------------------------------------

void BattleGame::noteLogStatuses(const BattleLog& log, FighterComponent* actor,
                                 FighterComponent* target) {
  if (!actor || !target || !actor->fighter || !target->fighter) return;
  // Entries without ids are taken as silent, not as proof that no status is left. An entry with an
  // action index, a stun or a rebirth counts even with empty lists and then clears the stored ids.
  const bool carries = !log.attackerStatusEffectIds.empty() ||
                       !log.defenderStatusEffectIds.empty() || log.actionIndex ||
                       log.actionName == "Stunned" || isPhoenixRebirth(log.actionName);
  if (carries) {
    latestStatusIds_[actor->fighter->id] = log.attackerStatusEffectIds.toVector();
    latestStatusIds_[target->fighter->id] = log.defenderStatusEffectIds.toVector();
  }
  auto it = lastActedTurn_.find(actor->fighter->id);
  // Several entries of one turn count once: turns 3, 3 and 4 for a fighter add 2.
  if (it != lastActedTurn_.end() && it->second == log.turn) return;
  lastActedTurn_[actor->fighter->id] = log.turn;
  ++turnsActed_[actor->fighter->id];
}

std::vector<std::string> BattleGame::latestStatusIdsOf(FighterComponent* component) const {
  if (!component || !component->fighter) return {};
  auto it = latestStatusIds_.find(component->fighter->id);
  return it == latestStatusIds_.end() ? std::vector<std::string>{} : it->second;
}

bool BattleGame::isPoisonedByLog(FighterComponent* component) const {
  for (const auto& id : latestStatusIdsOf(component))
    if (id.find("poison") != std::string::npos) return true;
  return false;
}

int BattleGame::turnsActedBy(FighterComponent* component) const {
  if (!component || !component->fighter) return 0;
  auto it = turnsActed_.find(component->fighter->id);
  return it == turnsActed_.end() ? 0 : it->second;
}

void BattleGame::noteOvergrowth(const BattleLog& log, FighterComponent* actor,
                                FighterComponent* target) {
  auto* left = p1_.get();
  auto* right = p2_.get();
  if (!left || !right || !left->fighter || !right->fighter) return;
  // Fed with the entry before the checks on the vines, so the layer count stays right even when no
  // vines exist.
  const bool cast = overgrowthTracker_.onLog(log, left->fighter->id, right->fighter->id);
  if (cast) {
    const QPointF floor(actor->x() + actor->footOffsetX(), actor->floorY());
    // The old ring fades before the ref is given to the new one, which keeps a single ring
    // tracked.
    endOvergrowthRing();
    // The ring keeps refs instead of pointers, so a fighter that has left drops out of the list.
    Component::Ref<FighterComponent> a = p1_, b = p2_;
    auto fighters = [a, b] {
      std::vector<PositionComponent*> present;
      // Asked by every ember every frame: one allocation, not one per fighter.
      present.reserve(2);
      for (auto* f : {a.get(), b.get()})
        if (f) present.push_back(f);
      return present;
    };
    overgrowthRing_ = addNew<OvergrowthFlameRing>(
        floor, fighters, backdropLayers_.size() >= 2 ? backdropLayers_[1] : nullptr,
        actor->width());
  }
  auto* vines = overgrowthVines_.get();
  if (!vines) return;
  const int maxLayers = overgrowthTracker_.maxLayers();
  // One layer gives stage 2, two give 3, and three or more stay at 4; no layer gives no stage.
  const std::optional<int> stage =
      maxLayers == 0 ? std::nullopt : std::optional<int>(std::min(maxLayers + 1, 4));
  if (stage == vines->currentStage) return;
  if (cast) {
    Component::Ref<FighterComponent> a(actor);
    // After 0.8 s the vines may be gone or the battle over, so both are asked again.
    addGameDelayed(0.8, [this, stage, a] {
      if (auto* v = overgrowthVines_.get(); v && isMounted() && !battleEnded_)
        v->showStage(stage, a.get(), true);
    });
  } else if (stage) {
    // Held until flushOvergrowthStage; a newer stage replaces one still waiting. A return to no
    // stage is not queued.
    pendingOvergrowthStage_ = std::make_pair(*stage, Component::Ref<FighterComponent>(target));
  }
}

bool BattleGame::flushOvergrowthStage() {
  if (!pendingOvergrowthStage_) return false;
  // Taken out before the checks, so a stage that cannot be shown now is dropped and not tried
  // again. True is returned only when a stage was handed to the vines.
  auto pending = *pendingOvergrowthStage_;
  pendingOvergrowthStage_.reset();
  auto* vines = overgrowthVines_.get();
  if (!vines || !isMounted() || battleEnded_) return false;
  if (vines->currentStage == pending.first) return false;
  vines->showStage(pending.first, pending.second.get());
  return true;
}

void BattleGame::endOvergrowthRing() {
  if (auto* ring = overgrowthRing_.get()) ring->fadeOut();
  // Dropping the ref leaves the ring to finish its fade alone, while _endBattle takes it away at
  // once.
  overgrowthRing_ = nullptr;
}

}  // namespace grivvet::game
