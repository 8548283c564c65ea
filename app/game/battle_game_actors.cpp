// What turn playback asks of the scene: actors, energies, cast sounds, deployed entities and
// the combo intro.

#include "battle_game.h"

#include "canvas/color_filter.h"
#include "engine/image_cache.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ability_sfx.h"
#include "assets/asset_bundle.h"
#include "battle_chest.h"
#include "battle_preloader.h"
#include "battle_scene_support.h"
#include "components/background_particles.h"
#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "fx/character/combo_fx.h"
#include "fx/character/combo_fx_map.h"
#include "fx/character/cutin_sequence.h"
#include "fx/earth/earth_fx.h"
#include "fx/fighter_y_sort.h"
#include "fx/floor_pin.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "turn_playback.h"

namespace grivvet::game {

using namespace scene;

// --- What turn playback asks of the scene -------------------------------------------------------

FighterComponent* BattleGame::actorOf(const BattleLog& log) const {
  auto* a = p1_.get();
  // Any id that isn't the first fighter's gives the second, even one that matches neither, so the
  // result does not prove who acted. It is null once the second fighter's component is gone.
  return a && a->fighter && a->fighter->id == log.fighterId ? a : p2_.get();
}

// Null counts as "not the first fighter" and so gives the first one.
FighterComponent* BattleGame::otherOf(FighterComponent* c) const {
  return c == p1_.get() ? p2_.get() : p1_.get();
}

void BattleGame::setEnergiesFrom(const BattleLog& log) {
  // The log stores energies by role, the HUD by side, so the pair is swapped when the second
  // fighter acts. With 30 left for the attacker and 70 for the defender, a turn of the second
  // fighter sets p1 to 70 and p2 to 30.
  const bool actorIsP1 = actorOf(log) == p1_.get();
  p1EnergyNotifier.setValue(actorIsP1 ? log.attackerRemainingEnergy : log.defenderRemainingEnergy);
  p2EnergyNotifier.setValue(actorIsP1 ? log.defenderRemainingEnergy : log.attackerRemainingEnergy);
}

// Health comes from the fighter models, not from a log entry, so it shows whatever the models hold
// at the time of the call. A side without a model keeps its last shown value.
void BattleGame::syncHp() {
  if (setup_.p1Fighter) p1HpNotifier.setValue(setup_.p1Fighter->currentHealth);
  if (setup_.p2Fighter) p2HpNotifier.setValue(setup_.p2Fighter->currentHealth);
}

void BattleGame::showLostTurnRegen(const BattleLog& log, FighterComponent* component) {
  // Without a gain neither the text nor the energy bars change.
  if (log.energyGain <= 0) return;
  showCharacterText(component, BattleTextLanguage::energy(log.energyGain));
  setEnergiesFrom(log);
}

void BattleGame::showNoEnergyText(FighterComponent* component, const QString& actionName,
                                  long long missingEnergy) {
  showCharacterText(component, BattleTextLanguage::noAether());
  showCharacterText(component, BattleTextLanguage::word(actionName));
  showCharacterText(component, BattleTextLanguage::needEnergy(missingEnergy));
}

// Searches from the most specific source to the widest: each slot's action, the parts of a
// combined action, its fused form, then the whole catalogue. The fighter's own instance therefore
// wins over a catalogue record of the same name. Names must match exactly, case included.
const BattleAction* BattleGame::_resolveActionByName(FighterComponent* component,
                                                     const QString& actionName) const {
  const std::string name = actionName.toStdString();
  if (component && component->fighter) {
    for (const auto& slot : component->fighter->slots) {
      if (!slot.action) continue;
      if (slot.action->name == name) return slot.action.get();
      if (const auto* combo = slot.action->asCombined()) {
        for (const auto& part : combo->components)
          if (part->name == name) return part.get();
        // The fused action lives only as long as this if statement, so its own pointer can't be
        // returned; the catalogue's record is returned instead. If the catalogue has none, the
        // search goes on with the next slot.
        if (auto fused = FusionRule::tryFuse(*combo); fused && fused->name == name) {
          // The fused strike is built on demand; the catalogue keeps an equal record.
          if (auto known = BattleAction::findByName(fused->name)) return known.get();
        }
      }
    }
  }
  for (const auto& a : BattleAction::allActionsList())
    if (a->name == name) return a.get();
  return nullptr;
}

BattleGame::CastSound BattleGame::castSoundFor(const BattleLog& log,
                                               FighterComponent* actor) const {
  const QString lower = q(log.actionName).toLower();
  bool entity = false;
  for (const char* mark : {"wasp", "drone", "urn", "trap", "sentry", "sigil"})
    entity = entity || lower.contains(QLatin1String(mark));
  // "Missile Bit" counts as an entity, "Shark Bite" does not; a name that holds "bite" can still
  // qualify through one of the marks above.
  entity =
      entity || (lower.contains(QLatin1String("bit")) && !lower.contains(QLatin1String("bite")));
  CastSound out;
  // Set before the switch, so the lower volume holds for every action type: a deploy named "Wasp
  // Nest" plays the deploy sound at 0.25.
  out.volume = entity ? 0.25 : 0.5;
  switch (log.actionType) {
    case ActionType::attack: {
      if (entity) {
        out.file = QStringLiteral("cast_entity.mp3");
        break;
      }
      const BattleAction* a = _resolveActionByName(actor, q(log.actionName));
      // An unknown name leaves the file unset, which means no sound.
      if (!a) break;
      switch (a->visual) {
        case ActionVisual::melee:
          out.file = QStringLiteral("cast_melee.mp3");
          break;
        case ActionVisual::projectile:
          out.file = QStringLiteral("cast_projectile.mp3");
          break;
        case ActionVisual::area:
          out.file = QStringLiteral("cast_area.mp3");
          break;
        case ActionVisual::cast:
          out.file = QStringLiteral("cast_buff.mp3");
          break;
      }
      break;
    }
    case ActionType::buff:
      // A buff entry that also dealt damage gets no cast sound from here.
      if (log.damageDealt < 1) out.file = QStringLiteral("cast_buff.mp3");
      break;
    case ActionType::deploy:
      out.file = QStringLiteral("cast_deploy.mp3");
      break;
    case ActionType::zone:
      out.file = QStringLiteral("cast_zone.mp3");
      break;
    case ActionType::heal:
      out.file = QStringLiteral("cast_heal.mp3");
      break;
  }
  return out;
}

DeployedEntityComponent* BattleGame::addDeployedEntity(
    std::unique_ptr<DeployedEntityComponent> entity) {
  // Flying entities keep one fixed priority, while the others are sorted by their y against the
  // fighters' feet. When the feet are unknown the entity's own y stands in, which makes the
  // difference zero.
  if (entity->movementType() == DeployedMovementType::flying)
    entity->setPriority(8);
  else
    entity->setPriority(floorDepthPriority(entity->y(), _fighterFeetY().value_or(entity->y())));
  // The scene takes ownership; the list and the returned pointer only refer to the entity.
  auto* e = add(std::move(entity));
  deployedEntities.push_back(e);
  e->attachTo(&deployedEntities);
  return e;
}

double BattleGame::floorDepthStagger(int n) {
  // Alternates below and above the owner's line in growing steps, so that neighbours don't share a
  // depth: n = 0, 1, 2, 3 gives 6, -6, 12, -12. The integer division keeps each pair at the same
  // distance.
  return (n % 2 == 0 ? 1.0 : -1.0) * 6 * (n / 2 + 1);
}

DeployedMovementType BattleGame::deployedKindFor(const BattleAction& ability) {
  const QString id = q(ability.id).toLower();
  const QString name = q(ability.name).toLower();
  const auto any = [](const QString& s, std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (s.contains(QLatin1String(w))) return true;
    return false;
  };
  // Flying is tested first, so an id with both "drone" and "sentry" flies. Whatever matches
  // neither group ends up as melee.
  if (any(id, {"drone", "emitter", "wasp"}) ||
      (name.contains(QLatin1String("bit")) && !name.contains(QLatin1String("bite"))) ||
      any(name, {"wasp", "drone"}) || ability.visualKey == std::optional<std::string>("flying"))
    return DeployedMovementType::flying;
  if (any(id, {"urn", "sentry", "totem", "omen"}) || any(name, {"urn", "sentry"}))
    return DeployedMovementType::sentry;
  return DeployedMovementType::melee;
}

int BattleGame::deployedTurnsFor(const BattleAction& ability) {
  // Only the first effect of each list is looked at, the target's before the owner's; an ability
  // with neither lasts 3 turns.
  if (!ability.targetEffects.empty() && ability.targetEffects.front())
    return int(ability.targetEffects.front()->duration());
  if (!ability.selfEffects.empty() && ability.selfEffects.front())
    return int(ability.selfEffects.front()->duration());
  return 3;
}

namespace {
bool isTargetSideEntity(const std::string& id) {
  return DeployedEntityComponent::isTargetZone(id);
}
// Abilities listed here get no floor burst from the spawn. The comparison is exact and
// case-sensitive.
bool isOwnImpactAbility(const std::string& id) {
  for (const char* own :
       {"bite", "sharkmaw", "durian", "oil_bond", "missile_bit", "magnet", "hyper_beam"})
    if (id == own) return true;
  return false;
}
}  // namespace

void BattleGame::spawnDeployedEntity(const BattleLog& log, FighterComponent* owner,
                                     FighterComponent* target, const ActionPtr& ability,
                                     DeployOverrides overrides) {
  if (!ability || !owner) return;
  const std::string& id = ability->id;
  const int turns = deployedTurnsFor(*ability);
  const DeployedMovementType kind = deployedKindFor(*ability);
  const bool vineTrap = q(id).toLower() == QLatin1String("vine_trap");
  const bool ownerIsP1 = owner == p1_.get();
  // Counted before the new entity joins, so the first of its kind on a side gets 0 and the
  // standard spot.
  int sameKind = 0;
  for (auto* e : deployedEntities)
    if (e->movementType() == kind && e->ownerIsP1() == ownerIsP1) ++sameKind;
  const double side = ownerIsP1 ? 1 : -1;
  const QPointF home = owner->position();
  const bool targetSide = isTargetSideEntity(id);

  QPointF position;
  // An explicit position wins over everything. Traps and target-side zones go to the target, and
  // without a target they fall through to the owner's formation below.
  if (overrides.position) {
    position = *overrides.position;
  } else if ((vineTrap || targetSide) && target) {
    position = target->position();
    // Zones that don't lie on the floor are shifted by a bit over half the target's width, away
    // from the owner's side: 55 for a first-fighter cast on a target 100 wide.
    if (targetSide && !DeployedEntityComponent::isFloorLying(id))
      position.rx() += side * 0.55 * target->width();
  } else {
    const double g = sameKind;
    switch (kind) {
      case DeployedMovementType::melee:
        // For a first fighter at x = 200, the second melee entity stands at 200 + 50 + 120 = 370
        // and 6 above the home line.
        position = {home.x() + side * (50 * g + 120), home.y() + floorDepthStagger(sameKind)};
        break;
      case DeployedMovementType::sentry:
        // The opposite sign puts sentries behind their owner.
        position = {home.x() - side * (50 * g + 80), home.y() + floorDepthStagger(sameKind)};
        break;
      case DeployedMovementType::flying:
        // Heights repeat after three entities (0, 50, 100 up), while x keeps growing, so they
        // don't overlap.
        position = {home.x() + side * (50 * g + 100), home.y() - (sameKind % 3) * 50.0};
        break;
    }
  }

  VisualRandom& rng = _rng();
  QPointF visualOffset;
  if (kind == DeployedMovementType::flying) {
    // The draws share the scene's generator: three for a flying entity, one for the others.
    // Changing their number or order shifts each later draw from it.
    const double ox = rng.nextDouble() * 60 - 30;
    const double oy = rng.nextDouble() * 40 - 20;
    visualOffset = {ox, oy};
  }
  const double idlePhase = rng.nextDouble() * 1.5;

  std::optional<QSizeF> size = overrides.size;
  if (!size && vineTrap && target) size = QSizeF(1.15 * target->width(), 1.15 * target->width());

  auto entity = std::make_unique<DeployedEntityComponent>(
      DeployedEntitySpec{.action = ability,
                         .isVineTrap = vineTrap,
                         .ownerIsP1 = ownerIsP1,
                         .overrideMaxSeconds = overrides.maxSeconds,
                         .turnsLeft = turns,
                         .idlePhase = idlePhase,
                         .ownerWidth = owner->width(),
                         .movementType = kind,
                         .sizeOverride = size,
                         .position = position,
                         .visualOffset = visualOffset});

  if (targetSide)
    for (auto* e : std::vector<DeployedEntityComponent*>(deployedEntities))
      if (e->ability() && e->ability()->id == id && e->ownerIsP1() == ownerIsP1) {
        // A replaced entity may not have mounted yet: it leaves the list here, not on removal.
        std::erase(deployedEntities, e);
        // Detached first, so that the later removal no longer touches the list.
        e->attachTo(nullptr);
        e->removeFromParent();
      }

  // Must follow the replacement loop, which would otherwise match the new entity by its id and
  // remove it.
  addDeployedEntity(std::move(entity));

  if (targetSide && !vineTrap && !overrides.position && !isOwnImpactAbility(id) && target)
    spawnFloorBurst(*this, q(fx::ability::elementFor(*ability)),
                    {.abilityId = q(id), .host = target});

  // The trap's own visual stays empty: the bed under the target and the spring are its look.
  if (vineTrap && target) {
    // Three turns give a bed of 7.5 s and a spring at 7 s, half a second before the bed's time is
    // up.
    const double seconds = turns * 2.5;
    VineFootBed* bed = spawnVineFootBed(*this, target, seconds);
    spawnNatureTrapSpring(*this, *ability, target, owner, seconds - 0.5);
    if (bed) fx::pinPiecesToFloor(this, {bed->back(), bed->front()}, target->floorPoint());
  }

  if (kind == DeployedMovementType::flying) {
    const int before = flyingEntityCount_;
    flyingEntityCount_ = std::clamp(flyingEntityCount_ + 1, 0, 99);
    // The loop sound starts only when the count leaves zero; further flying entities join the one
    // already playing.
    if (before == 0 && setup_.audio) setup_.audio->playDroneLoop();
  }
  DiagnosticLog::instance().info(
      QStringLiteral("BattleGame"),
      QStringLiteral("Spawned Deployed Entity: %1 (type: %2) at (%3, %4)")
          .arg(q(ability->name), deployedMovementTypeName(kind))
          .arg(position.x())
          .arg(position.y()));
  // Comes last, so the outcome is applied with the entity already in the scene.
  if (overrides.applyEntry) applyTurnResultState(log, owner, target);
}

// Tells the caller through replaced whether a cut-in takes the intro's place. The log entry and
// the flag are held by reference across the wait, so both must outlive the task.
QCoro::Task<> BattleGame::playComboIntro(const BattleLog& log, FighterComponent* actor,
                                         bool* replaced) {
  *replaced = false;
  const QString fxId = q(log.comboFxId.value_or(""));
  if (actor && actor->fighter && cutInPlaysFor(*actor->fighter, log)) {
    logInfo(QStringLiteral("[CUTIN] combination %1: cut-in replaces the %2 intro")
                .arg(q(log.comboId.value_or("")), fxId));
    *replaced = true;
    co_return;
  }
  const ComboIntro* intro = findComboFxTemplate(fxId);
  if (!intro || !actor) {
    logInfo(QStringLiteral("No combo FX template for %1 — skipping intro").arg(fxId));
    co_return;
  }
  if (auto* a = setup_.audio) a->playSfx(QStringLiteral("cast_buff.mp3"), 0.5);
  try {
    ComboContext context{
        *this,   actor,        actor->position().value(), actor->width(), actor->priority(),
        nullptr, &wallTimers()};
    // The context and the task are locals of this coroutine and so stay alive until the intro has
    // finished.
    QCoro::Task<> running = (*intro)(context);
    co_await running;
  } catch (const std::exception& e) {
    // A failed intro is logged and then treated as finished, so the turn can go on without it.
    logError(QStringLiteral("Combo intro FX %1 failed: %2").arg(fxId, e.what()), e.what());
  }
}

}  // namespace grivvet::game
