/*
 * Plays one battle log entry: it looks up the entry's action, shows the cast, then picks a route
 * and runs the strike for it. play() covers the charge and cast art, onCastHoldDone() chooses the
 * route, and a cut-in sequence may take the place of a strike handler. The melee and projectile
 * handlers only set movement going and return; their contact runs later from effect callbacks, on
 * a detached copy that shares the applied flag with this playback. A handler that finds a fighter
 * missing calls applyOnce(), so the entry still lands without its art.
 */
#include "components/standard_ability.h"

#include "battle_game.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/icon_component.h"
#include "components/standard_ability_local.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "core/utils/qt_text.h"
#include "engine/effect.h"
#include "engine/sprite_component.h"
#include "fx/ability/ability_routing.h"
#include "fx/ability/contact_plan.h"
#include "fx/ability/projectile_cells.h"
#include "fx/ability/prop_fx.h"
#include "fx/aether/aether_talon_fx.h"
#include "fx/aether/aether_wave_a_fx.h"
#include "fx/aether/aether_wave_b_fx.h"
#include "fx/character/afterimage_fx.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/character/cutin_sequence.h"
#include "fx/character/theme_pieces.h"
#include "fx/earth/earth_fx.h"
#include "fx/earth/earth_shatter_fx.h"
#include "fx/fire/overgrowth_flame_ring.h"
#include "fx/fire/procedural_fireball.h"
#include "fx/fire/pyre_burst_burn_fx.h"
#include "fx/fx_sheet_registry.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/dash_trail_fx.h"
#include "fx/nature/leech_fx.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/nature/tongue_snap_fx.h"
#include "fx/particle_flight.h"
#include "fx/poison/poison_lob.h"
#include "fx/poison/venom_glob.h"
#include "fx/shadow/shadow_fx.h"
#include "fx/tech/tech_deploy_fx.h"
#include "fx/tech/tech_strike_fx.h"
#include "fx/timeline/timeline_player.h"
#include "log/diagnostic_log.h"
#include "simulation/combined_battle_action.h"

namespace grivvet::game {

namespace ab = fx::ability;

namespace {
using ability_local::OnDestroyed;
using ability_local::raised;
using app::q;
}  // namespace

// --- Resolution and cast ---------------------------------------------------------------------

void StandardAbility::resolveAction() {
  // An action the log names but nobody can resolve becomes "punch", while an exception in the
  // lookup is logged and leaves action_ null. Later steps therefore have to accept a null action.
  // hits_ is kept at 1 or more: an action scaled to 0 hits still gives 1, so the contact itself
  // always counts as the first hit.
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
}

// Resolves the action first, since everything below reads action_, and starts the cast art before
// handing over to the base class's play. The charge art is for attack entries only: an action with
// a castPose step uses the last such step, and the two named ids get the wave charge only when
// they have no such step.
QCoro::Task<> StandardAbility::play() {
  resolveAction();
  FighterComponent* caster = caster_.get();
  if (action_ && log_->actionType == ActionType::attack) {
    const ab::StepList steps = ab::effectiveSequenceSteps(*action_);
    if (const ab::AbilityStep* pose = ab::lastStepOf(*steps, ab::AbilityStepKind::castPose))
      _fireChargeFx(*action_, *pose);
    else if (action_->id == "sharkmaw" || action_->id == "durian") {
      game_.playAbilitySlotSfx(q(action_->id), QStringLiteral("charge"),
                               QStringLiteral("cast_buff.mp3"), 0.4);
      fx::spawnAetherWaveBCharge(game_, caster, *action_);
    }
  }
  if (action_ && action_->id == "heartwood_rite" && caster) {
    const fx::PaletteRef palette = paletteOf(action_.get());
    caster->playCastAnimation(palette.get());
    caster->holdEdgeGlow(*palette, 1.8);
    // The views are held as Refs because the swarm keeps asking for them long after this call; a
    // fighter that has left the scene drops out of the returned list, which then holds one entry
    // or none.
    Component::Ref<FighterComponent> left = game_.p1View(), right = game_.p2View();
    leafSwarm = spawnOvergrowthLeafSwarm(game_, caster, [left, right] {
      std::vector<PositionComponent*> both;
      // Asked by every leaf every frame: one allocation, not one per fighter.
      both.reserve(2);
      for (auto* f : {left.get(), right.get()})
        if (f) both.push_back(f);
      return both;
    });
    BattleGame* scene = &game_;
    const QString qid = q(action_->id);
    const double shake = fx::natureTierShake(fx::natureTierFor(*action_));
    // The zoom is looked up through this Ref each time it is asked for, not captured now, so the
    // eruption gets null instead of a stale pointer once this playback has been destroyed.
    Component::Ref<StandardAbility> self = this;
    spawnOvergrowthCastEruption(
        game_, caster, target_.get(), natureKitFor(*action_),
        [scene, qid, shake] {
          scene->playAbilitySlotSfx(qid, QStringLiteral("burst"), QStringLiteral("cast_area.mp3"),
                                    0.35);
          if (shake > 0) scene->shakeCamera(shake);
        },
        game_.overgrowthVines(),
        [self]() -> fx::LegendaryZoom* {
          auto* s = self.get();
          return s ? s->zoom() : nullptr;
        });
  }
  co_await AbilityComponent::play();
}

// Hands the swarm, vines and zoom to a camera tour and publishes a completion in
// overgrowthTourDone before anything can finish it. Each ending completes it: at once if this
// playback is gone or the tour was removed, otherwise 0.35 s after the legendary bars start
// closing.
void StandardAbility::_startHeartwoodTour() {
  if (auto* ring = game_.overgrowthRing()) ring->embersOff = true;
  Completion done;
  overgrowthTourDone = done;
  Component::Ref<StandardAbility> self = this;
  BattleGame* scene = &game_;
  // Shared by the path with a tour and the one without. It holds the scene as a plain pointer, so
  // it may run only while the scene exists; the tour's onDone checks for that before calling it.
  auto closeBars = [self, scene, done]() mutable {
    auto* s = self.get();
    if (!s || s->gone()) {
      done.complete();
      return;
    }
    s->_closeLegendaryBars();
    scene->addGameDelayed(0.35, [done]() mutable { done.complete(); });
  };
  OvergrowthVines* vines = game_.overgrowthVines();
  if (!vines) {
    // No tour to steer and fade the swarm: it would hover for the rest of the battle.
    if (auto* swarm = leafSwarm.get()) swarm->fadeOut();
    if (auto* z = zoom()) z->close();
    // Without vines the bars start closing after 0.35 s and the completion follows 0.35 s later,
    // so a waiter is released about 0.7 s after this call.
    game_.addGameDelayed(0.35, closeBars);
    return;
  }
  auto made = std::make_unique<OvergrowthCameraTour>(target_.get(), leafSwarm.get(), vines, zoom());
  Component::Ref<OvergrowthCameraTour> tour = made.get();
  // A tour removed with the scene ends the chain without touching the scene.
  made->onDone = [tour, closeBars, done]() mutable {
    auto* t = tour.get();
    if (t && !t->isRemoved())
      closeBars();
    else
      done.complete();
  };
  game_.add(std::move(made));
}

// --- Routing ----------------------------------------------------------------------------------

QCoro::Task<> StandardAbility::onCastHoldDone() {
  // Runs once the cast hold is over and decides how the entry is shown. Side effects that belong
  // to the end of the cast come first (the camera tour, the caster's vines letting go), then the
  // route is chosen, and only then may a strike or a cut-in start.
  const BattleAction* action = action_.get();
  if (action && action->id == "heartwood_rite") _startHeartwoodTour();
  if (FighterComponent* caster = caster_.get();
      action && caster && action->id != "lizard_lash" && action->id != "heartwood_rite")
    releaseVineLashCasterVines(game_, caster, caster == game_.p1() ? 1 : -1, natureKitFor(*action));
  std::optional<VisualProfile> profile;
  if (action && action->visualKey) {
    profile = VisualManager::resolve(action->visualKey);
    if (profile)
      DiagnosticLog::instance().info(
          QStringLiteral("StandardAbility"),
          QStringLiteral("VisualManager: resolved \"%1\" for %2")
              .arg(printableForLog(*action->visualKey), printableForLog(log_->actionName)));
  }

  // Deploy and zone entries are not matched against entities already standing; any other entry may
  // turn out to be the act of one of them, and that result feeds the route below.
  DeployedEntityComponent* entity = nullptr;
  if (log_->actionType != ActionType::deploy && log_->actionType != ActionType::zone)
    entity = _triggeredDeployedEntity(action);
  const ab::AbilityRoute route = ab::routeForEntry(
      *log_, action,
      {.entityTriggered = entity != nullptr, .tongueArtLoaded = tongueSnapArt() != nullptr});
  route_ = route;
  using R = ab::AbilityRoute;
  // The routes handled in this switch finish here and never reach the cut-in. Whatever falls
  // through to default is a strike and goes through _cutInOr.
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
  // Looked up by id and null for an action without a prop. The talonslate and propStrike branches
  // dereference it unchecked, so routeForEntry must return those two routes only for ids that have
  // a prop. A null action can be served only by the melee default, which checks for it.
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

// Returns true when a cut-in sequence was played in place of the normal strike, and false when
// there is no action, no caster, no fighter data or no combo for this entry. On false the caller
// still has to run the strike.
QCoro::Task<bool> StandardAbility::_playCutInIfAny(const BattleAction* action) {
  FighterComponent* caster = caster_.get();
  if (!action || !caster || !caster->fighter) co_return false;
  std::shared_ptr<const CombinedBattleAction> combo;
  if (action->asCombined())
    combo = std::static_pointer_cast<const CombinedBattleAction>(action_);
  else
    combo = fx::comboForLog(*caster->fighter, *log_);
  if (!combo) co_return false;
  // Counts repeats, not just presence: a list holding "burn" twice gives 2.
  int burns = 0;
  for (const auto& id : log_->defenderStatusEffectIds) burns += id == "burn";
  // An entry that was not dodged but dealt 0 damage is no hit for the sequence.
  const bool hit = !log_->isDodge && log_->damageDealt > 0;
  Component::Ref<AbilityComponent> self = this;
  // Named before the await: GCC 12 destroys a lambda temporary of a co_await expression twice.
  std::function<void()> apply = [self] {
    if (auto* s = self.get()) s->applyOnce(true, true);
  };
  const QString species = caster->speciesName();
  QCoro::Task<bool> sequence = fx::playCutInSequence(caster, combo, target_.get(), game_, hit,
                                                     apply, species, log_->damageDealt, burns);
  const bool replaced = co_await std::move(sequence);
  co_return replaced;
}

// The handler is taken by value on purpose: it is a coroutine lambda whose captures live in the
// function object, so that object must stay in this frame until the awaited strike ends. The
// strike is skipped if the cut-in replaced it or this playback went away while the cut-in ran.
QCoro::Task<> StandardAbility::_cutInOr(const BattleAction* action,
                                        std::function<QCoro::Task<>()> handler) {
  const bool replaced = co_await _playCutInIfAny(action);
  if (replaced || gone()) co_return;
  co_await handler();
}

// Finds the first entity in deployment order that belongs to the caster's side, has an ability, is
// not being removed, has not acted this turn and owns this entry. It does not mark the entity as
// acted; that is left to whoever plays it.
DeployedEntityComponent* StandardAbility::_triggeredDeployedEntity(const BattleAction* action) {
  // The list of entities that have acted belongs to one turn. The first entry of another turn
  // empties it, so each entity can be matched again.
  if (game_.actedTurn != log_->turn) {
    game_.actedEntities.clear();
    game_.actedTurn = log_->turn;
  }
  const bool casterIsP1 = caster_.get() == game_.p1();
  const auto acted = [this](const DeployedEntityComponent* e) {
    return std::any_of(
        game_.actedEntities.begin(), game_.actedEntities.end(),
        [e](const Component::Ref<DeployedEntityComponent>& r) { return r.get() == e; });
  };
  for (DeployedEntityComponent* entity : game_.deployedEntities) {
    if (!entity || !entity->ability() || entity->removing()) continue;
    if (entity->ownerIsP1() != casterIsP1 || acted(entity)) continue;
    if (ab::entityOwnsLog(*entity->ability(), log_->actionName, action)) return entity;
  }
  return nullptr;
}

// --- Strikes (today's timing) -----------------------------------------------------------------

QCoro::Task<> StandardAbility::strikeAtContact(const BattleAction* action) {
  // Strike without a dash: the attack pose, 0.45 s of wind-up, the contact, then 0.6 s for the hit
  // art to play before the caller goes on. The target is read after the first wait because either
  // fighter may leave the scene during it.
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

// --- Melee strike -------------------------------------------------------------------------------

std::shared_ptr<StandardAbility> StandardAbility::_detached() const {
  // Makes a copy that is owned by shared_ptr and not added to the scene, so effect and timer
  // callbacks can keep it alive after this playback is removed. Sharing the applied flag is what
  // stops the original and its copies from landing the same entry twice. The fist carriers are
  // copied as they are now; a throw started later on one object is not seen by the other.
  auto copy = std::make_shared<StandardAbility>(game_, *log_, caster_.get(), target_.get());
  copy->shareAppliedFlag(appliedFlag());
  copy->action_ = action_;
  copy->hits_ = hits_;
  copy->route_ = route_;
  copy->_fistFireball = _fistFireball;
  copy->_fistGlob = _fistGlob;
  return copy;
}

// Sets up the dash and returns without waiting for it; meleeContact runs when the move effect
// completes. The order matters: priorities are saved before they are changed, the detached copy is
// made before the fist throws so that they are stored on the copy, and old moves are removed
// before the new one is added.
QCoro::Task<> StandardAbility::_handleMelee(const BattleAction* action,
                                            std::optional<VisualProfile> profile) {
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  if (!caster || !target) {
    applyOnce();
    co_return;
  }
  const std::string id = action ? action->id : std::string();
  // The direction the caster attacks in along x: 1 for player one's fighter, -1 for any other.
  const double dir = caster == game_.p1() ? 1 : -1;
  const ab::MeleeTiming timing =
      ab::meleeTimingFor(id, log_->isDodge, profile && profile->leap, hits_);
  const QPointF destination = ab::meleeDestination(id, target->position(), target->width(), dir);
  // Kept behind a shared pointer because the values are needed at the very end of the return home,
  // several callbacks after this function has ended. For the strike the caster (10) sorts above
  // the target (5).
  auto priorities = std::make_shared<std::pair<int, int>>(caster->priority(), target->priority());
  caster->setPriority(10);
  target->setPriority(5);
  if (timing.jump) caster->playJumpAttackAnimation(-120, 0.6);
  if (log_->isDodge) {
    BattleGame* scene = &game_;
    // The dodge starts on a timer, not at the contact, so it is under way when the blow arrives.
    // The target may be gone by then, hence the Ref; the sound does not depend on it.
    Component::Ref<FighterComponent> dodger = target;
    game_.addGameDelayed(timing.dodgeDelay, [scene, dodger] {
      if (auto* t = dodger.get(); t && t->isMounted()) t->playDodgeAnimation();
      if (auto* audio = scene->battleAudio())
        audio->playSfx(QStringLiteral("combat_dodge.mp3"), 0.6);
    });
  }
  // The scene removes this playback once the dash is set up; the copy lands the strike.
  std::shared_ptr<StandardAbility> self = _detached();
  if (action) {
    if (ab::hasFistFireball(id)) self->_startFistFireball(id);
    if (ab::hasFistGlob(id)) self->_startFistGlob(id);
    const ab::StepList steps = ab::effectiveSequenceSteps(*action);
    // Only the first forwardDash step gives a sound and a trail. Without the break, an action with
    // two such steps would lay two trails over the same dash.
    for (const ab::AbilityStep& step : *steps) {
      if (step.kind != ab::AbilityStepKind::forwardDash) continue;
      game_.playAbilitySlotSfx(q(id), q(step.id), QStringLiteral("cast_melee.mp3"), 0.5);
      self->_spawnDashTrail(step, id, timing.trailSeconds);
      break;
    }
  }
  // An earlier move must not fight this one.
  caster->removeChildrenOfType<MoveEffect>();
  caster->playLungeAnimation();
  auto move = MoveEffect::to(
      destination, timing.jump ? EffectTiming::linear(timing.dashSeconds)
                               : EffectTiming::curved(timing.dashSeconds, Curves::easeOut));
  // The callback holds the shared copy, which keeps it alive for the length of the dash, and
  // passes it on so that the later timers can hold it too.
  move->onComplete = [self, timing, priorities] { self->meleeContact(self, timing, priorities); };
  caster->add(std::move(move));
  // Delayed by the dash time, so the swelling starts as the caster arrives; alternating brings the
  // scale back afterwards.
  caster->add(ScaleEffect::by({1.1, 1.1},
                              EffectTiming::linear(0.1).delay(timing.dashSeconds).alternating()));
  co_return;
}

// Runs on the detached copy when the dash ends. self is the same object as this, passed as a
// shared_ptr so the extra-hit timers can own it. It lands the first hit, arranges the way home and
// then schedules any further hits.
void StandardAbility::meleeContact(std::shared_ptr<StandardAbility> self,
                                   const ab::MeleeTiming& timing,
                                   std::shared_ptr<std::pair<int, int>> priorities) {
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  Component::Ref<FighterComponent> casterRef = caster;
  Component::Ref<FighterComponent> targetRef = target;
  // Each exit has to run this at some point, or the fighters keep the strike's priorities of 10
  // and 5. On the normal path it is handed to animateToHome, so the caster stays in front until it
  // is back.
  auto restore = [casterRef, targetRef, priorities] {
    if (auto* c = casterRef.get()) c->setPriority(priorities->first);
    if (auto* t = targetRef.get()) t->setPriority(priorities->second);
  };
  // A fighter gone before the contact: the entry still lands, without hit art.
  if (!caster || !caster->isMounted() || !target || !target->isMounted()) {
    applyOnce();
    restore();
    return;
  }
  const BattleAction* action = action_.get();
  caster->playAttackAnimation(timing.holdSeconds);
  const ab::StepList steps = action ? ab::effectiveSequenceSteps(*action)
                                    : std::make_shared<std::vector<ab::AbilityStep>>();
  BattleGame* scene = &game_;
  _strikeContact(action, raised(target, 0.70), *steps, raised(target, 0.58),
                 [scene, casterRef, restore, timing] {
                   scene->addGameDelayed(timing.returnDelay, [scene, casterRef, restore] {
                     auto* c = casterRef.get();
                     if (!c || !c->isMounted()) {
                       restore();
                       return;
                     }
                     scene->animateToHome(c, 0.4, restore, Curves::easeInOut);
                   });
                 });
  if (!action || timing.extraReturnSeconds <= 0 || log_->isDodge) return;

  const std::string id = action->id;
  const double dir = caster == game_.p1() ? 1 : -1;
  const std::vector<long long> rows = ab::extraHitRows(log_->damageDealt, hits_);
  const bool showRows = !log_->isDodge && log_->damageDealt > 0;
  // Starts at 1 because the contact above was the first hit. With hits_ at 3 the loop schedules
  // hits at 0.3 s and 0.6 s, using rows[0] and rows[1]; with hits_ at 1 it schedules nothing.
  for (long long i = 1; i < hits_; ++i) {
    // The fist is drawn back for 0.07 s and driven forward for 0.07 s, so starting 0.14 s early
    // makes it arrive with the hit. For i = 1: back from 0.16 s, forward from 0.23 s, hit at 0.30
    // s. Changing either half means changing the 0.14 as well.
    game_.addGameDelayed(double(i) * 0.3 - 0.14, [self, scene, casterRef, id, dir] {
      auto* c = casterRef.get();
      if (!c || !c->isMounted()) return;
      scene->playAbilitySlotSfx(q(id), QStringLiteral("pull"), QStringLiteral("attack_woosh.mp3"),
                                0.25);
      // A fresh ball for each blow. It is stored on the copy, so the hit 0.14 s later finds it
      // through fistFireball(); its growth time of 0.12 s fits inside that gap.
      self->_startFistFireball(id);
      const double pull = dir * 0.22 * c->width();
      c->add(SequenceEffect::of(
          MoveEffect::by({-pull, 0}, EffectTiming::curved(0.07, Curves::easeOut)),
          MoveEffect::by({pull, 0}, EffectTiming::curved(0.07, Curves::easeIn))));
    });
    const long long row = rows[std::size_t(i - 1)];
    // The repeats are for show: this callback plays art, sound and damage text but does not call
    // applyOnce, because one log entry covers all the hits. If either fighter has left, the repeat
    // is skipped whole.
    game_.addGameDelayed(double(i) * 0.3, [self, scene, casterRef, targetRef, id, i, row,
                                           showRows] {
      auto* c = casterRef.get();
      auto* t = targetRef.get();
      if (!c || !c->isMounted() || !t || !t->isMounted()) return;
      c->playAttackAnimation();
      spawnFirepawHit(*scene, c, t, self->fistFireball());
      // Odd repeats burst high on the target (0.62) and even ones low (0.32), so successive blows
      // do not cover each other.
      fx::spawnFireSparkSwarm(scene, raised(t, i % 2 == 1 ? 0.62 : 0.32), t->priority() + 2,
                              t->width(), std::uint64_t(i),
                              fx::FireSparkSwarmShape{0.4, 50, 1.6, 4.0, 6.0, std::numbers::pi, 0.0,
                                                      0.7, 1.0, 0.03, 0.08});
      scene->shakeCamera(1.5);
      scene->playAbilitySlotSfx(q(id), QStringLiteral("splash"), QStringLiteral("hit_light.mp3"),
                                0.3);
      scene->playAbilitySlotSfx(q(id), QStringLiteral("hit"), QStringLiteral("hit_light.mp3"), 0.8);
      t->takeDamageVisual();
      if (!showRows) return;
      // Without fighter data the text is still shown, with 0 passed as the maximum health.
      const double maxHp = t->fighter ? double(t->fighter->totalStats().health) : 0.0;
      scene->textStackFor(t).show(BattleTextLanguage::damage(row, {}, false, maxHp));
    });
  }
}

// Draws the trail that fits a dash of the given length; seconds must match the caster's move, or
// the trail ends before or after it. The action is looked up again by id and may be null, so the
// nature and sparkle trails have a fallback for that.
void StandardAbility::_spawnDashTrail(const ab::AbilityStep& step, const std::string& id,
                                      double seconds) {
  FighterComponent* caster = caster_.get();
  if (!caster) return;
  const QString qid = q(id);
  const ActionPtr ability = BattleAction::getById(id);
  switch (ab::dashTrailFor(step.fx, id)) {
    case ab::DashTrail::fire:
      spawnFireTrail(game_, caster, seconds, qid);
      return;
    case ab::DashTrail::poison:
      spawnPoisonTrail(game_, caster, true, qid, seconds);
      return;
    // This kind draws nothing here; the case returns so that it does not run on into the next one.
    case ab::DashTrail::leech:
      return;
    case ab::DashTrail::poisonFloor:
      spawnPoisonTrail(game_, caster, false, qid, seconds);
      return;
    case ab::DashTrail::nature:
      spawnNatureTrail(game_, caster, ability ? natureKitFor(*ability) : VineKit(), seconds);
      return;
    case ab::DashTrail::shadow: {
      const fx::ShadowKit& kit = fx::shadowKitFor(id);
      fx::spawnShadowDash(game_, caster, kit, seconds);
      if (kit.dashVanish) {
        game_.playAbilitySlotSfx(qid, QStringLiteral("vanish"), QStringLiteral("combat_dodge.mp3"),
                                 0.3);
        BattleGame* scene = &game_;
        // The second sound waits for the whole dash, so vanish marks its start and appear its end.
        game_.addGameDelayed(seconds, [scene, qid] {
          scene->playAbilitySlotSfx(qid, QStringLiteral("appear"),
                                    QStringLiteral("combat_dodge.mp3"), 0.3);
        });
      }
      return;
    }
    case ab::DashTrail::aetherTalon:
      spawnForwardAfterimages(game_, caster, seconds);
      fx::spawnAetherTalonDashMotes(game_, caster, seconds);
      return;
    case ab::DashTrail::aetherSparkle:
      spawnForwardAfterimages(game_, caster, seconds);
      spawnSparkleTrail(game_, caster, fx::abilityPalette("aether")->burst(), seconds,
                        ability ? themePiecesForAction(*ability) : nullptr);
      return;
    case ab::DashTrail::sky:
      spawnForwardAfterimages(game_, caster, seconds);
      spawnSparkleTrail(game_, caster, {0xFFFFFFFFu, fx::abilityPalette("physical")->glow}, seconds,
                        themePiecesFor({qid, QStringLiteral("physical"), nullptr}));
      spawnAirStreaks(game_, caster, seconds);
      return;
    case ab::DashTrail::afterimages:
      spawnForwardAfterimages(game_, caster, seconds);
      return;
  }
}

namespace {
using ability_local::frontOf;
}  // namespace

// Guard for handlers that need both fighters and an action. When it returns false the entry has
// already been applied, so the caller must just return and not apply or draw anything more.
bool StandardAbility::_bothFightersOrApply(const BattleAction* action) {
  if (caster_.get() && target_.get() && action) return true;
  applyOnce();
  return false;
}

// Adds an invisible 1 by 1 carrier to the caster, at the front of its body, for a ball to follow.
// As a child it moves with the dash. Returns an empty result when the caster is missing or not
// mounted, so callers must check carrier before using the rest.
StandardAbility::FistThrow StandardAbility::_fistThrow(const std::string& id) {
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  if (!caster || !caster->isMounted()) return {};
  game_.playAbilitySlotSfx(q(id), QStringLiteral("fist"), QStringLiteral("cast_area.mp3"), 0.3);
  const QPointF front = frontOf(caster);
  // The carrier's position is local to the caster, where (width / 2, height) is the bottom centre,
  // while from and to are in absolute coordinates. With a width of 250 and a height of 300 the
  // carrier sits at (125, 300) plus the front offset.
  auto carrier = std::make_unique<PositionComponent>(
      QPointF(caster->width() / 2, caster->height()) + front, QSizeF(1, 1), Anchor::center);
  PositionComponent* held = caster->add(std::move(carrier));
  const QPointF from = caster->absolutePosition() + front;
  // Only the height of the front offset is added at the target, so the throw aims at its centre
  // line. Without a target both ends are the same point.
  const QPointF to = target ? target->absolutePosition() + QPointF(0, front.y()) : from;
  return {held, from, to, caster->width()};
}

// Must run before the contact that reads _fistFireball. Bursting on arrival is turned off because
// the ball rides on the fist and the hit draws its own art.
void StandardAbility::_startFistFireball(const std::string& id) {
  const FistThrow t = _fistThrow(id);
  if (!t.carrier) return;
  _fistFireball = t.carrier;
  ProceduralFireballOptions options;
  options.growSeconds = 0.12;
  options.explodeOnArrival = false;
  game_.add(std::make_unique<ProceduralFireball>(t.carrier, t.from, t.to, t.width, options));
}

void StandardAbility::_startFistGlob(const std::string& id) {
  const FistThrow t = _fistThrow(id);
  if (!t.carrier) return;
  _fistGlob = t.carrier;
  VenomGlobOptions options;
  options.growSeconds = 0.12;
  options.splashOnArrival = false;
  game_.add(std::make_unique<VenomGlob>(t.carrier, t.from, t.to, t.width, options));
}

std::pair<QString, double> StandardAbility::_getAbilitySound(const BattleAction& ability) {
  const auto [file, rate] = ab::abilitySoundFor(ability);
  return {q(file), rate};
}

// Both delays count from this call, so the pose leads the launch only if poseDelay is the smaller
// one. The launch callback and the sound run even if the caster or the piece has gone by then.
void StandardAbility::_punchLaunch(const BattleAction* ability, const QString& fallback,
                                   std::function<void()> launch, PositionComponent* piece,
                                   const QString& slot, double dir, double launchDelay,
                                   double poseDelay) {
  BattleGame* scene = &game_;
  Component::Ref<FighterComponent> casterRef = caster_;
  game_.addGameDelayed(poseDelay, [casterRef] {
    if (auto* c = casterRef.get(); c && c->isMounted()) c->playAttackAnimation(0, false);
  });
  Component::Ref<PositionComponent> pieceRef = piece;
  const QString id = ability ? q(ability->id) : QString();
  game_.addGameDelayed(launchDelay, [scene, casterRef, pieceRef, launch, id, slot, fallback, dir] {
    // The dirt comes before launch() because it needs the place where the piece still rests;
    // launch() may set it moving.
    if (auto* p = pieceRef.get(); p && p->isMounted())
      spawnPunchDirt(*scene, casterRef.get(), QPointF(p->position()), dir);
    if (launch) launch();
    scene->playAbilitySlotSfx(id, slot, fallback, 0.5);
  });
}

// --- Projectile strike --------------------------------------------------------------------------

QCoro::Task<> StandardAbility::_handleProjectile(const BattleAction* action) {
  // Sets the projectile flying and returns; the rest happens in callbacks on a detached copy. The
  // guard also makes sure that action_ is not null, which projectileArrival relies on when it
  // dereferences the action.
  if (!_bothFightersOrApply(action)) co_return;
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  const std::string id = action->id;
  const QString qid = q(id);
  caster->playAttackAnimation();
  // y grows downwards, so both ends lie 110 above the fighters' positions: a caster at (300, 600)
  // launches from (300, 490).
  QPointF launch = QPointF(caster->position()) - QPointF(0, 110);
  QPointF aim = QPointF(target->position()) - QPointF(0, 110);
  if (ab::launchesFromFront(id)) {
    const QPointF front = frontOf(caster);
    launch = QPointF(caster->position()) + front;
    // The target's end uses the same height offset as the launch, so the flight is level when both
    // fighters stand at the same y. With a front of (80, -90), a caster at (300, 600) and a target
    // at (900, 600), it runs from (380, 510) to (900, 510).
    aim = QPointF(target->x(), target->y() + front.y());
  }
  BattleGame* scene = &game_;
  const ab::ProjectileFlight flight = ab::projectileFlightFor(id);
  if (flight == ab::ProjectileFlight::fireball) {
    fx::SpawnFxOptions burst;
    burst.width = 0.7 * caster->width();
    // The burst is placed by its feet, so they go half a width below the launch point to centre a
    // square burst on it: a caster 250 wide gives a burst 175 wide with its feet 87.5 lower.
    burst.feet = launch + QPointF(0, burst.width / 2);
    burst.priorityRel = caster->priority() + 1;
    fx::spawnFxTimeline(&game_, "fire_explosion_timeline", burst);
    const auto& ids = log_->defenderStatusEffectIds;
    if (action->damagePerBurn > 0 && std::find(ids.begin(), ids.end(), "burn") != ids.end())
      pyreBurstFlareBurns(game_, target, 0.4, [scene, qid] {
        scene->playAbilitySlotSfx(qid, QStringLiteral("flare"), QStringLiteral("hit_light.mp3"),
                                  0.2);
      });
  } else if (flight == ab::ProjectileFlight::venomGlob) {
    const double width = 0.35 * caster->width();
    spawnPoisonExplosion(game_, {.feet = launch + QPointF(0, width / 2),
                                 .priorityRel = caster->priority() + 1,
                                 .width = width});
  }
  PositionComponent* projectile = _projectileComponent(*action, launch, aim);
  if (ab::hasTechProjectileTrail(id))
    fx::spawnTechProjectileTrail(game_, projectile, aim.x() >= launch.x() ? 1.0 : -1.0,
                                 caster->width());
  else if (ab::hasShadowProjectileTrail(id))
    fx::spawnShadowProjectileTrail(game_, projectile, caster == game_.p1() ? 1.0 : -1.0,
                                   caster->width());
  game_.playAbilitySlotSfx(qid, QStringLiteral("launch"), QStringLiteral("cast_projectile.mp3"),
                           0.5);
  std::shared_ptr<fx::FxLoopHandle> travel =
      game_.startAbilitySlotLoop(qid, QStringLiteral("travel"));
  // Remembered before the flight, because the arrival compares it with the caster's home at that
  // time to decide whether to hop.
  const QPointF casterStart = caster->position();
  std::shared_ptr<StandardAbility> self = _detached();
  // Removed before it arrives: the loop stops with it and the entry lands now, without hit art.
  Component::Ref<BattleGame> sceneRef = &game_;
  // As a child of the projectile this also fires after a normal arrival, when the projectile is
  // removed. The shared applied flag keeps an entry that has already landed from landing again,
  // and sceneRef keeps the copy from touching a scene that is being torn down.
  projectile->add(std::make_unique<OnDestroyed>([travel, self, sceneRef] {
    if (travel) travel->stop();
    if (sceneRef) self->applyOnce(false, true);
  }));
  // The flight takes 0.4 s whatever the distance, which is why the dodge timer below can use a
  // fixed 0.2 s, half-way through.
  auto move = MoveEffect::to(aim, EffectTiming::linear(0.4));
  Component::Ref<PositionComponent> flying = projectile;
  move->onComplete = [self, flying, travel, casterStart] {
    if (travel) travel->stop();
    self->projectileArrival(flying.get(), casterStart);
  };
  projectile->add(std::move(move));
  if (log_->isDodge) {
    Component::Ref<FighterComponent> dodger = target;
    game_.addGameDelayed(0.2, [dodger] {
      if (auto* t = dodger.get(); t && t->isMounted()) t->playDodgeAnimation();
    });
  }
  co_return;
}

// Called on the detached copy when the flight ends; projectile may be null if it has already gone.
// The target must be mounted, but the caster need only exist, since nothing in the contact moves
// it before the hop checks for itself.
void StandardAbility::projectileArrival(PositionComponent* projectile, QPointF casterStart) {
  FighterComponent* target = target_.get();
  const BattleAction* action = action_.get();
  if (!target || !target->isMounted() || !caster_.get()) {
    applyOnce();
  } else {
    const ab::StepList steps = ab::effectiveSequenceSteps(*action);
    // A further copy, because this object is owned by the projectile's callbacks and may go with
    // the projectile, while the callback after the contact can come later.
    std::shared_ptr<StandardAbility> self = _detached();
    const bool dodged = log_->isDodge;
    _strikeContact(action, raised(target, 0.70), *steps, raised(target, 0.58),
                   [self, casterStart, dodged] {
                     if (!dodged) self->_hopToNewHome(casterStart);
                   });
  }
  // Swells for 0.1 s and is then removed, which in turn fires its OnDestroyed child.
  if (projectile)
    projectile->add(SequenceEffect::of(ScaleEffect::by({1.5, 1.5}, EffectTiming::linear(0.1)),
                                       std::make_unique<RemoveEffect>()));
}

// The caster's home can differ from where it threw. Shifts shorter than its own width are ignored:
// at a width of 250, a home 100 away leaves it standing and one 300 away makes it jump there. The
// jump and the move both last 0.4 s, so it lands as it arrives.
void StandardAbility::_hopToNewHome(QPointF from) {
  FighterComponent* caster = caster_.get();
  if (!caster || !caster->isMounted()) return;
  const QPointF home = game_.getHomePosition(caster);
  const QPointF d = home - from;
  if (std::hypot(d.x(), d.y()) < caster->width()) return;
  caster->playJumpAttackAnimation(-60, 0.4);
  game_.animateToHome(caster, 0.4, {}, Curves::easeInOut);
}

// Adds the flying piece to the scene and returns the component the caller has to move. For some
// kinds that is an invisible carrier which the visible art follows, so trails and effects belong
// on the returned component. It ends in an icon whenever the art for a kind is missing, so the
// caller always gets something to move; iconSize matters only then.
PositionComponent* StandardAbility::_projectileComponent(const BattleAction& ability, QPointF from,
                                                         QPointF to, double iconSize) {
  FighterComponent* caster = caster_.get();
  const double width = caster ? caster->width() : 250;
  auto carrier = [&] {
    auto c = std::make_unique<PositionComponent>(from, QSizeF(1, 1), Anchor::center);
    c->setPriority(100);
    return c;
  };
  switch (ab::projectileFlightFor(ability.id)) {
    case ab::ProjectileFlight::fireball: {
      PositionComponent* c = game_.add(carrier());
      game_.add(std::make_unique<ProceduralFireball>(c, from, to, width));
      return c;
    }
    case ab::ProjectileFlight::venomGlob: {
      PositionComponent* c = game_.add(carrier());
      game_.add(std::make_unique<VenomGlob>(c, from, to, width));
      return c;
    }
    case ab::ProjectileFlight::shadowBolt: {
      PositionComponent* c = game_.add(carrier());
      fx::spawnShadowBolt(game_, c, caster != game_.p1(), width);
      return c;
    }
    case ab::ProjectileFlight::aetherWave:
      // Without a caster the wave has no size; the icon flies instead.
      if (PositionComponent* wave = fx::spawnAetherWaveAFlight(game_, ability.id, caster, from, to))
        return wave;
      break;
    case ab::ProjectileFlight::sheetSprite: {
      const auto sheet = fx::fxSheet(QStringLiteral("projectile_sheet"));
      const auto cell = ab::projectileCellFor(ability.id);
      // Both the sheet and a cell for this id are needed; with either missing, the break leads to
      // the icon.
      if (sheet && cell) {
        auto sprite = std::make_unique<SpriteComponent>(sheet->sprite(*cell), from, QSizeF(56, 56),
                                                        Anchor::center);
        sprite->setPriority(100);
        sprite->paint().nearest = true;
        const ab::FlightPose pose = ab::projectileSpritePose(from, to);
        sprite->setAngle(pose.angle);
        // Turning a sprite to face left leaves it upside down, so the pose can ask for a vertical
        // mirror as well.
        if (pose.flippedY) sprite->setScale({1, -1});
        return game_.add(std::move(sprite));
      }
      break;
    }
    case ab::ProjectileFlight::icon:
      break;
  }
  auto icon = std::make_unique<IconComponent>(BattleAction::getById(ability.id), iconSize);
  icon->setPosition(from);
  icon->setAnchor(Anchor::center);
  icon->setPriority(100);
  return game_.add(std::move(icon));
}

// --- Prop strike ---------------------------------------------------------------------------------

QCoro::Task<> StandardAbility::_handlePropStrike(const BattleAction* action,
                                                 const ab::AbilityProp& prop) {
  // Unlike the melee and projectile handlers, this one waits for the prop to finish. This playback
  // may be removed during that wait, so the code after it uses only locals, Refs and the detached
  // copy.
  if (!_bothFightersOrApply(action)) co_return;
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  const std::string id = action->id;
  const QString qid = q(id);
  const double dir = caster == game_.p1() ? 1 : -1;
  const double contact = prop.contactSeconds();
  auto priorities = std::make_shared<std::pair<int, int>>(caster->priority(), target->priority());
  caster->setPriority(10);
  target->setPriority(5);
  const QPointF targetPoint = raised(target, 0.55);
  // Taken before any lunge begins, so it is the caster's resting place: 0.22 of its width forward
  // and half its height up. A caster 250 wide gives 55 forward.
  const QPointF casterPoint =
      QPointF(caster->x() + dir * 0.22 * caster->width(), caster->y() - 0.5 * caster->height());
  if (prop.casterMotion == ab::PropCasterMotion::lunge) {
    caster->removeChildrenOfType<MoveEffect>();
    // Stops 100 short of the target on the caster's side: for a target at x = 900, player one's
    // fighter ends at 800 and an opponent coming from the right at 1000. The move lasts exactly
    // until the contact.
    caster->add(MoveEffect::to({target->x() - dir * 100, target->y()},
                               EffectTiming::curved(contact, Curves::easeOut)));
    caster->playLungeAnimation();
    const ab::StepList steps = ab::effectiveSequenceSteps(*action);
    for (const ab::AbilityStep& step : *steps) {
      if (step.kind != ab::AbilityStepKind::forwardDash) continue;
      game_.playAbilitySlotSfx(qid, q(step.id), QStringLiteral("cast_melee.mp3"), 0.5);
      _spawnDashTrail(step, id, contact);
      break;
    }
  } else {
    caster->playCastAnimation();
  }
  BattleGame* scene = &game_;
  Component::Ref<FighterComponent> casterRef = caster;
  Component::Ref<FighterComponent> targetRef = target;
  if (log_->isDodge) {
    // The dodge begins 0.2 s before the contact; a contact at 0.5 s gives 0.3 s. For a contact
    // sooner than 0.2 s the clamp gives 0, not a negative delay.
    game_.addGameDelayed(std::clamp(contact - 0.2, 0.0, 5.0), [scene, targetRef] {
      if (auto* t = targetRef.get(); t && t->isMounted()) t->playDodgeAnimation();
      if (auto* audio = scene->battleAudio())
        audio->playSfx(QStringLiteral("combat_dodge.mp3"), 0.6);
    });
  }
  const fx::PaletteRef palette = ab::propPaletteFor(prop, *action);
  if (prop.motion == ab::PropMotion::lockOn) {
    // Read after the target was set to 5, so the streak gets 8 and the prop below 9, both between
    // the target and the caster's 10.
    const int streakPriority = target->priority() + 3;
    // The streak leads the strike by 0.09 s: a strike at 0.6 s fires it at 0.51 s.
    game_.addGameDelayed(std::clamp(prop.strikeSeconds - 0.09, 0.0, 5.0),
                         [scene, casterPoint, targetPoint, palette, streakPriority] {
                           spawnShotStreak(*scene, casterPoint, palette, streakPriority,
                                           targetPoint);
                         });
  }
  if (auto* z = zoom(); z && ab::usesSniperReticle(id, prop))
    SniperCamera::play(game_, *z, caster->size(), caster->floorPoint(), target,
                       target->floorPoint(), dir, contact);
  if (id == "sharkmaw") fx::spawnAetherMawThrust(game_, caster, target, contact);

  std::shared_ptr<StandardAbility> self = _detached();
  Completion::Awaiter over = spawnPropStrike(
      game_, *action, targetPoint,
      [scene, qid](const QString& cue) {
        scene->playAbilitySlotSfx(qid, cue, q(ab::propCueFallback(cue.toStdString())), 0.5);
      },
      [self, targetPoint] { self->_propContact(self->action_.get(), targetPoint); }, casterPoint,
      dir, palette, target->priority() + 4, prop, caster->width());
  Component::Ref<BattleGame> sceneRef = &game_;
  co_await over;
  // The scene itself is going away.
  if (!sceneRef) co_return;
  auto restore = [casterRef, targetRef, priorities] {
    if (auto* c = casterRef.get()) c->setPriority(priorities->first);
    if (auto* t = targetRef.get()) t->setPriority(priorities->second);
  };
  // A strike whose contact never came (its component left early) lands the entry without art.
  self->applyOnce(false, true);
  if (auto* c = casterRef.get(); c && c->isMounted())
    scene->animateToHome(c, 0.4, restore, Curves::easeInOut);
  else
    restore();
}

// Contact of a prop strike, called on the detached copy. The target point was fixed when the
// strike began and serves for both positions, so the hit art stays where the prop lands even if
// the target has moved since. A null ability gives an empty step list.
void StandardAbility::_propContact(const BattleAction* ability, QPointF point) {
  FighterComponent* caster = caster_.get();
  if (caster) caster->playAttackAnimation();
  const ab::StepList steps = ability ? ab::effectiveSequenceSteps(*ability)
                                     : std::make_shared<std::vector<ab::AbilityStep>>();
  _strikeContact(ability, point, *steps, point);
}

}  // namespace grivvet::game
