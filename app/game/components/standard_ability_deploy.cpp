// Deploy and zone casts, and the actions a deployed entity triggers: what stays on the stage
// after the cast, and the shots it fires on later turns.
#include "components/standard_ability.h"

#include <algorithm>

#include "battle_game.h"
#include "components/deployed_entity_component.h"
#include "components/fighter_component.h"
#include "components/standard_ability_local.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "core/utils/qt_text.h"
#include "engine/effect.h"
#include "fx/ability/ability_props.h"
#include "fx/ability/ability_routing.h"
#include "fx/ability/ability_sequence.h"
#include "fx/ability/fx_rulebook.h"
#include "fx/ability/prop_fx.h"
#include "fx/aether/aether_wasp_dart.h"
#include "fx/aether/aether_wave_a_fx.h"
#include "fx/aether/aether_wave_b_fx.h"
#include "fx/character/combo_ascension.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/fire/magma_urn_fx.h"
#include "fx/impacts/barrier_art.h"
#include "fx/poison/poison_lob.h"
#include "fx/tech/tech_deploy_fx.h"
#include "fx/tech/tech_strike_fx.h"
#include "simulation/over_time_effects.h"

namespace grivvet::game {

namespace ab = fx::ability;

namespace {
using ability_local::frontOf;
using ability_local::OnDestroyed;
using ability_local::raised;
using app::q;
}  // namespace

namespace {
// For these ids the entity is placed at the target with a time limit from lodgeSecondsFor, and it
// replaces the caster's earlier one of the same id.
bool isLodgedZone(const std::string& id) {
  return id == "owl_omen" || id == "modular_mine";
}
// Returns a pointer to a function-local static, so callers can keep it without owning it. Null
// means the id is not a mine, which lets the plain deploy chain try its next branch.
const ab::TechKit* mineKitFor(const std::string& id) {
  static const ab::TechKit mine{0.85, 0.0, 1, 20, 0.0, 0.0, 0.0, std::nullopt, false};
  return id == "proximity_mine" || id == "sigil_mine" ? &mine : nullptr;
}
const ab::TechKit* deployKitFor(const std::string& id) {
  static const ab::TechKit sentry{0.6, 0.0, 1, 12, 0.0, 0.0, 0.0, std::nullopt, false};
  static const ab::TechKit repair{
      1.1, 0.0, 1, 40, 0.0, 0.45, 0.0, std::string("aether_cinema_epic_timeline"), false};
  if (id == "raccoon_sentry") return &sentry;
  if (id == "repair_unit") return &repair;
  return nullptr;
}
}  // namespace

// Builds a new list from the poison rulebook on each call, so an id becomes a thrown poison zone
// by being listed there with the zone kind.
std::vector<std::string> StandardAbility::kPoisonZoneIds() {
  std::vector<std::string> ids;
  for (const auto& [id, kind] : ab::poisonRulebook())
    if (kind == ab::FxKind::zone) ids.push_back(id);
  return ids;
}

// Turns the delayed trigger's duration into seconds: 2.5 per unit plus 1 spare. A duration of 3
// gives 3 * 2.5 + 1 = 8.5 s; with no such effect the default of 2 gives 6 s. If several are
// present, the last one counts.
double StandardAbility::lodgeSecondsFor(const BattleAction& ability) {
  double fuse = 2;
  for (const auto& e : ability.targetEffects)
    if (e && e->is<DelayedTriggerEffect>()) fuse = double(e->duration());
  return fuse * 2.5 + 1;
}

// Takes the duration of the last zone effect that is above zero. Null entries and non-positive
// durations are skipped, so the result stays at 3 when nothing usable is found.
int StandardAbility::leylineZoneTurns(const BattleAction& ability) {
  int turns = 3;
  for (const auto& e : ability.targetEffects)
    if (e && e->is<ZoneEffect>() && e->duration() > 0) turns = int(e->duration());
  return turns;
}

// Creates an entity on every call; what happens at most once is applying the log entry. The flag
// is shared with the detached copies' callbacks, so whichever path gets there first claims the
// entry.
void StandardAbility::spawnEntityOnce(BattleGame::DeployOverrides overrides) {
  // The spawn shows the entry's outcome; after a time-out applied it, a late spawn applies nothing.
  const std::shared_ptr<bool> flag = appliedFlag();
  // Must be read before the flag is set on the next line, otherwise no spawn would ever apply its
  // entry.
  overrides.applyEntry = !*flag;
  *flag = true;
  game_.spawnDeployedEntity(*log_, caster_.get(), target_.get(), action_, overrides);
}

// Clears the caster's side of entities with this id and leaves the opponent's alone. Callers run
// it before spawning, because afterwards the new entity would match too.
void StandardAbility::removeOwnEntitiesOf(const std::string& id) {
  const bool casterIsP1 = caster_.get() == game_.p1();
  // Iterates over a copy, so the loop stays valid if a removal changes the scene's own list.
  for (auto* e : std::vector<DeployedEntityComponent*>(game_.deployedEntities))
    if (e->ability() && e->ability()->id == id && e->ownerIsP1() == casterIsP1)
      e->removeFromParent();
}

// Picks the cast by id, first match wins: the leyline cast, the two thrown casts, lodged zones,
// then plain deploys. Thrown casts are awaited until their entity spawns; the leyline cast is
// started and left running; the rest spawn their entity before returning.
QCoro::Task<> StandardAbility::_handleDeployAction(const BattleAction* action) {
  // An entry whose ability cannot be resolved still lands once, without art.
  if (!action || (action->type != ActionType::deploy && action->type != ActionType::zone)) {
    applyOnce(false, true);
    co_return;
  }
  const std::string id = action->id;
  const auto zones = kPoisonZoneIds();
  if (id == "leyline_anchor") {
    // The hold has to exist before the cast starts, since the cast is given a copy of it to
    // complete and this method returns without waiting.
    barsHold.emplace();
    Completion latch = *barsHold;
    std::shared_ptr<StandardAbility> self = _detached();
    // The detached copy is both the object the coroutine runs on and its first argument, so the
    // coroutine frame itself keeps the playback alive after this call has returned.
    app::startUnawaited(self->_leylineCast(self, *action, [latch]() mutable { latch.complete(); }));
    co_return;
  }
  // Tested before the poison list, so this id takes the magma path whatever the rulebook says.
  if (id == "molotov") {
    co_await _thrownZoneCast(*action, true);
    co_return;
  }
  if (std::find(zones.begin(), zones.end(), id) != zones.end()) {
    co_await _thrownZoneCast(*action, false);
    co_return;
  }
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  const QString qid = q(id);
  if (caster) caster->playCastAnimation(ab::paletteFor(*action).get());
  if (isLodgedZone(id)) {
    // One figure serves both as the entity's time limit and as the length handed to the owl_omen
    // hit art, so the two stay matched when the effect's duration changes.
    const double lodge = lodgeSecondsFor(*action);
    if (id == "owl_omen") {
      game_.playAbilitySlotSfx(qid, QStringLiteral("charge"), QStringLiteral("cast_buff.mp3"), 0.4);
      fx::spawnAetherWaveACharge(game_, caster, id);
      BattleGame* scene = &game_;
      // The callback runs 0.45 s later, when either fighter may be gone. The references let it
      // check, where raw pointers could dangle. The entity does not wait for it and is spawned
      // below in the same call.
      Component::Ref<FighterComponent> casterRef = caster;
      Component::Ref<FighterComponent> targetRef = target;
      game_.addGameDelayed(0.45, [scene, id, qid, casterRef, targetRef, lodge] {
        auto* t = targetRef.get();
        if (!t || !t->isMounted()) return;
        scene->playAbilitySlotSfx(qid, QStringLiteral("spawn"), QStringLiteral("cast_zone.mp3"),
                                  0.5);
        fx::spawnAetherWaveAHit(*scene, id, casterRef.get(), t, lodge);
      });
    } else {
      game_.playAbilitySlotSfx(qid, QStringLiteral("spawn"), QStringLiteral("cast_zone.mp3"), 0.5);
      if (target)
        spawnFloorBurst(game_, QStringLiteral("tech"), {.abilityId = qid, .host = target});
    }
    // Has to come before spawnEntityOnce: the new entity has the same id and owner, so the reverse
    // order would remove it as well.
    removeOwnEntitiesOf(id);
    BattleGame::DeployOverrides o;
    if (target) o.position = QPointF(target->position());
    o.maxSeconds = lodge;
    spawnEntityOnce(o);
    co_return;
  }
  // Plain deploy: one cast piece, the spawn cue, the entity at once.
  if (id == "missile_bit")
    fx::spawnAetherWaspsCast(game_, caster);
  else if (const ab::TechKit* mine = mineKitFor(id))
    fx::spawnTechMinePlant(game_, caster, target, *mine);
  else if (const ab::TechKit* kit = deployKitFor(id))
    fx::spawnTechDeployCast(game_, caster, *kit);
  else if (id == "type_a_drone")
    fx::spawnTechMissileBitCast(game_, caster);
  else if (id == "magnet")
    fx::spawnAetherLodestoneCast(game_, caster, target);
  // The sentry's spawn sound belongs to its intro.
  if (id != "raccoon_sentry")
    game_.playAbilitySlotSfx(qid, QStringLiteral("spawn"), QStringLiteral("cast_deploy.mp3"), 0.5);
  // Without overrides, and without clearing earlier entities of this id first, unlike the lodged
  // and thrown zones. Ids that matched no art branch still reach this spawn.
  spawnEntityOnce({});
}

// The art decides when the entity appears: it calls onSpawn, which creates the entity and
// completes `spawned`, and this coroutine waits for that. If either fighter is missing there is
// nothing to throw between, so the entry lands at once without art.
QCoro::Task<> StandardAbility::_thrownZoneCast(const BattleAction& action, bool magma) {
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  if (!caster || !target) {
    applyOnce(false, true);
    co_return;
  }
  caster->playCastAnimation(ab::paletteFor(action).get());
  const QPointF launch = frontOf(caster);
  const QString qid = q(action.id);
  const bool casterIsP1 = caster == game_.p1();
  std::shared_ptr<StandardAbility> self = _detached();
  // This and the next two values are shared pointers because the art's callbacks can run after
  // this coroutine has finished and its locals are gone.
  auto spawned = std::make_shared<Completion>();
  auto entity = std::make_shared<Component::Ref<DeployedEntityComponent>>();
  auto made = std::make_shared<bool>(false);
  BattleGame* scene = &game_;
  const std::string id = action.id;
  auto cue = [scene, qid](const QString& phase) {
    scene->playAbilitySlotSfx(qid, phase, QStringLiteral("cast_area.mp3"), 0.25);
  };
  // The order matters: old entities go first, then the new one is spawned, then it is looked up
  // and stored for the other callbacks. Completing `spawned` comes last, so the waiting coroutine
  // resumes with everything in place.
  auto onSpawn = [self, scene, qid, id, casterIsP1, entity, made, spawned] {
    scene->playAbilitySlotSfx(qid, QStringLiteral("spawn"), QStringLiteral("cast_zone.mp3"), 0.5);
    self->removeOwnEntitiesOf(id);
    BattleGame::DeployOverrides o;
    o.position = magmaUrnPoolCentre(self->target());
    o.size = QSizeF(1, 1);
    self->spawnEntityOnce(o);
    *made = true;
    // Searches from the back to find the newest match. If none is found, the reference stays empty
    // and `alive` reports false from then on.
    for (auto it = scene->deployedEntities.rbegin(); it != scene->deployedEntities.rend(); ++it)
      if ((*it)->ability() && (*it)->ability()->id == id && (*it)->ownerIsP1() == casterIsP1) {
        *entity = *it;
        break;
      }
    spawned->complete();
  };
  // Tells the art whether its entity still stands. Before the spawn the reference is empty simply
  // because nothing exists yet, so `made` is needed to tell "not yet" from "gone".
  auto alive = [entity, made] {
    if (!*made) return true;
    auto* e = entity->get();
    return e && e->isMounted() && !e->removing();
  };
  if (magma) {
    std::vector<FighterComponent*> fighters;
    if (auto* p = game_.p1View()) fighters.push_back(p);
    if (auto* p = game_.p2View()) fighters.push_back(p);
    spawnMagmaUrn(
        game_, caster, cue, fighters, launch, onSpawn,
        [entity](LavaPool& pool) {
          // The hook is stored on the entity, which may outlast the pool. Through the reference, a
          // later attack pulses the pool if it is still there and otherwise does nothing.
          Component::Ref<LavaPool> ref = &pool;
          if (auto* e = entity->get())
            e->attackHook = [ref] {
              if (auto* p = ref.get()) p->pulse();
            };
        },
        target, alive);
  } else {
    spawnPoisonLob(
        game_, caster, cue, launch, onSpawn,
        [entity](PoisonPool& pool) {
          Component::Ref<PoisonPool> ref = &pool;
          if (auto* e = entity->get())
            e->attackHook = [ref] {
              if (auto* p = ref.get()) p->pulse();
            };
        },
        target, alive);
  }
  // The pour is bounded in game time: after 12 s the entry lands and the playback moves on.
  game_.addGameDelayed(12.0, [self, spawned] {
    // After a normal spawn the timer finds the wait completed and does nothing. If the timer comes
    // first, a later onSpawn still creates the entity and completes `spawned` a second time, but
    // its entry is no longer applied.
    if (spawned->isDone()) return;
    self->applyOnce(false, true);
    spawned->complete();
  });
  co_await waitFor(*spawned);
}

// Plays the ascension, then spawns the entity and its floor art. `release` frees the bars early,
// at the afterglow phase, and is called again after the ascension, so it must tolerate a second
// call.
QCoro::Task<> StandardAbility::_leylineCast(std::shared_ptr<StandardAbility> keep,
                                            const BattleAction& action,
                                            std::function<void()> release) {
  // `keep` holds this detached playback for as long as the cast runs.
  (void)keep;
  FighterComponent* caster = caster_.get();
  const fx::PaletteRef palette = ab::paletteFor(action);
  const QString qid = q(action.id);
  BattleGame* scene = &game_;
  Component::Ref<BattleGame> sceneRef = &game_;
  // An exception from the ascension is logged and the cast goes on, so failed art does not cost
  // the caster the entity or the entry.
  try {
    if (caster) {
      // Named first: temporaries inside a co_await expression are not safe with this compiler.
      std::function<void(const QString&)> onPhase = [scene, qid, release](const QString& phase) {
        if (phase == QLatin1String("afterglow") && release) release();
        scene->playAbilitySlotSfx(qid, phase, q(ab::leylineAnchorFallbackSfx(phase.toStdString())),
                                  0.5);
      };
      // The ascension pauses on the scene's wall clock, the one its host drives.
      ComboContext context{game_,
                           caster,
                           caster->position(),
                           caster->width(),
                           caster->priority(),
                           palette,
                           &game_.wallTimers()};
      QCoro::Task<> ascension = comboAscension(context, onPhase);
      co_await ascension;
    }
  } catch (const std::exception& e) {
    app::Debug::error(QStringLiteral("Leyline ascension cast failed: %1").arg(e.what()),
                      app::describeError(e));
  }
  // The scene may have been destroyed during the await, so this check must stay ahead of every
  // later use of game_.
  if (!sceneRef) co_return;
  // Covers the paths where afterglow never came: no caster, an exception, or an ascension that
  // ended without that phase.
  if (release) release();
  BattleGame::DeployOverrides o;
  o.size = QSizeF(1, 1);
  spawnEntityOnce(o);
  // The floor burst and the expire sound both use turns * 2.5, so they end together: the default 3
  // turns give 7.5 s. The timer below plays a sound and does not remove the entity.
  const int turns = leylineZoneTurns(action);
  game_.playAbilitySlotSfx(qid, QStringLiteral("zone"), QStringLiteral("cast_zone.mp3"), 0.5);
  if (caster)
    spawnFloorBurst(game_, q(palette->name),
                    {.abilityId = qid, .host = caster, .seconds = turns * 2.5});
  game_.addGameDelayed(turns * 2.5, [scene, qid] {
    scene->playAbilitySlotSfx(qid, QStringLiteral("expire"), QStringLiteral("cast_buff.mp3"), 0.5);
  });
}

// --- Entity-triggered actions -------------------------------------------------------------------

QCoro::Task<> StandardAbility::_playDeployedEntityTrigger(DeployedEntityComponent* entity) {
  // With no entity or no ability there is nothing to animate, but the log entry still has to land.
  const ActionPtr ability = entity ? entity->ability() : nullptr;
  if (!ability) {
    applyOnce();
    co_return;
  }
  const bool shoots =
      ability->visual == ActionVisual::projectile || projectileSpriteFor(ability->id).has_value();
  // Tested before `shoots`, so a melee ability that also has a projectile sprite strikes instead
  // of firing. Without a target the strike is skipped, yet the entity still counts as having
  // acted.
  if (ability->visual == ActionVisual::melee) {
    if (FighterComponent* target = target_.get()) entity->playMeleeStrike(target->position());
  } else if (shoots) {
    // This branch returns early and misses the shared push below, so it records the entity itself,
    // before the shot begins.
    game_.actedEntities.push_back(entity);
    // The shot lands the entry itself, at its hit.
    co_await _handleEntityProjectile(entity);
    co_return;
  } else {
    entity->playAttackAnimation();
    game_.playAbilitySlotSfx(q(ability->id), QStringLiteral("tick"),
                             QStringLiteral("hit_light.mp3"), 0.4);
  }
  game_.actedEntities.push_back(entity);
  applyOnce();
}

// Expects a non-null entity with an ability, which the trigger method has checked. Abilities with
// a prop row go to the aimed shot; the others launch a flying component and return while it is in
// the air, leaving the landing to its callbacks.
QCoro::Task<> StandardAbility::_handleEntityProjectile(DeployedEntityComponent* entity) {
  const ActionPtr ability = entity->ability();
  const std::string id = ability->id;
  if (const ab::AbilityProp* row = ab::entityPropFor(id)) {
    co_await _handleEntityAimedShot(entity, *row);
    co_return;
  }
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  if (!target) {
    applyOnce();
    co_return;
  }
  entity->playAttackAnimation();
  const QString qid = q(id);
  game_.playAbilitySlotSfx(qid, QStringLiteral("shoot"), QStringLiteral("cast_entity.mp3"), 0.4);
  const QPointF start =
      entity->visual() ? entity->visual()->absoluteCenter() : entity->absoluteCenter();
  // Aims 70 units off the target's position in y: a target at (900, 600) is hit at (900, 530).
  const QPointF end = QPointF(target->position()) - QPointF(0, 70);
  PositionComponent* flying = nullptr;
  if (id == "missile_bit")
    flying = game_.add(spawnAetherWaspDart(*entity, start));
  else if (id == "type_a_drone")
    flying = fx::spawnTechMissileFlight(game_, start, end, caster ? caster->width() : 250);
  else
    flying = _projectileComponent(*ability, start, end, 80);
  // With nothing to fly, no arrival would ever land the entry, so it is applied here without hit
  // art.
  if (!flying) {
    applyOnce(false, true);
    co_return;
  }
  // The scene removes this playback before the hit; the copy lands it.
  std::shared_ptr<StandardAbility> self = _detached();
  Component::Ref<BattleGame> sceneRef = &game_;
  // Removed before it arrives: the entry lands now, without hit art.
  flying->add(std::make_unique<OnDestroyed>([self, sceneRef] {
    if (sceneRef) self->applyOnce(false, true);
  }));
  auto move = MoveEffect::to(end, EffectTiming::curved(0.35, Curves::easeIn));
  Component::Ref<PositionComponent> flyingRef = flying;
  const double fromX = start.x();
  // The flying component may be gone by now, so a reference is passed on and entityShotHit accepts
  // null. The start x is copied because the missile's hit art needs it after the flight.
  move->onComplete = [self, flyingRef, id, fromX] {
    self->entityShotHit(flyingRef.get(), id, fromX);
  };
  flying->add(std::move(move));
}

void StandardAbility::entityShotHit(PositionComponent* flying, const std::string& id,
                                    double fromX) {
  game_.playAbilitySlotSfx(q(id), QStringLiteral("hit"), QStringLiteral("hit_light.mp3"), 0.5);
  // Wasps and missiles bring their own impact.
  const bool ownImpact = id == "missile_bit" || id == "type_a_drone";
  // Must come before the removal at the end. Removing the component fires its OnDestroyed
  // callback, which asks for a landing without hit art; if that came first, the regular hit art
  // would be lost.
  applyOnce(false, ownImpact);
  FighterComponent* target = target_.get();
  // On a dodge the entry has still been applied above; just the wasp or missile impact is left
  // out.
  if (!log_->isDodge && target && target->isMounted()) {
    if (id == "missile_bit")
      fx::spawnAetherWaspSting(game_, caster_.get(), target);
    else if (id == "type_a_drone")
      fx::spawnTechMissileHit(game_, target, fromX);
  }
  if (flying) flying->removeFromParent();
}

// The strike art drives this shot through two callbacks: cues for sound and streak, and contact
// for landing the entry. The coroutine then waits for the strike to end and lands the entry itself
// if contact never came.
QCoro::Task<> StandardAbility::_handleEntityAimedShot(DeployedEntityComponent* entity,
                                                      const ab::AbilityProp& row) {
  const ActionPtr ability = entity->ability();
  FighterComponent* target = target_.get();
  if (!target) {
    applyOnce();
    co_return;
  }
  entity->playAttackAnimation();
  const QPointF muzzle = entity->muzzleWorldPoint();
  const QPointF aim = raised(target, 0.55);
  // An element set on the prop row overrides the ability's own palette.
  const fx::PaletteRef palette =
      row.element ? fx::abilityPalette(*row.element) : paletteOf(ability.get());
  // One below the strike's priority of target + 4: for a target at 10, the streak gets 13 and the
  // strike 14.
  const int streakPriority = target->priority() + 3;
  BattleGame* scene = &game_;
  const QString qid = q(ability->id);
  // The "shot" cue also draws the streak and is played under the slot name "shoot"; other cues
  // keep their name. The fallback sound is looked up by the original cue name in both cases.
  PropCueCallback onCue = [scene, qid, muzzle, palette, streakPriority, aim](const QString& cue) {
    const bool shot = cue == QLatin1String("shot");
    if (shot) spawnShotStreak(*scene, muzzle, palette, streakPriority, aim);
    scene->playAbilitySlotSfx(qid, shot ? QStringLiteral("shoot") : cue,
                              q(ab::propCueFallback(cue.toStdString())), 0.45);
  };
  std::shared_ptr<StandardAbility> self = _detached();
  std::function<void()> onContact = [self, scene, qid] {
    scene->playAbilitySlotSfx(qid, QStringLiteral("hit"), QStringLiteral("hit_light.mp3"), 0.5);
    self->applyOnce();
  };
  Completion::Awaiter over =
      spawnPropStrike(game_, *ability, aim, onCue, onContact, muzzle, entity->ownerIsP1() ? 1 : -1,
                      palette, target->priority() + 4, row);
  // Taken before the await, so that afterwards it shows whether the scene survived. The final
  // applyOnce changes nothing when contact has already landed the entry.
  Component::Ref<BattleGame> sceneRef = &game_;
  co_await over;
  // The strike left before its contact: the entry lands without hit art.
  if (sceneRef) self->applyOnce(false, true);
}
}  // namespace grivvet::game
