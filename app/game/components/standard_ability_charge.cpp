// The charge before an attack leaves the caster: its pose and the element gathering round it,
// chosen by the fx name of the ability's cast-pose step.

#include <algorithm>

#include "battle_game.h"
#include "components/fighter_component.h"
#include "components/standard_ability.h"
#include "core/utils/qt_text.h"
#include "engine/effect.h"
#include "engine/paint_effects.h"
#include "fx/ability/fx_rulebook.h"
#include "fx/ability/tech_kits.h"
#include "fx/aether/aether_talon_fx.h"
#include "fx/aether/aether_wave_a_fx.h"
#include "fx/aether/aether_wave_b_fx.h"
#include "fx/character/combo_fx.h"
#include "fx/earth/earth_shatter_fx.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/fire/procedural_fireball.h"
#include "fx/impacts/buff_reactions.h"
#include "fx/impacts/fighter_reactions.h"
#include "fx/impacts/hit_reactions.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/poison/poison_fx.h"
#include "fx/shadow/shadow_fx.h"
#include "fx/tech/tech_strike_fx.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game {

namespace ab = fx::ability;

namespace {

using app::q;

// Exact id match that gates the charge orb. _spawnChargeOrb tests it again itself, so a "fire_orb"
// or "fire_floor" step on any other ability plays its pose and sound but grows no orb.
bool isFireballAbility(std::string_view id) {
  return id == "fireball" || id == "pyre_burst" || id == "salamander_bite";
}

// Resolves a named anchor for the fighter's current size and vertical flip. The result is an
// offset, so callers add the fighter's position to get a scene point.
QPointF anchorOf(const FighterComponent* f, const char* name) {
  return fx::resolveFxAnchor(name, f->size(), f->fxAnchorFraction(QString::fromLatin1(name)),
                             f->isVlipped());
}

// In front of the chest: 40 % of the way from the chest anchor to the front anchor.
QPointF chargePointOf(const FighterComponent* f) {
  // Both anchors are offsets from the position. With the chest at x 50 and the front at x 100, the
  // charge sits at 50 + 50 * 0.4 = 70 from the position.
  const QPointF chest = anchorOf(f, "chest");
  const QPointF front = anchorOf(f, "front");
  return QPointF(f->position()) + chest + (front - chest) * 0.4;
}

}  // namespace

// Plays the step's own sound, then the pose, then exactly one branch picked by the fx name. A
// missing or unknown name ends in the last branch, the plain charge-up, so a new fx name needs its
// own branch to look different.
void StandardAbility::_fireChargeFx(const BattleAction& action, const ab::AbilityStep& step) {
  const QString id = q(action.id);
  // Comes before the caster check, so the step is heard even when the caster is gone.
  game_.playAbilitySlotSfx(id, q(step.id), QStringLiteral("cast_buff.mp3"), 0.4);
  FighterComponent* caster = caster_.get();
  if (!caster) return;
  const fx::PaletteRef palette = paletteOf(&action);
  const std::string fx = step.fx.value_or("");
  if (fx == "earth_windup" || fx == "blink")
    caster->playCrouchAnimation(0.35);
  else
    caster->playCastAnimation(palette.get());

  // Captures by reference, like chargeUp below, so both helpers may be called only within this
  // method and not from a delayed step.
  const auto cue = [&](const char* slot, const char* fallback, double volume) {
    game_.playAbilitySlotSfx(id, QString::fromLatin1(slot), QString::fromLatin1(fallback), volume);
  };
  // The element's charge-up at the caster's feet; the strong one is longer and plain.
  const auto chargeUp = [&](bool strong) {
    // The strong form sets 0.6 s and leaves the accent list alone. The other form keeps the
    // default duration and adds the spark colours of a combined ability's further components.
    ChargeOptions options;
    options.abilityId = id;
    if (strong)
      options.seconds = 0.6;
    else
      for (std::uint32_t c : _combinedAccentColors())
        options.accentColors.push_back(QColor::fromRgba(c));
    spawnChargeFx(game_, caster->position(), chargeColorFor(action), floorElementFor(action),
                  caster, options);
  };

  // The step sound and the cast pose already played are the whole charge here.
  if (fx == "fire_pose") return;
  if (fx == "fire_orb") {
    _spawnChargeOrb(action);
  } else if (fx == "fire_floor") {
    spawnCasterFloorFire(&game_, caster, std::nullopt, palette.get());
    _spawnChargeOrb(action);
  } else if (fx == "poison_floor") {
    fx::spawnCasterPoisonFoot(game_, caster);
    const auto globs = ab::venomGlobProjectiles();
    // Only the abilities listed as glob projectiles also grow a glob at the charge point; the
    // others stop at the effect at the caster's feet.
    if (std::find(globs.begin(), globs.end(), action.id) != globs.end()) {
      fx::spawnChargeGlob(game_, chargePointOf(caster), caster->priority() + 4, caster->width());
      cue("form", "cast_buff.mp3", 0.25);
    }
  } else if (fx == "poison_vortex") {
    fx::spawnPoisonVortexSprite(game_, caster);
    cue("form", "cast_buff.mp3", 0.25);
  } else if (fx == "leech_floor") {
    cue("floor", "cast_buff.mp3", 0.25);
  } else if (fx == "leech_flash") {
    cue("flash", "cast_area.mp3", 0.4);
  } else if (fx == "poison_flash") {
    cue("flash", "cast_area.mp3", 0.4);
    fx::spawnPoisonFlash(game_, caster);
  } else if (fx == "fire_ring") {
    cue("flash", "cast_area.mp3", 0.4);
    (void)spawnFlameFlash(game_, caster);
    // The orb checks the id itself, but the edge glow does not, so this test keeps the glow off
    // the other "fire_ring" abilities.
    if (isFireballAbility(action.id)) {
      _spawnChargeOrb(action);
      caster->holdEdgeGlow(*palette, 2);
    }
  } else if (fx == "aether_charge") {
    fx::spawnAetherTalonCharge(game_, caster);
  } else if (fx == "tech_charge") {
    // An ability without a kit of its own charges with the default kit, as its hit does in
    // _spawnImpactSplash.
    const ab::TechKit* kit = ab::techStrikeKitFor(action.id);
    fx::spawnTechCharge(game_, caster, kit ? *kit : ab::defaultTechKit());
  } else if (fx == "shadow_charge") {
    fx::spawnShadowCharge(game_, caster, fx::shadowKitFor(action.id));
    cue("rise", "cast_buff.mp3", 0.25);
  } else if (fx == "aether_charge_b") {
    fx::spawnAetherWaveBCharge(game_, caster, action);
  } else if (fx == "prism_charge") {
    fx::spawnPrismLanceCharge(game_, caster);
  } else if (fx == "aether_wave_charge") {
    fx::spawnAetherWaveACharge(game_, caster, action.id);
  } else if (fx == "blink") {
    if (auto* body = caster->bodySprite())
      body->add(
          std::make_unique<ColorEffect>(Qt::white, 0.6, EffectTiming::linear(0.12).alternating(2)));
  } else if (fx == "sky_leap") {
    if (auto* body = caster->bodySprite()) {
      // The moves are relative and must cancel out. The sprite rises 160 in 0.26 s, starts down at
      // 0.38 s and is back at 0.58 s; unequal distances would leave it displaced from its fighter.
      body->add(MoveEffect::by({0, -160}, EffectTiming::curved(0.26, Curves::easeOutCubic)));
      body->add(std::make_unique<ColorEffect>(
          Qt::white, 0.85, EffectTiming::linear(0.08).alternating(3).delay(0.2)));
      body->add(MoveEffect::by({0, 160}, EffectTiming::curved(0.2, Curves::easeIn).delay(0.38)));
    }
  } else if (fx == "earth_windup") {
    fx::spawnEarthShatterWindup(game_, caster);
  } else if (fx == "vine") {
    spawnVineLashCasterVines(game_, caster, natureKitFor(action));
  } else if (fx == "talonslate_rise") {
    // Kept in a member because the strike, which runs later, takes over this same rock. The last
    // argument is 1 for p1 and -1 otherwise.
    talonslateRock = spawnTalonslateConjure(game_, caster, caster == game_.p1() ? 1 : -1);
    cue("ready", "cast_buff.mp3", 0.5);
  } else if (fx == "legendary") {
    spawnSunStreakBurst(game_, {caster->x(), caster->y() - 0.4 * caster->height()},
                        caster->priority() - 3, 1.6);
    chargeUp(true);
  } else if (fx == "epic") {
    chargeUp(true);
  } else {
    chargeUp(false);
  }
}

// The fireball hangs on a 1 by 1 carrier and gets the same point as start and end, so it grows in
// place.
void StandardAbility::_spawnChargeOrb(const BattleAction& action) {
  FighterComponent* caster = caster_.get();
  if (!isFireballAbility(action.id) || !caster) return;
  const QPointF at = chargePointOf(caster);
  auto made = std::make_unique<PositionComponent>(at, QSizeF(1, 1), Anchor::center);
  made->setPriority(100);
  PositionComponent* carrier = game_.add(std::move(made));
  ProceduralFireball::Options options;
  options.charge = true;
  // The growth ends at 0.8 s, just before the carrier is removed at 0.9 s; a longer growth needs a
  // later removal.
  options.growSeconds = 0.8;
  options.priority = caster->priority() + 4;
  game_.add(std::make_unique<ProceduralFireball>(carrier, at, at, caster->width(), options));
  game_.playAbilitySlotSfx(q(action.id), QStringLiteral("form"), QStringLiteral("cast_buff.mp3"),
                           0.25);
  // Held weakly because the carrier may have left the scene before the delay ends, and without
  // touching this playback, which may be gone by then.
  Component::Ref<PositionComponent> ref = carrier;
  game_.addGameDelayed(0.9, [ref] {
    if (auto* c = ref.get()) c->removeFromParent();
  });
}

}  // namespace grivvet::game
