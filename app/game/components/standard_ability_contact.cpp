// The moment of contact of every strike and the impact splash it draws: the entry lands once,
// then the hit art, the hit sound and what follows the hit (auras, ground, stun, drain).

#include <algorithm>
#include <cmath>
#include <numbers>

#include "battle_game.h"
#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/icon_component.h"
#include "components/standard_ability.h"
#include "components/standard_ability_local.h"
#include "core/utils/qt_text.h"
#include "engine/effect.h"
#include "fx/ability/contact_plan.h"
#include "fx/ability/tech_kits.h"
#include "fx/aether/aether_talon_fx.h"
#include "fx/aether/aether_wave_a_fx.h"
#include "fx/aether/aether_wave_b_fx.h"
#include "fx/character/character_fx.h"
#include "fx/character/theme_pieces.h"
#include "fx/earth/earth_shatter_fx.h"
#include "fx/earth/shell_crack_fx.h"
#include "fx/fire/pyre_burst_burn_fx.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/ability_hits.h"
#include "fx/impacts/buff_reactions.h"
#include "fx/impacts/dash_trail_fx.h"
#include "fx/impacts/hit_reactions.h"
#include "fx/impacts/impact_burst.h"
#include "fx/impacts/life_drain.h"
#include "fx/impacts/procedural_impact.h"
#include "fx/impacts/status_zones.h"
#include "fx/nature/leech_fx.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/particle_flight.h"
#include "fx/poison/poison_fx.h"
#include "fx/shadow/shadow_fx.h"
#include "fx/tech/tech_strike_fx.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fusion_rule.h"
#include "simulation/protective_effects.h"

namespace grivvet::game {

namespace ab = fx::ability;

namespace {

using ability_local::raised;
using app::q;

// The sparks of a fireball blast: hot orange to near white.
const fx::FireSparkSwarmShape kBlastSparks{0.4, 50,  1.6, 4.0,  6.0, std::numbers::pi,
                                           0.0, 0.7, 1.0, 0.03, 0.08};
const std::vector<std::uint32_t> kBlastTones{0xFFEE7622u, 0xFFF5BC4Fu, 0xFFFCEDA1u};

// Orbs from the target back to the caster: life orbs with heal rows, or in aether mode energy
// orbs with energy rows. The scene and fighters are held weakly: the playback may be gone.
void drainToCaster(Component::Ref<BattleGame> scene, Component::Ref<FighterComponent> casterRef,
                   Component::Ref<FighterComponent> targetRef, const QString& id,
                   std::int64_t amount, bool aetherMode) {
  // The callers run this after a delay, so the three references are resolved only now. If one is
  // gone, the drain is dropped before its sound plays.
  auto* g = scene.get();
  auto* c = casterRef.get();
  auto* t = targetRef.get();
  if (!g || !c || !t) return;
  g->playAbilitySlotSfx(id, QStringLiteral("drain"), QStringLiteral("cast_heal.mp3"), 0.4);
  LifeDrainOptions orbs;
  if (aetherMode) {
    orbs.orb = LifeOrbArt::aether;
    orbs.toColor = QColor::fromRgba(0xFF70D0C0);
  }
  // Runs as orbs reach the caster, later than this function, so it captures references and values
  // and resolves them again. A share of zero or less, or an unmounted caster, gives no sound and
  // no row.
  std::function<void(int, QPointF)> arrive = [scene, casterRef, id, aetherMode](int share,
                                                                                QPointF) {
    auto* g = scene.get();
    auto* c = casterRef.get();
    if (!g || !c || !c->isMounted() || share <= 0) return;
    g->playAbilitySlotSfx(id, QStringLiteral("absorb"), QStringLiteral("energy_gain.mp3"), 0.35);
    if (aetherMode) {
      g->textStackFor(c).show(BattleTextLanguage::energy(share, 0.11));
    } else {
      g->showHealTick(share, c);
      c->flashHeal();
    }
  };
  spawnLifeDrain(*g, t, std::move(arrive), c, int(amount), orbs);
}

}  // namespace

// Plans the contact, applies the entry, shows the damage rows, then walks through the planned
// phases. Later effects are only scheduled here: onSettle runs before this method returns, on the
// early exit as well as at the end, and does not wait for them.
void StandardAbility::_strikeContact(const BattleAction* action, QPointF hitPoint,
                                     const std::vector<ab::AbilityStep>& steps, QPointF splashPoint,
                                     std::function<void()> onSettle) {
  // The plan must come before applyOnce, since it decides which damage text and impact art the
  // application leaves out. Swapping the two would show a blow twice or lose the choice.
  const ab::ContactPlan plan = ab::planContact(action, hits_, *log_, steps);
  applyOnce(plan.skipDamageText, plan.skipImpactVfx);

  FighterComponent* target = target_.get();
  FighterComponent* caster = caster_.get();
  // Stays 0 when there is no target or it carries no fighter data.
  const double maxHp =
      target && target->fighter ? double(target->fighter->totalStats().health) : 0.0;
  if (target && plan.volleyRow)
    game_.textStackFor(target).show(BattleTextLanguage::damage(*plan.volleyRow, {}, false, maxHp));
  // This row carries the log's crit flag, while the volley row above is passed as no crit.
  if (target && plan.burnBaseRow)
    game_.textStackFor(target).show(
        BattleTextLanguage::damage(*plan.burnBaseRow, {}, log_->isCrit, maxHp));
  // In a volley the separate fire impact is left out.
  if (target && plan.burnBonus && !plan.volley)
    spawnDamageImpact(game_, target->position(), target == game_.p1(), target->height(),
                      QStringLiteral("fire"), int(log_->damageDealt));

  // The entry is applied and its rows are shown by this point, so leaving here skips only the hit
  // art, sounds and after-effects. Everything below relies on action, target and caster being
  // non-null.
  if (!action || plan.phases.empty() || !target || !caster) {
    if (onSettle) onSettle();
    return;
  }
  const QString id = q(action->id);
  const fx::PaletteRef palette = ab::paletteFor(*action);
  // Only the file is taken from the pair; the hit sound has its own fixed volume of 0.8 below.
  const QString hitFile = _getAbilitySound(*action).first;
  const double dir = caster == game_.p1() ? 1 : -1;
  // Points from the caster to the target and is not normalised: positions (100, 300) and (300,
  // 300) give (200, 0).
  const QPointF outward = QPointF(target->position()) - QPointF(caster->position());

  // Delayed steps outlive this component: they hold the scene and fighters by reference.
  Component::Ref<BattleGame> scene = &game_;
  Component::Ref<FighterComponent> casterRef = caster;
  Component::Ref<FighterComponent> targetRef = target;

  if (ab::hasPhase(plan.phases, ab::ContactPhase::impactSplash)) {
    // May be null when the steps hold no impact step; _spawnImpactSplash accepts that.
    const ab::AbilityStep* impact = ab::firstStepOf(steps, ab::AbilityStepKind::impact);
    if (plan.talonCrash || plan.eruption) {
      const double shake = fx::natureTierShake(fx::natureTierFor(*action));
      if (shake > 0) game_.shakeCamera(shake);
    }
    if (plan.vineHit) {
      // This ability gets a wrap without a camera shake; the other vine hits report their own
      // shake strength.
      if (action->id == "lizard_lash") {
        spawnVineLashWrap(game_, target);
      } else {
        const NatureHit hit = spawnNatureHit(game_, *action, target, caster);
        if (hit.shake > 0) game_.shakeCamera(hit.shake);
      }
    }
    if (plan.eruption) {
      fx::spawnEarthShatterEruption(game_, target, caster, *palette);
      // Zero or less means no pin. For a bind of 1 s the pin starts at 0.05 s and is given 1 + 0.2
      // - 0.05 = 1.15 s, so it ends 1.2 s after contact. The start delay and the subtracted 0.05
      // must change together.
      const double bind = fx::natureStunSeconds(*action);
      if (bind > 0)
        game_.addGameDelayed(0.05, [scene, targetRef, casterRef, bind] {
          auto* g = scene.get();
          auto* t = targetRef.get();
          if (!g || !t || !t->isMounted()) return;
          std::vector<PositionComponent*> keepClear;
          // The caster is optional here: the pin still appears without it, there is just nothing
          // to keep clear of.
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
      // Worked out now and captured as a plain value, so the delayed crack needs no caster.
      const bool casterIsLeft = caster == game_.p1();
      game_.addGameDelayed(0.08, [scene, targetRef, casterIsLeft] {
        auto* g = scene.get();
        auto* t = targetRef.get();
        if (g && t && t->isMounted()) fx::spawnShellCrack(*g, t, casterIsLeft);
      });
    }
    // At most one of these three is drawn, in this order of preference. The elemental impact after
    // them is tested on its own and can come on top.
    if (plan.naturePuff)
      spawnNaturePuff(game_, target, target->priority() + 2);
    else if (plan.aetherWaveB)
      fx::spawnAetherWaveBHit(game_, *action, caster, target, *log_);
    else if (plan.splash)
      _spawnImpactSplash(*action, impact, splashPoint, target->priority() - 1, dir);
    if (plan.elementalImpact)
      fx::spawnElementalImpact(game_, *action, hitPoint, target, target->priority() - 1,
                               target->priority() + 2, outward);
    game_.playAbilitySlotSfx(id, QStringLiteral("hit"), hitFile, 0.8);
    if (plan.impactText)
      game_.showCharacterText(target,
                              BattleTextLanguage::word(q(*plan.impactText), textcolors::white, 0.15,
                                                       QStringLiteral("castName")));
  } else {
    // Reached when the plan has phases but no impact splash: a single procedural impact by
    // element, "physical" when the plan names none.
    const QString element = q(plan.plainHitElement.value_or("physical"));
    ProceduralImpactOptions options;
    options.outward = outward;
    options.shapeOverride = entityShotImpactShape(element);
    // Without any impact art the ability's icon pops off the target instead.
    if (!spawnProceduralImpact(game_, element, hitPoint, target->priority() + 2, options) &&
        !hitSpriteExists())
      _showHitIcon(*action);
    game_.playAbilitySlotSfx(id, QStringLiteral("hit"), hitFile, 0.8);
  }

  if (ab::hasPhase(plan.phases, ab::ContactPhase::defenseDebuff)) {
    const QColor glow = QColor::fromRgba(palette->glow);
    const bool corrodes = action->id == "corrosive_bite";
    // The 0.6 s delay sets this apart from the hit itself. The glow colour and the id test are
    // taken beforehand as values, so the step needs neither the action nor the palette.
    game_.addGameDelayed(0.6, [scene, targetRef, glow, corrodes] {
      auto* g = scene.get();
      auto* t = targetRef.get();
      if (!g || !t) return;
      spawnDefenseDebuffFx(*g, t, glow);
      if (corrodes && t->isMounted()) fx::spawnPoisonCorrodeSmoke(*g, t);
    });
  }
  if (ab::hasPhase(plan.phases, ab::ContactPhase::debuffAura)) {
    game_.playAbilitySlotSfx(id, QStringLiteral("debuff"), QStringLiteral("ability_break.mp3"),
                             0.4);
    // One priority above the target, for the time the plan gives.
    game_.add(std::make_unique<DebuffAura>(target, target->priority() + 1, plan.debuffAuraSeconds,
                                           id, palette));
  }
  if (ab::hasPhase(plan.phases, ab::ContactPhase::evasionEchoes))
    _maybeSpawnSelfEvasionEchoes(action);

  if (plan.ground) {
    const ab::GroundPlan ground = *plan.ground;
    const std::vector<std::uint32_t> ramp = palette->ramp();
    const fx::PaletteRef groundPalette = palette;
    const ThemePieces* kit = action ? themePiecesForAction(*action) : nullptr;
    // Copies the ground plan, ramp and palette because the local plan is gone after 0.15 s. The
    // kit is captured as a plain pointer, so what it points to must still exist then.
    game_.addGameDelayed(0.15, [scene, targetRef, id, ground, groundPalette, ramp, kit] {
      auto* g = scene.get();
      if (!g) return;
      // Plays before the target is checked, so the ground is heard even if the target has left;
      // the visuals below need it mounted.
      g->playAbilitySlotSfx(id, q(ground.cueSlot), QStringLiteral("cast_area.mp3"), 0.4);
      auto* t = targetRef.get();
      if (!t || !t->isMounted()) return;
      if (ground.sporeCloud) {
        // Growth below 1 is passed as no growth at all rather than as 0; a growth of 3 is passed
        // as 3.
        const std::optional<int> growth = ground.growthPerTurn >= 1
                                              ? std::optional<int>(int(ground.growthPerTurn))
                                              : std::nullopt;
        g->add(std::make_unique<fx::SporeCloudZone>(id, growth, t->priority() + 1,
                                                    int(ground.damagePerTurn), int(ground.turns),
                                                    ground.seconds(), t));
      } else if (ground.fx == "leech_bed") {
        // These four abilities get no floor puff here. They have still taken this branch, so they
        // do not fall through to the embers at the end either.
        static constexpr std::string_view ownPuff[] = {"wolf_bite", "scratch", "tusk_gore",
                                                       "night_fang"};
        if (std::find(std::begin(ownPuff), std::end(ownPuff), id.toStdString()) ==
            std::end(ownPuff))
          spawnLeechFloorPuff(*g, t);
      } else if (ground.fireGround) {
        g->add(std::make_unique<IgniteZone>(id, t->priority() + 1, int(ground.damagePerTurn), t,
                                            ground.seconds(), groundPalette));
      } else {
        // The fallback for ground that is neither spores, a leech bed nor fire: embers in the
        // colours of the ability's palette, dressed with its theme pieces if it has a kit.
        std::vector<QColor> colours;
        for (std::uint32_t c : ramp) colours.push_back(QColor::fromRgba(c));
        g->add(std::make_unique<BuffEmberEmitter>(t, std::move(colours), t->priority() + 1,
                                                  ground.seconds(), kit));
      }
    });
  }
  if (plan.stunSlot) playStunPhase(*action, q(*plan.stunSlot));
  // A drain of zero or less is not scheduled. The step captures no playback, only references and
  // the copied plan.
  if (plan.drain && plan.drain->amount > 0) {
    const ab::DrainPlan drain = *plan.drain;
    game_.addGameDelayed(drain.delaySeconds, [scene, casterRef, targetRef, id, drain] {
      drainToCaster(scene, casterRef, targetRef, id, drain.amount, drain.aetherMode);
    });
  }
  if (onSettle) onSettle();
}

// Draws one splash, chosen from the impact step's fx name and whether the ability has a tech kit.
// Does nothing unless both fighters are there, and its helpers _fireballBlast and _aetherClaw
// depend on that check.
void StandardAbility::_spawnImpactSplash(const BattleAction& action,
                                         const ab::AbilityStep* impactStep, QPointF splashPoint,
                                         int priority, double direction) {
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  if (!caster || !target) return;
  const QString id = q(action.id);
  const ab::TechKit* techKit = ab::techStrikeKitFor(action.id);
  // A missing step and a step without an fx name look the same from here on; splashKindFor then
  // decides without a name.
  const std::optional<std::string> f = impactStep ? impactStep->fx : std::nullopt;
  const auto cue = [&](const char* slot, const char* fallback, double volume) {
    game_.playAbilitySlotSfx(id, QString::fromLatin1(slot), QString::fromLatin1(fallback), volume);
  };
  fx::SpawnFxOptions onTarget;
  onTarget.host = target;
  onTarget.width = target->width();

  using S = ab::SplashKind;
  switch (ab::splashKindFor(f, techKit != nullptr)) {
    case S::fireHit:
      cue("splash", "hit_light.mp3", 0.3);
      spawnFirepawHit(game_, caster, target, _fistFireball.get());
      // The hit has been handed the carrier, so the playback lets go of it and a later hit cannot
      // be given the same one. The pointer may already be null if no fireball was started. The
      // glob below follows the same rule.
      _fistFireball = {};
      return;
    case S::fireballBlast:
      cue("splash", "hit_light.mp3", 0.3);
      _fireballBlast(action, splashPoint, priority);
      return;
    case S::fireExplosion:
      fx::spawnFxTimeline(&game_, "fire_explosion_timeline", onTarget);
      return;
    case S::poisonExplosion:
      cue("splash", "hit_light.mp3", 0.3);
      fx::spawnPoisonExplosionSprite(game_, target);
      game_.shakeCamera(1.5);
      return;
    case S::leechHit:
      cue("splash", "hit_light.mp3", 0.3);
      spawnLeechHit(game_, target, action.id, action.rarity);
      return;
    case S::poisonHit:
      cue("splash", "hit_light.mp3", 0.3);
      fx::spawnPoisonHit(game_, caster, target, _fistGlob.get());
      _fistGlob = {};
      // Only these two bites trail ribbon smoke after the shared poison hit.
      if (action.id == "toxic_snap" || action.id == "venom_fang")
        fx::spawnPoisonRibbonSmoke(game_, target);
      return;
    case S::globSplash:
      cue("splash", "hit_light.mp3", 0.3);
      fx::spawnPoisonExplosion(game_, {.host = target});
      return;
    case S::shadowScreech:
      fx::spawnShadowScreech(game_, caster, target);
      cue("rings", "hit_light.mp3", 0.3);
      return;
    case S::shadowSlash: {
      const fx::ShadowKit& kit = fx::shadowKitFor(action.id);
      fx::spawnShadowHit(game_, caster, target, kit);
      // The kit decides the extras: a shake, tear or shatter is played only when its kit asks for
      // it.
      if (kit.shake > 0) game_.shakeCamera(kit.shake);
      if (kit.tear > 0) cue("tear", "hit_light.mp3", 0.3);
      if (kit.shatter) cue("shatter", "ability_break.mp3", 0.3);
      return;
    }
    case S::aetherClaw:
      _aetherClaw(action, direction);
      return;
    case S::techHit:
      fx::spawnTechHit(game_, caster, target, techKit ? *techKit : ab::defaultTechKit());
      return;
    case S::aetherWaveHit:
      fx::spawnAetherWaveAHit(game_, action.id, caster, target);
      return;
    // Draws nothing on purpose; _strikeContact still plays the hit sound and the later phases.
    case S::hitSprite:
      return;
    case S::bigSplash: {
      WhiteSplashOptions options;
      options.scale = 1.35;
      // Emptied first so that the default colours do not mix with the ability's own.
      options.colors.clear();
      for (std::uint32_t c : _splashColorsWithAccents())
        options.colors.push_back(QColor::fromRgba(c));
      spawnWhiteSplash(game_, splashPoint, priority, direction, options);
      return;
    }
    case S::generic: {
      // Frame, scale and colours are all derived from the action and the accents of a combined
      // ability, unlike the fixed 1.35 scale above.
      const ab::GenericSplash look = ab::genericSplashFor(action, _combinedAccentColors());
      WhiteSplashOptions options;
      options.frameIndex = look.frame;
      options.scale = look.scale;
      options.colors.clear();
      for (std::uint32_t c : look.colors) options.colors.push_back(QColor::fromRgba(c));
      spawnWhiteSplash(game_, splashPoint, priority, direction, options);
      return;
    }
  }
}

// Plays the explosion for every fireball, and the burn blow-up only for an ability with damage per
// burn. The target is used unchecked, so call it only after the check in _spawnImpactSplash.
void StandardAbility::_fireballBlast(const BattleAction& action, QPointF splashPoint,
                                     int priority) {
  FighterComponent* target = target_.get();
  fx::SpawnFxOptions onTarget;
  onTarget.host = target;
  onTarget.width = target->width();
  fx::spawnFxTimeline(&game_, "fire_explosion_timeline", onTarget);
  if (action.damagePerBurn <= 0) return;
  // Counts repeated entries, one per stack in the log: "burn", "stun", "burn" gives 2.
  const int burns = int(std::count(log_->defenderStatusEffectIds.begin(),
                                   log_->defenderStatusEffectIds.end(), std::string("burn")));
  game_.shakeCamera(3);
  // Two swarms at 0.62 and 0.32 of the target, numbered 100 and 101 to stay apart from the burn
  // swarms below, which count from 0.
  for (int i = 0; i < 2; ++i)
    fx::spawnFireSparkSwarm(&game_, raised(target, i == 0 ? 0.62 : 0.32), priority + 3,
                            target->width(), std::uint64_t(100 + i), kBlastSparks, kBlastTones);
  // The callback holds the scene by plain pointer and the id by value, so it does not need this
  // playback, but the scene must outlive it.
  BattleGame* scene = &game_;
  const QString id = q(action.id);
  pyreBurstBlowBurns(game_, target, action.damagePerBurn, burns, [scene, id](int) {
    scene->playAbilitySlotSfx(id, QStringLiteral("blow"), QStringLiteral("hit_light.mp3"), 0.25);
  });
  // One more swarm for each burn, each shifted sideways by its index; with no burns the loop adds
  // nothing.
  for (int i = 0; i < burns; ++i)
    fx::spawnFireSparkSwarm(&game_, splashPoint + QPointF(ab::burnSwarmOffset(i), 0), priority + 3,
                            target->width(), std::uint64_t(i), kBlastSparks, kBlastTones);
}

// Draws the claw and its rune on the target, then sends the energy gained back to the caster as
// orbs. Both fighters are used unchecked, as in _fireballBlast.
void StandardAbility::_aetherClaw(const BattleAction& action, double direction) {
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  fx::SpawnFxOptions claw;
  claw.host = target;
  claw.width = target->width();
  // The direction is negative when the caster is not p1, so the claw is mirrored to match the side
  // it comes from.
  claw.mirrored = direction < 0;
  claw.transform = [](const fx::FxTimeline& t) { return fx::aetherTalonBloomed(t); };
  fx::spawnFxTimeline(&game_, "aether_talon_claw_timeline", claw);
  fx::spawnAetherTalonHitRune(game_, caster, target);
  if (log_->energyGain <= 0) return;
  Component::Ref<BattleGame> scene = &game_;
  Component::Ref<FighterComponent> casterRef = caster;
  Component::Ref<FighterComponent> targetRef = target;
  const QString id = q(action.id);
  // Copied out of the log because the orbs start 0.25 s later, when this playback may be gone. A
  // gain of zero or less has already returned above.
  const std::int64_t gain = log_->energyGain;
  game_.addGameDelayed(0.25, [scene, casterRef, targetRef, id, gain] {
    drainToCaster(scene, casterRef, targetRef, id, gain, true);
  });
}

// The stand-by for a plain hit that found neither impact art nor a hit sprite. A negative icon
// sheet means the ability has no icon to show.
void StandardAbility::_showHitIcon(const BattleAction& action) {
  FighterComponent* target = target_.get();
  if (action.iconSheet < 0 || !target) return;
  auto icon = std::make_unique<IconComponent>(BattleAction::getById(action.id), 32);
  icon->setPosition({target->x(), target->y() - 90});
  icon->setPriority(1000);
  // Applied to the x scale in both scale steps, so the icon is mirrored for p2 throughout and does
  // not flip while growing.
  const double facing = caster_.get() == game_.p2() ? -1 : 1;
  icon->setScale({0, 0});
  // Three effects run side by side and end together at 0.5 s: the rise takes 0.5, the fade 0.1 +
  // 0.4, the scaling 0.15 + 0.35. The removal follows the fade, so lengthening only the rise or
  // the scaling would cut it short.
  icon->add(MoveEffect::by({0, -60}, EffectTiming::curved(0.5, Curves::easeOut)));
  icon->add(SequenceEffect::of(
      std::make_unique<IconFade>(EffectTiming::curved(0.4, Curves::easeIn).delay(0.1)),
      std::make_unique<RemoveEffect>()));
  icon->add(SequenceEffect::of(
      ScaleEffect::to({1.5 * facing, 1.5}, EffectTiming::curved(0.15, Curves::elasticOut)),
      ScaleEffect::to({5 * facing, 5}, EffectTiming::curved(0.35, Curves::easeOut))));
  game_.add(std::move(icon));
}

// Stops at the first evasion effect among the self effects, so an ability with several still gets
// one set of echoes and one sound.
void StandardAbility::_maybeSpawnSelfEvasionEchoes(const BattleAction* action) {
  if (!action) return;
  for (const auto& e : action->selfEffects) {
    // The list may hold null entries, which are skipped.
    if (!e || !e->is<EvasionEffect>()) continue;
    game_.playAbilitySlotSfx(q(action->id), QStringLiteral("echo"),
                             QStringLiteral("combat_dodge.mp3"), 0.35);
    // The time grows with the effect's duration at 2.5 s per unit: a duration of 2 gives 5 s. The
    // sound above plays even without a caster.
    if (FighterComponent* caster = caster_.get())
      game_.addNew<EvasionEchoes>(caster, caster->priority() - 3, double(e->duration()) * 2.5);
    return;
  }
}

// Finds the caster's combined ability that this log entry came from and returns the spark colour
// of each component after the first: components A, B and C give the sparks of B and C. An ordinary
// ability gives an empty list.
std::vector<std::uint32_t> StandardAbility::_combinedAccentColors() const {
  std::vector<std::uint32_t> accents;
  try {
    FighterComponent* caster = caster_.get();
    if (!caster || !caster->fighter) return accents;
    for (const auto& slot : caster->fighter->slots) {
      const CombinedBattleAction* combo = slot.action ? slot.action->asCombined() : nullptr;
      if (!combo || combo->components.empty()) continue;
      // The log may carry the combination's own name, the name of its fused form or that of its
      // first component, so all three are compared. Fusing can yield null, hence the test.
      const ActionPtr fused = FusionRule::tryFuse(*combo);
      const bool match = combo->name == log_->actionName ||
                         (fused && fused->name == log_->actionName) ||
                         combo->components.front()->name == log_->actionName;
      if (!match) continue;
      for (std::size_t i = 1; i < combo->components.size(); ++i)
        accents.push_back(ab::paletteFor(*combo->components[i])->spark);
      // The first matching slot ends the search, even if it has a single component and so adds no
      // accents.
      return accents;
    }
  } catch (const std::exception&) {
    // Drops any accents gathered before the exception, so callers get either the full set or none
    // and still draw their splash.
    return {};
  }
  return accents;
}

std::vector<std::uint32_t> StandardAbility::_splashColorsWithAccents() const {
  return ab::splashColorsWithAccents(_combinedAccentColors());
}

}  // namespace grivvet::game
