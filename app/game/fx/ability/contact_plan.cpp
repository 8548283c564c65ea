/*
 * Decides what one ability contact shows and returns it as plain data, without drawing.
 * planContact first settles the damage rows, then the impact look, the debuff aura, the lingering
 * ground, the stun slot and the drain, gating most of these by the phases that contactPhasesFor
 * returned. The functions beside it answer narrower questions about splash art, swarm offsets, the
 * hit sound and the drain delay. No state is kept between calls.
 */
#include "fx/ability/contact_plan.h"

#include <algorithm>
#include <cmath>

#include "fx/ability/ability_palette.h"
#include "fx/nature/leech_fx.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet::fx::ability {

namespace {

// Impact names that bring their own hit art: no element impact is added to them.
bool bringsOwnHitArt(const std::optional<std::string>& fx) {
  static constexpr std::string_view names[] = {"fire_hit",    "fire_explosion", "fireball_blast",
                                               "poison_hit",  "leech_hit",      "poison_explosion",
                                               "glob_splash", "aether_claw",    "shadow_slash",
                                               "seed_burst",  "shadow_screech", "aether_wave_hit"};
  // An impact without an fx name brings no art of its own, so an empty optional answers false.
  return fx && std::find(std::begin(names), std::end(names), *fx) != std::end(names);
}

// Matched on the ability id, not on the impact's fx name. planContact gives these four neither a
// splash nor an element impact.
bool isAetherWaveB(std::string_view id) {
  return id == "bite" || id == "sharkmaw" || id == "durian" || id == "hyper_beam";
}

int countOf(const TextList& ids, std::string_view value) {
  return int(
      std::count_if(ids.begin(), ids.end(), [&](const std::string& s) { return s == value; }));
}

}  // namespace

SplashKind splashKindFor(const std::optional<std::string>& fx, bool hasTechKit) {
  static const std::pair<std::string_view, SplashKind> table[] = {
      {"fire_hit", SplashKind::fireHit},
      {"fireball_blast", SplashKind::fireballBlast},
      {"fire_explosion", SplashKind::fireExplosion},
      {"poison_explosion", SplashKind::poisonExplosion},
      {"leech_hit", SplashKind::leechHit},
      {"poison_hit", SplashKind::poisonHit},
      {"glob_splash", SplashKind::globSplash},
      {"shadow_screech", SplashKind::shadowScreech},
      {"shadow_slash", SplashKind::shadowSlash},
      {"aether_claw", SplashKind::aetherClaw},
      {"tech_hit", SplashKind::techHit},
      {"aether_wave_hit", SplashKind::aetherWaveHit},
      {"hit_sprite", SplashKind::hitSprite},
      {"big_splash", SplashKind::bigSplash},
  };
  // The tech kit counts only when the step names no fx: a name that is set but absent from the
  // table gives generic even with a kit.
  if (!fx) return hasTechKit ? SplashKind::techHit : SplashKind::generic;
  for (const auto& [name, kind] : table)
    if (*fx == name) return kind;
  return SplashKind::generic;
}

GenericSplash genericSplashFor(const BattleAction& action,
                               const std::vector<std::uint32_t>& accents) {
  const int h = sequenceHash31(action.id);
  const SplashForm form = splashFormFor(action);
  GenericSplash out;
  out.frame = splashFrameFor(form, h);
  // With h % 3 at 2, a slash gets 1.05 + 0.30 = 1.35 and any other form 1.20.
  out.scale = (form == SplashForm::slash ? 1.05 : 0.9) + (h % 3) * 0.15;
  out.colors = splashColorsFor(action, accents);
  return out;
}

std::vector<std::uint32_t> splashColorsWithAccents(const std::vector<std::uint32_t>& accents) {
  if (accents.empty()) return {0xFFFFFFFFu};
  // The three whites keep the accents from taking over: with two accents, 3 of the 5 entries are
  // still white.
  std::vector<std::uint32_t> out(3, 0xFFFFFFFFu);
  out.insert(out.end(), accents.begin(), accents.end());
  return out;
}

double burnSwarmOffset(int index) {
  // Odd indexes go to the positive side and even ones to the negative, each 6 further out than the
  // one before.
  return index % 2 == 1 ? index * 6.0 : -index * 6.0;
}

std::pair<std::string, double> abilitySoundFor(const BattleAction& action) {
  std::string file;
  // Rarity is tested before power, so a weak epic still gets the special sound. Powers from 20 to
  // 50 inclusive fall through to the parity of the icon sheet.
  if (action.rarity == ItemRarity::epic || action.rarity == ItemRarity::legendary)
    file = "combat_special.mp3";
  else if (action.power > 50)
    file = "hit_heavy.mp3";
  else if (action.power < 20)
    file = "hit_light.mp3";
  else
    file = action.iconSheet % 2 != 0 ? "hit_light.mp3" : "hit_heavy.mp3";
  // Ids are ASCII: each byte is one UTF-16 unit.
  long sum = 0;
  for (unsigned char c : action.id) sum += c;
  // The rate runs from 0.80 to 1.19. For "kunai" the bytes add up to 536, 536 % 40 is 16, and the
  // rate is 0.96.
  return {file, 0.8 + double(sum % 40) / 100.0};
}

namespace {

// The leech drains wait for their own timelines' marks.
std::optional<double> leechDrainDelay(std::string_view abilityId) {
  if (abilityId == "scratch") return game::drainingClawsDrainDelay();
  if (abilityId == "tusk_gore") return game::leechTuskDrainDelay();
  if (abilityId == "blood_frenzy") return game::feedingFrenzyDrainDelay();
  if (abilityId == "night_fang") return game::nightFangDrainDelay();
  // Empty means that no timeline was read; drainDelayFor answers 0.25 for these ids in any case.
  return std::nullopt;
}

}  // namespace

// The timeline's reading wins over the fixed seconds, but only for these four ids. A new leech
// strike needs a line both here and in leechDrainDelay, or its mark is ignored.
double drainDelayFor(std::string_view abilityId, std::optional<double> fromTimeline) {
  if (abilityId == "scratch") return fromTimeline.value_or(1.0);
  if (abilityId == "tusk_gore") return fromTimeline.value_or(0.3 + 0.9);
  if (abilityId == "blood_frenzy") return fromTimeline.value_or(1.17);
  if (abilityId == "night_fang") return fromTimeline.value_or(0.9);
  return 0.25;
}

ContactPlan planContact(const BattleAction* action, std::int64_t hits, const BattleLog& log,
                        const std::vector<AbilityStep>& steps) {
  const AbilityStep* impact = firstStepOf(steps, AbilityStepKind::impact);
  const AbilityStep* ignite = firstStepOf(steps, AbilityStepKind::igniteGround);
  const AbilityStep* status = firstStepOf(steps, AbilityStepKind::statusFx);
  const std::int64_t damage = log.damageDealt;
  // A dodge or zero damage turns off both the volley and the burn bonus, so no separate rows are
  // planned for them.
  const bool landed = !log.isDodge && damage > 0;

  ContactPlan plan;
  plan.phases = contactPhasesFor(action, damage, log.isDodge, steps);
  plan.volley = action && action->id == "cinder_volley" && landed;
  if (action && action->damagePerBurn >= 1) {
    // Each "burn" entry in the log counts, so two entries give 2. The count is kept even when the
    // hit did not land; only burnBonus needs a landed hit.
    plan.burnCount = countOf(log.defenderStatusEffectIds, "burn");
    plan.burnBonus = plan.burnCount > 0 && landed;
  }
  // The contact plays its own element impact; the scene's would be a second one.
  plan.skipImpactVfx = true;
  plan.skipDamageText = plan.volley || plan.burnBonus;
  // Integer division: 50 damage over 3 hits gives a row of 16. The max keeps a hit count of 0 from
  // dividing by zero.
  if (plan.volley) plan.volleyRow = damage / std::max<std::int64_t>(hits, 1);
  if (plan.burnBonus && !plan.volley) {
    // With 30 damage, two burns and 5 per burn, the base row is 20. If the burns account for all
    // the damage, the row stays empty. A volley takes precedence and never gets this row.
    const std::int64_t base = damage - plan.burnCount * action->damagePerBurn;
    if (base > 0) plan.burnBaseRow = base;
  }
  // The fields set so far are still valid in this early return. Everything below may dereference
  // action because of it.
  if (!action || plan.phases.empty()) return plan;

  // The logged heal wins when there is one; otherwise it is worked out from the damage, so 40
  // damage at 0.25 gives 10.
  const std::int64_t lifesteal = log.lifestealHeal >= 1
                                     ? log.lifestealHeal
                                     : std::int64_t(std::round(double(damage) * action->lifesteal));
  const std::int64_t siphon = action->id == "moth_siphon" ? action->energyGain : 0;

  if (hasPhase(plan.phases, ContactPhase::impactSplash)) {
    // Without an impact step f is empty and equals none of the names below, which leaves the
    // splash and the element impact on unless the ability id rules them out.
    const std::optional<std::string> f = impact ? impact->fx : std::nullopt;
    plan.naturePuff = f == "nature_puff";
    plan.vineHit = f == "vine_strike" || f == "seed_sprout";
    plan.talonCrash = f == "talonslate_crash";
    plan.eruption = f == "earth_eruption";
    plan.aetherWaveB = isAetherWaveB(action->id);
    plan.shellCrack = f == "shell_crack";
    // shellCrack is left out on purpose of this test: it does not switch off the splash, while
    // these three do.
    const bool suppressed = plan.talonCrash || plan.vineHit || plan.eruption;
    plan.splash = !plan.naturePuff && !plan.aetherWaveB && !suppressed;
    // Stricter than splash: "fire_hit" keeps its splash but gets no element impact, because it is
    // in the list of bringsOwnHitArt.
    plan.elementalImpact =
        !plan.naturePuff && !suppressed && !bringsOwnHitArt(f) && !plan.aetherWaveB;
    if (hasPhase(plan.phases, ContactPhase::impactText) && impact) plan.impactText = impact->text;
  } else {
    const std::string element = elementFor(*action);
    static constexpr std::string_view impactElements[] = {"physical", "poison", "bleed",
                                                          "electric", "tech",   "fire"};
    const bool own = std::find(std::begin(impactElements), std::end(impactElements), element) !=
                     std::end(impactElements);
    // An element outside the list is shown as a physical hit.
    plan.plainHitElement = own ? element : "physical";
  }

  // The longest debuff decides, not the sum: durations of 2 and 4 give 10 seconds.
  for (const auto& e : action->targetEffects)
    if (e && e->is<StatModEffect>() && e->isDebuff())
      plan.debuffAuraSeconds = std::max(plan.debuffAuraSeconds, e->duration() * 2.5);

  // Ground appears when the effect is certain, at a chance of 100 or more, or when the log shows
  // that one of the action's DoT effects was applied, matched by name.
  const bool groundTrigger =
      action->effectChance >= 100 ||
      std::any_of(action->targetEffects.begin(), action->targetEffects.end(), [&](const auto& e) {
        return e && e->template is<DoTEffect>() && countOf(log.appliedEffects, e->name) > 0;
      });
  if (hasPhase(plan.phases, ContactPhase::igniteGround) && ignite && groundTrigger) {
    GroundPlan ground;
    ground.cueSlot = ignite->id;
    ground.fx = ignite->fx;
    // With several DoT effects the last one sets the numbers. With none, the GroundPlan defaults
    // stand: 0 damage over 2 turns, which is 5 seconds.
    for (const auto& e : action->targetEffects) {
      if (!e || !e->is<DoTEffect>()) continue;
      const auto& dot = e->as<DoTEffect>();
      ground.damagePerTurn = dot.damagePerTurn;
      ground.turns = dot.duration();
      ground.growthPerTurn = dot.growthPerTurn;
    }
    ground.fireGround = dotLingersAsFlameGround(*action, ignite->fx);
    ground.sporeCloud = dotLingersAsSporeCloud(*action, ignite->fx);
    plan.ground = ground;
  }
  if (hasPhase(plan.phases, ContactPhase::statusFx) && status) plan.stunSlot = status->id;
  if (hasPhase(plan.phases, ContactPhase::drain)) {
    DrainPlan drain;
    // Life goes before energy: the siphon's amount and its aether mode apply only when no life is
    // drained. A moth_siphon with no heal and an energyGain of 2 gives amount 2 in aether mode.
    drain.amount = lifesteal > 0 ? lifesteal : siphon;
    drain.aetherMode = lifesteal <= 0 && siphon >= 1;
    drain.delaySeconds = drainDelayFor(action->id, leechDrainDelay(action->id));
    plan.drain = drain;
  }
  return plan;
}

}  // namespace grivvet::fx::ability
