#include "simulation/core_abilities.h"

#include "simulation/catalogue_builders.h"

namespace grivvet {
namespace {

using T = AbilityTag;
using AT = ActionType;
using V = ActionVisual;
using D = DamageType;
using catalogue::fx;

struct CoreRow {
  const char* id;
  const char* name;
  AT type;
  V visual;
  D damageType;
  std::int64_t power;
  std::int64_t energyCost;
  std::vector<T> tags;
  const char* iconKey;
  const char* visualKey;
  const char* description;
};

std::shared_ptr<BattleAction> core(const CoreRow& r) {
  auto a = catalogue::makeAction({r.id, r.name, ItemRarity::common, r.type, r.visual, r.damageType,
                                  r.visualKey, 1, 0, r.power, r.energyCost, r.tags, r.description});
  a->iconKey = r.iconKey;
  a->isCore = true;
  return a;
}

std::vector<ActionPtr> build() {
  std::vector<ActionPtr> list;
  list.reserve(40);
  auto add = [&list](std::shared_ptr<BattleAction> a) { list.push_back(std::move(a)); };

  // bear
  add(core({"bear_paw",
            "Paw Smash",
            AT::attack,
            V::melee,
            D::melee,
            28,
            0,
            {T::melee},
            "bear_paw",
            "impact",
            "A heavy swipe with massive force."}));
  {
    auto a = core({"bear_firepaw",
                   "Firepaw",
                   AT::attack,
                   V::melee,
                   D::melee,
                   30,
                   35,
                   {T::melee, T::fire, T::dot},
                   "firepaw",
                   "fire",
                   "A burning strike that ignites the foe."});
    a->targetEffects = {fx<DoTEffect>({.id = "burn",
                                       .name = "Ignited",
                                       .description = "Burning damage",
                                       .duration = 2,
                                       .damagePerTurn = 4,
                                       .atkScaling = 0.4})};
    add(a);
  }
  // frog
  {
    auto a = core({"frog_club",
                   "Club Wallop",
                   AT::attack,
                   V::melee,
                   D::melee,
                   28,
                   0,
                   {T::melee, T::stun},
                   "club_wallop",
                   "impact",
                   "A heavy strike that can stun the foe."});
    a->targetEffects = {fx<StunEffect>({.id = "frog_stun",
                                        .name = "Stunned",
                                        .description = "Trapped in a bubble",
                                        .duration = 1})};
    add(a);
  }
  {
    auto a = core({"frog_toxic",
                   "Toxic Belch",
                   AT::zone,
                   V::area,
                   D::magic,
                   5,
                   35,
                   {T::magic, T::poison, T::dot, T::zone},
                   "toxic_belch",
                   "nature",
                   "Leaves a pool of poison sigils."});
    a->targetEffects = {fx<ZoneEffect>({.id = "frog_poison_zone",
                                        .name = "Toxic Pool",
                                        .description = "Periodic poison damage",
                                        .duration = 3,
                                        .damage = 5,
                                        .zoneName = "Poison",
                                        .atkScaling = 0.5})};
    add(a);
  }
  // fox
  {
    auto a = core({"fox_cheap",
                   "Cheap Shot",
                   AT::attack,
                   V::melee,
                   D::melee,
                   22,
                   0,
                   {T::melee, T::crit},
                   "cheap_shot",
                   "slash",
                   "A precise strike with first-strike advantage."});
    a->priority = 1;
    add(a);
  }
  {
    auto a = core({"fox_reflex",
                   "Spiked Reflexes",
                   AT::buff,
                   V::cast,
                   D::melee,
                   0,
                   35,
                   {T::buff, T::evasion, T::reflect},
                   "spiked_reflexes",
                   "aether",
                   "Gain evasion and reflect damage on dodge."});
    a->selfEffects = {fx<EvasionEffect>({.id = "fox_evasion",
                                         .name = "Illusion",
                                         .description = "40% Dodge chance",
                                         .duration = 2,
                                         .chanceBonus = 40}),
                      fx<DodgeReflectEffect>({.id = "fox_spikes",
                                              .name = "Spikes",
                                              .description = "Reflects damage on dodge",
                                              .duration = 2,
                                              .reflectAmount = 15})};
    add(a);
  }
  // raccoon
  {
    auto a = core({"raccoon_smack",
                   "Wrench Smack",
                   AT::attack,
                   V::melee,
                   D::melee,
                   25,
                   0,
                   {T::melee, T::tech, T::debuff},
                   "wrench_smack",
                   "tech",
                   "Strikes weak points to reduce defense."});
    a->targetEffects = {fx<StatModEffect>({.id = "raccoon_dismantle",
                                           .name = "Dismantled",
                                           .description = "Reduced defense",
                                           .duration = 3,
                                           .defenseModPercent = -0.1,
                                           .isDebuff = true})};
    add(a);
  }
  {
    auto a = core({"raccoon_sentry",
                   "Sentry Gun",
                   AT::deploy,
                   V::cast,
                   D::projectile,
                   0,
                   50,
                   {T::deploy, T::tech, T::summon, T::projectile},
                   "sentry_gun",
                   "tech_sentry",
                   "Deploy a stationary auto-attacking turret."});
    a->selfEffects = {fx<AutoAttackEffect>({.id = "raccoon_turret",
                                            .name = "Sentry Gun",
                                            .description = "Firing rockets",
                                            .duration = 3,
                                            .damage = 10,
                                            .atkScaling = 0.6})};
    add(a);
  }
  // wolf
  {
    auto a = core({"wolf_bite",
                   "Leech Bite",
                   AT::attack,
                   V::melee,
                   D::melee,
                   26,
                   0,
                   {T::melee, T::lifesteal, T::leech, T::dot},
                   "rending_bite",
                   "slash_leech",
                   "A latching bite that keeps draining the foe's life: 20% of the bite and of "
                   "every drain tick heals you."});
    a->lifesteal = 0.2;
    a->targetEffects = {fx<DoTEffect>({.id = "wolf_bleed",
                                       .name = "Leeched",
                                       .description = "Life being drained",
                                       .duration = 3,
                                       .damagePerTurn = 4,
                                       .atkScaling = 0.4,
                                       .tickHealPercent = 0.2})};
    add(a);
  }
  {
    auto a = core({"wolf_howl",
                   "Pack Howl",
                   AT::buff,
                   V::cast,
                   D::melee,
                   0,
                   30,
                   {T::buff, T::crit},
                   "pack_howl",
                   "aether_eyes",
                   "Sharpen senses for guaranteed crits and an accuracy boost."});
    a->selfEffects = {fx<AccuracyEffect>({.id = "wolf_predator",
                                          .name = "Predator",
                                          .description = "Guaranteed critical hit",
                                          .duration = 2,
                                          .critChanceBonus = 100,
                                          .accuracyBonus = 30})};
    add(a);
  }
  // lizard
  {
    auto a = core({"lizard_lash",
                   "Vine Lash",
                   AT::attack,
                   V::melee,
                   D::melee,
                   15,
                   0,
                   {T::melee, T::nature},
                   "vine_lash",
                   "nature",
                   "Lash out with vines that scale with defense."});
    a->defenseScaling = 0.5;
    add(a);
  }
  {
    auto a = core({"lizard_guard",
                   "Verdant Guard",
                   AT::buff,
                   V::cast,
                   D::melee,
                   0,
                   30,
                   {T::buff, T::reflect, T::heal, T::nature},
                   "verdant_guard",
                   "nature",
                   "Reflect damage, regenerate health, and boost defense."});
    a->selfEffects = {fx<ReflectEffect>({.id = "lizard_reflect",
                                         .name = "Spiked Scale",
                                         .description = "Reflects damage",
                                         .duration = 2,
                                         .reflectAmount = 15}),
                      fx<HealOverTimeEffect>({.id = "lizard_regen",
                                              .name = "Regen",
                                              .description = "Healing periodicly",
                                              .duration = 2,
                                              .healAmount = 9}),
                      fx<StatModEffect>({.id = "lizard_fortify",
                                         .name = "Hardened",
                                         .description = "Increased defense",
                                         .duration = 2,
                                         .defenseMod = 4})};
    add(a);
  }
  // bat
  {
    auto a = core({"bat_screech",
                   "Sonic Screech",
                   AT::attack,
                   V::cast,
                   D::magic,
                   18,
                   0,
                   {T::magic, T::debuff, T::shadow},
                   "sonic_screech",
                   "aether_rings",
                   "Aether-waves reduce foe defense, granting brief evasion."});
    a->selfEffects = {fx<EvasionEffect>({.id = "bat_screech_evasion",
                                         .name = "Echo Fade",
                                         .description = "Fading from sight",
                                         .duration = 1,
                                         .chanceBonus = 15})};
    a->targetEffects = {fx<StatModEffect>({.id = "bat_confuse",
                                           .name = "Exposed",
                                           .description = "Reduced defense",
                                           .duration = 2,
                                           .defenseModPercent = -0.15,
                                           .isDebuff = true})};
    add(a);
  }
  {
    auto a = core({"bat_dive",
                   "Leech-Dive",
                   AT::attack,
                   V::melee,
                   D::melee,
                   30,
                   35,
                   {T::melee, T::lifesteal, T::debuff, T::shadow},
                   "leech_dive",
                   "slash_leech",
                   "A lifesteal strike that shreds foe defense."});
    a->lifesteal = 0.35;
    a->targetEffects = {fx<StatModEffect>({.id = "bat_shred",
                                           .name = "Exposed",
                                           .description = "Weakened defenses",
                                           .duration = 2,
                                           .defenseMod = -2,
                                           .isDebuff = true})};
    add(a);
  }
  // boar
  {
    auto a = core({"boar_rush",
                   "Knuckle Rush",
                   AT::attack,
                   V::melee,
                   D::melee,
                   35,
                   0,
                   {T::melee, T::stun},
                   "knuckle_rush",
                   "impact",
                   "A devastating charge with recoil that stuns the foe."});
    a->recoil = 3;
    a->targetEffects = {fx<StunEffect>({.id = "boar_stun",
                                        .name = "Stunned",
                                        .description = "Interrupted by force",
                                        .duration = 1})};
    add(a);
  }
  {
    auto a = core({"boar_surge",
                   "Adrenaline Surge",
                   AT::buff,
                   V::cast,
                   D::melee,
                   0,
                   35,
                   {T::buff, T::momentum},
                   "adrenaline_surge",
                   "aether",
                   "Increases stats for self-damage."});
    a->selfDamage = 10;
    a->selfEffects = {fx<DamageBuffEffect>({.id = "boar_enrage",
                                            .name = "Enraged",
                                            .description = "Damage bonus",
                                            .duration = 3,
                                            .multiplier = 1.35}),
                      fx<StatModEffect>({.id = "boar_reflex",
                                         .name = "Reflex",
                                         .description = "Increased speed, reduced defense",
                                         .duration = 3,
                                         .speedMod = 10,
                                         .defenseMod = -3})};
    add(a);
  }
  // beetle
  {
    auto a = core({"beetle_snap",
                   "Pincer Snap",
                   AT::attack,
                   V::melee,
                   D::melee,
                   25,
                   0,
                   {T::melee, T::tech, T::debuff},
                   "pincer_snap",
                   "tech",
                   "Reduce enemy defense with a crush."});
    a->targetEffects = {fx<StatModEffect>({.id = "beetle_sunder",
                                           .name = "Sundered",
                                           .description = "Reduced defense",
                                           .duration = 3,
                                           .defenseModPercent = -0.25,
                                           .isDebuff = true})};
    add(a);
  }
  {
    auto a = core({"beetle_shell",
                   "Iron Shell",
                   AT::buff,
                   V::cast,
                   D::melee,
                   0,
                   35,
                   {T::buff, T::tech, T::shield},
                   "iron_shell",
                   "tech",
                   "Harden shell for a large defense buff over 3 turns."});
    a->selfEffects = {fx<StatModEffect>({.id = "beetle_fortify",
                                         .name = "Fortified",
                                         .description = "Increased defense",
                                         .duration = 3,
                                         .defenseMod = 20})};
    add(a);
  }
  // badger
  {
    auto a = core({"badger_palm",
                   "Earth Palm",
                   AT::attack,
                   V::melee,
                   D::melee,
                   26,
                   0,
                   {T::melee},
                   "earth_palm",
                   "impact",
                   "A heavy strike that scales with missing HP."});
    a->missingHpScaling = 0.6;
    add(a);
  }
  {
    auto a = core({"badger_zen",
                   "Zen/Dig In",
                   AT::buff,
                   V::cast,
                   D::melee,
                   0,
                   35,
                   {T::buff, T::aether, T::shield},
                   "zen_dig_in",
                   "impact",
                   "Immunity to debuffs and gain barrier."});
    a->selfEffects = {fx<DebuffImmunityEffect>({.id = "badger_unstoppable",
                                                .name = "Unstoppable",
                                                .description = "Immune to debuffs",
                                                .duration = 2}),
                      fx<ShieldEffect>({.id = "badger_barrier",
                                        .name = "Barrier",
                                        .description = "Absorbing damage",
                                        .duration = 3,
                                        .shieldHealth = 0,
                                        .hpScaling = 0.3})};
    add(a);
  }
  // owl
  {
    auto a = core({"owl_talon",
                   "Aether Talon",
                   AT::attack,
                   V::cast,
                   D::magic,
                   22,
                   0,
                   {T::magic, T::aether},
                   "owl_talon",
                   "aether_rings",
                   "A focused blast of aether energy."});
    a->energyGain = 10;
    add(a);
  }
  {
    auto a = core({"owl_omen",
                   "Omen Mark",
                   AT::zone,
                   V::cast,
                   D::magic,
                   0,
                   35,
                   {T::magic, T::aether, T::delayed, T::debuff},
                   "owl_omen",
                   "aether_eyes",
                   "Marks the foe with a delayed aether detonation."});
    a->targetEffects = {fx<DelayedTriggerEffect>({.id = "owl_omen_bomb",
                                                  .name = "Omen",
                                                  .description = "Aether detonation incoming",
                                                  .duration = 2,
                                                  .damage = 30,
                                                  .casterMaxEnergyGrowthPercent = 10,
                                                  .casterEnergyRefill = 15})};
    add(a);
  }
  // hawk
  add(core({"hawk_dive",
            "Diving Strike",
            AT::attack,
            V::melee,
            D::melee,
            32,
            0,
            {T::melee, T::crit},
            "hawk_dive",
            "slash",
            "A devastating dive from above."}));
  {
    auto a = core({"hawk_tailwind",
                   "Tailwind",
                   AT::buff,
                   V::cast,
                   D::melee,
                   0,
                   30,
                   {T::buff, T::momentum},
                   "hawk_tailwind",
                   "aether",
                   "Ride the wind for speed and power."});
    a->selfEffects = {fx<StatModEffect>({.id = "hawk_speed",
                                         .name = "Tailwind",
                                         .description = "Increased speed",
                                         .duration = 3,
                                         .speedMod = 4}),
                      fx<DamageBuffEffect>({.id = "hawk_momentum",
                                            .name = "Momentum",
                                            .description = "Damage bonus",
                                            .duration = 2,
                                            .multiplier = 1.15})};
    add(a);
  }
  // otter
  add(core({"otter_crack",
            "Shell Crack",
            AT::attack,
            V::melee,
            D::melee,
            22,
            0,
            {T::melee, T::nature},
            "otter_crack",
            "impact",
            "A whack that cracks the shell."}));
  {
    auto a = core({"otter_mend",
                   "Tidal Mend",
                   AT::heal,
                   V::cast,
                   D::melee,
                   0,
                   35,
                   {T::heal, T::nature},
                   "otter_mend",
                   "nature",
                   "Channel healing tides that restore health over time."});
    a->selfEffects = {fx<HealOverTimeEffect>({.id = "otter_regen",
                                              .name = "Tidal Mend",
                                              .description = "Healing over time",
                                              .duration = 3,
                                              .healAmount = 8})};
    add(a);
  }
  // scorpion
  {
    auto a = core({"scorpion_sting",
                   "Venom Sting",
                   AT::attack,
                   V::melee,
                   D::melee,
                   20,
                   0,
                   {T::melee, T::poison, T::dot},
                   "scorpion_sting",
                   "nature",
                   "A venomous strike that poisons the foe."});
    a->targetEffects = {fx<DoTEffect>({.id = "poison",
                                       .name = "Poisoned",
                                       .description = "Venom spreading",
                                       .duration = 3,
                                       .damagePerTurn = 3,
                                       .growthPerTurn = 3})};
    add(a);
  }
  {
    auto a = core({"scorpion_lash",
                   "Numbing Lash",
                   AT::attack,
                   V::melee,
                   D::melee,
                   15,
                   25,
                   {T::melee, T::poison, T::debuff},
                   "scorpion_lash",
                   "nature",
                   "A numbing tail strike that leaves the foe slow and clumsy."});
    a->targetEffects = {fx<StatModEffect>({.id = "numbed",
                                           .name = "Numbed",
                                           .description = "Limbs going numb",
                                           .duration = 2,
                                           .speedMod = -8,
                                           .isDebuff = true})};
    add(a);
  }
  // crane
  add(core({"crane_sweep",
            "Wing Sweep",
            AT::attack,
            V::melee,
            D::melee,
            22,
            0,
            {T::melee},
            "crane_sweep",
            "slash",
            "A graceful sweep of the wing."}));
  {
    auto a = core({"crane_counter",
                   "Counter Stance",
                   AT::buff,
                   V::cast,
                   D::melee,
                   0,
                   30,
                   {T::buff, T::reflect},
                   "crane_counter",
                   "aether",
                   "Enter a counter stance that reflects damage."});
    a->selfEffects = {fx<ReflectEffect>({.id = "crane_reflect",
                                         .name = "Counter Stance",
                                         .description = "Reflects damage",
                                         .duration = 2,
                                         .reflectAmount = 20}),
                      fx<StatModEffect>({.id = "crane_poise",
                                         .name = "Poised",
                                         .description = "Increased defense",
                                         .duration = 2,
                                         .defenseMod = 3})};
    add(a);
  }
  // pangolin
  {
    auto a = core({"pangolin_slam",
                   "Scale Slam",
                   AT::attack,
                   V::melee,
                   D::melee,
                   12,
                   0,
                   {T::melee, T::tech},
                   "pangolin_slam",
                   "impact",
                   "A heavy slam that scales with defense."});
    a->defenseScaling = 0.8;
    add(a);
  }
  {
    auto a = core({"pangolin_curl",
                   "Curl Up",
                   AT::buff,
                   V::cast,
                   D::melee,
                   0,
                   30,
                   {T::buff, T::shield, T::tech},
                   "pangolin_curl",
                   "tech",
                   "Curl into an armored ball for massive defense."});
    a->selfEffects = {fx<StatModEffect>({.id = "pangolin_fortify",
                                         .name = "Curled",
                                         .description = "Increased defense",
                                         .duration = 2,
                                         .defenseMod = 8}),
                      fx<DamageMitigationEffect>({.id = "pangolin_wall",
                                                  .name = "Scale Wall",
                                                  .description = "Reducing incoming damage",
                                                  .duration = 2,
                                                  .mitigationFactor = 0.15})};
    add(a);
  }
  // chameleon
  add(core({"chameleon_snap",
            "Tongue Snap",
            AT::attack,
            V::projectile,
            D::projectile,
            22,
            0,
            {T::projectile, T::nature},
            "chameleon_snap",
            "nature",
            "A quick ranged tongue strike."}));
  {
    auto a = core({"chameleon_fade",
                   "Fade",
                   AT::buff,
                   V::cast,
                   D::melee,
                   0,
                   30,
                   {T::buff, T::evasion, T::shadow},
                   "chameleon_fade",
                   "aether",
                   "Blend into the environment to avoid attacks."});
    a->selfEffects = {fx<EvasionEffect>({.id = "chameleon_camo",
                                         .name = "Camouflaged",
                                         .description = "35% Dodge chance",
                                         .duration = 2,
                                         .chanceBonus = 35})};
    add(a);
  }
  // ram
  {
    auto a = core({"ram_headbutt",
                   "Headbutt",
                   AT::attack,
                   V::melee,
                   D::melee,
                   26,
                   0,
                   {T::melee, T::momentum},
                   "ram_headbutt",
                   "impact",
                   "A powerful headbutt with minor recoil."});
    a->recoil = 2;
    add(a);
  }
  {
    auto a = core({"ram_tempo",
                   "Battle Tempo",
                   AT::buff,
                   V::cast,
                   D::melee,
                   0,
                   30,
                   {T::buff, T::momentum},
                   "ram_tempo",
                   "aether",
                   "Build momentum for increased speed and damage."});
    a->selfEffects = {fx<DamageBuffEffect>({.id = "ram_charge",
                                            .name = "Charging",
                                            .description = "Damage bonus",
                                            .duration = 2,
                                            .multiplier = 1.25}),
                      fx<StatModEffect>({.id = "ram_accel",
                                         .name = "Accelerating",
                                         .description = "Increased speed",
                                         .duration = 2,
                                         .speedMod = 3})};
    add(a);
  }
  // moth
  {
    auto a = core({"moth_dust",
                   "Dust Wing",
                   AT::attack,
                   V::cast,
                   D::magic,
                   20,
                   0,
                   {T::magic, T::aether},
                   "moth_dust",
                   "aether_rings",
                   "Aether-laced dust that drains the foe's energy."});
    a->energyDrain = 8;
    add(a);
  }
  {
    auto a = core({"moth_siphon",
                   "Aether Siphon",
                   AT::attack,
                   V::cast,
                   D::magic,
                   12,
                   0,
                   {T::magic, T::aether},
                   "moth_siphon",
                   "aether",
                   "Drain aether from the foe to fuel your own reserves."});
    a->energyGain = 10;
    a->energyDrain = 10;
    a->stealsEnergy = true;
    add(a);
  }
  // salamander
  {
    auto a = core({"salamander_bite",
                   "Ember Spit",
                   AT::attack,
                   V::projectile,
                   D::magic,
                   22,
                   0,
                   {T::magic, T::fire, T::lifesteal},
                   "salamander_bite",
                   "fire",
                   "A gout of ember that heals with each hit."});
    a->lifesteal = 0.2;
    add(a);
  }
  {
    auto a = core({"salamander_coat",
                   "Flame Coat",
                   AT::buff,
                   V::cast,
                   D::melee,
                   0,
                   30,
                   {T::buff, T::fire, T::reflect},
                   "salamander_coat",
                   "fire",
                   "Coat yourself in flames that burn attackers."});
    a->selfEffects = {fx<ReflectEffect>({.id = "salamander_burn_reflect",
                                         .name = "Burning Coat",
                                         .description = "Reflects fire damage",
                                         .duration = 2,
                                         .reflectAmount = 10})};
    add(a);
  }
  return list;
}

}  // namespace

const std::vector<ActionPtr>& CoreAbilities::all() {
  static const std::vector<ActionPtr> list = build();
  return list;
}

const ActionPtr& CoreAbilities::bearPaw() {
  return all()[0];
}
const ActionPtr& CoreAbilities::bearFirepaw() {
  return all()[1];
}
const ActionPtr& CoreAbilities::frogClub() {
  return all()[2];
}
const ActionPtr& CoreAbilities::frogToxic() {
  return all()[3];
}
const ActionPtr& CoreAbilities::foxCheap() {
  return all()[4];
}
const ActionPtr& CoreAbilities::foxReflex() {
  return all()[5];
}
const ActionPtr& CoreAbilities::raccoonSmack() {
  return all()[6];
}
const ActionPtr& CoreAbilities::raccoonSentry() {
  return all()[7];
}
const ActionPtr& CoreAbilities::wolfBite() {
  return all()[8];
}
const ActionPtr& CoreAbilities::wolfHowl() {
  return all()[9];
}
const ActionPtr& CoreAbilities::lizardLash() {
  return all()[10];
}
const ActionPtr& CoreAbilities::lizardGuard() {
  return all()[11];
}
const ActionPtr& CoreAbilities::batScreech() {
  return all()[12];
}
const ActionPtr& CoreAbilities::batDive() {
  return all()[13];
}
const ActionPtr& CoreAbilities::boarRush() {
  return all()[14];
}
const ActionPtr& CoreAbilities::boarSurge() {
  return all()[15];
}
const ActionPtr& CoreAbilities::beetleSnap() {
  return all()[16];
}
const ActionPtr& CoreAbilities::beetleShell() {
  return all()[17];
}
const ActionPtr& CoreAbilities::badgerPalm() {
  return all()[18];
}
const ActionPtr& CoreAbilities::badgerZen() {
  return all()[19];
}
const ActionPtr& CoreAbilities::owlTalon() {
  return all()[20];
}
const ActionPtr& CoreAbilities::owlOmen() {
  return all()[21];
}
const ActionPtr& CoreAbilities::hawkDive() {
  return all()[22];
}
const ActionPtr& CoreAbilities::hawkTailwind() {
  return all()[23];
}
const ActionPtr& CoreAbilities::otterCrack() {
  return all()[24];
}
const ActionPtr& CoreAbilities::otterMend() {
  return all()[25];
}
const ActionPtr& CoreAbilities::scorpionSting() {
  return all()[26];
}
const ActionPtr& CoreAbilities::scorpionLash() {
  return all()[27];
}
const ActionPtr& CoreAbilities::craneSweep() {
  return all()[28];
}
const ActionPtr& CoreAbilities::craneCounter() {
  return all()[29];
}
const ActionPtr& CoreAbilities::pangolinSlam() {
  return all()[30];
}
const ActionPtr& CoreAbilities::pangolinCurl() {
  return all()[31];
}
const ActionPtr& CoreAbilities::chameleonSnap() {
  return all()[32];
}
const ActionPtr& CoreAbilities::chameleonFade() {
  return all()[33];
}
const ActionPtr& CoreAbilities::ramHeadbutt() {
  return all()[34];
}
const ActionPtr& CoreAbilities::ramTempo() {
  return all()[35];
}
const ActionPtr& CoreAbilities::mothDust() {
  return all()[36];
}
const ActionPtr& CoreAbilities::mothSiphon() {
  return all()[37];
}
const ActionPtr& CoreAbilities::salamanderBite() {
  return all()[38];
}
const ActionPtr& CoreAbilities::salamanderCoat() {
  return all()[39];
}
}  // namespace grivvet
