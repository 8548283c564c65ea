// The ability catalogue: 108 abilities, then the 40 core moves. Ids, display names and the order
// are stable keys shared with the server (lookups take the first match in this order).
//
// Balance data: the numbers and texts below are the game's tuning. Rows marked "tuning" hold
// effect parameters and card texts chosen by this project; they must stay identical wherever the
// simulation runs (client and server), so change them only together with the server.

#include "simulation/battle_action.h"
#include "simulation/catalogue_builders.h"
#include "simulation/core_abilities.h"

namespace grivvet {
namespace {

using T = AbilityTag;
using R = ItemRarity;
using AT = ActionType;
using V = ActionVisual;
using D = DamageType;
using catalogue::dotTemplate;
using catalogue::fx;
using catalogue::makeAction;

constexpr const char* kNone = nullptr;

std::vector<ActionPtr> buildCatalogue() {
  std::vector<std::shared_ptr<BattleAction>> l;
  l.reserve(148);
  auto add = [&l](const catalogue::Row& row) -> BattleAction& {
    l.push_back(makeAction(row));
    return *l.back();
  };

  // 0
  add({"punch",
       "Rune-Strike",
       R::common,
       AT::attack,
       V::melee,
       D::melee,
       kNone,
       1,
       0,
       30,
       0,
       {T::melee},
       "A fist reinforced with a burst of kinetic energy."});
  add({"kick",
       "Runic-Thrust",
       R::common,
       AT::attack,
       V::melee,
       D::melee,
       kNone,
       1,
       1,
       35,
       0,
       {T::melee},
       "A rune-charged kick that drives straight through."});  // tuning: text
  {
    auto& a = add({"scratch",
                   "Draining Claws",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   1,
                   2,
                   35,
                   50,
                   {T::melee, T::lifesteal, T::leech, T::dot},
                   "Hooked claws latch on and drain the foe: 25% of the hit and of every drain "
                   "tick heals you."});
    a.lifesteal = 0.25;
    a.targetEffects = {fx<DoTEffect>({.id = "bleed",
                                      .name = "Life Drain",
                                      .description = "Life draining away",
                                      .duration = 2,
                                      .damagePerTurn = 20,
                                      .tickHealPercent = 0.25})};
  }
  {
    auto& a = add({"bite",
                   "Aether-Snap",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   1,
                   13,
                   20,
                   0,
                   {T::melee, T::lifesteal, T::aether},
                   "A vicious bite that drains a sliver of life and aether."});
    a.lifesteal = 0.1;
    a.energyDrain = 12;
    a.stealsEnergy = true;
  }
  add({"heal",
       "Heal",
       R::common,
       AT::heal,
       V::melee,
       D::melee,
       kNone,
       1,
       3,
       30,
       35,
       {T::heal},
       "Restore some of your health."});  // tuning: text
  {
    auto& a = add({"quick_punch",
                   "Q.Punch",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   3,
                   0,
                   25,
                   35,
                   {T::melee},
                   "A lightning-fast jab that always strikes first."});
    a.speed = 5;
    a.priority = 1;
  }
  {
    auto& a = add({"power_kick",
                   "Hv.Kick",
                   R::common,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   1,
                   15,
                   45,
                   50,
                   {T::melee},
                   "A slow but crushing kick."});  // tuning: text
    a.speed = 20;
  }
  {
    auto& a = add({"meditate",
                   "Meditate",
                   R::common,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   1,
                   12,
                   0,
                   0,
                   {T::buff, T::aether},
                   "Focus to gain aether."});
    a.energyGain = 50;
  }
  {
    auto& a = add({"hyper_beam",
                   "Prism-Lance",
                   R::legendary,
                   AT::attack,
                   V::projectile,
                   D::magic,
                   kNone,
                   1,
                   8,
                   100,
                   100,
                   {T::magic, T::aether},
                   "A concentrated beam of pure Aether that hits for your whole max energy "
                   "pool."});
    a.poolDamagePercent = 100;
  }
  {  // tuning: effect and text
    auto& a = add({"fireball",
                   "Magma-Sphere",
                   R::common,
                   AT::attack,
                   V::projectile,
                   D::magic,
                   kNone,
                   1,
                   5,
                   50,
                   45,
                   {T::magic, T::fire, T::dot},
                   "A sphere of molten rock that sets the foe ablaze."});
    a.targetEffects = {fx<DoTEffect>({.id = "burn",
                                      .name = "Ignited",
                                      .description = "Burning damage",
                                      .duration = 3,
                                      .damagePerTurn = 6})};
  }
  // 10
  add({"kunai",
       "Shadow-Needle",
       R::common,
       AT::attack,
       V::projectile,
       D::projectile,
       kNone,
       2,
       0,
       35,
       0,
       {T::projectile, T::shadow},
       "A needle of shadow thrown from afar."});  // tuning
  {                                               // tuning
    auto& a = add({"blade_aura",
                   "Blade Aura",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   2,
                   1,
                   5,
                   0,
                   {T::buff, T::reflect},
                   "Spinning blades surround you and cut whoever strikes you."});
    a.selfEffects = {fx<ReflectEffect>({.id = "blade_aura",
                                        .name = "Blade Aura",
                                        .description = "Reflecting blades",
                                        .duration = 3,
                                        .reflectAmount = 8})};
  }
  {  // tuning
    auto& a = add({"forcefield",
                   "Forcefield",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   2,
                   2,
                   0,
                   40,
                   {T::buff, T::aether, T::shield},
                   "A shimmering barrier of aether that absorbs incoming damage."});
    a.selfEffects = {fx<ShieldEffect>({.id = "forcefield",
                                       .name = "Forcefield",
                                       .description = "Absorbing damage",
                                       .duration = 3,
                                       .shieldHealth = 25})};
  }
  {
    auto& a = add({"molotov",
                   "Magma-Urn",
                   R::rare,
                   AT::zone,
                   V::area,
                   D::magic,
                   kNone,
                   2,
                   3,
                   5,
                   100,
                   {T::magic, T::fire, T::dot, T::zone},
                   "A ceramic jar of volatile volcanic essence; its magma slows whoever wades "
                   "through it."});
    a.targetEffects = {fx<ZoneEffect>({.id = "burn",
                                       .name = "Magma Field",
                                       .description = "Blistering heat",
                                       .duration = 3,
                                       .damage = 10,
                                       .zoneName = "Magma"}),
                       fx<StatModEffect>({.id = "magma_mire",
                                          .name = "Mired",
                                          .description = "Wading through magma",
                                          .duration = 3,
                                          .speedMod = -5,
                                          .isDebuff = true})};
  }
  {  // tuning
    auto& a = add({"lightning_emitter",
                   "Lightning",
                   R::rare,
                   AT::attack,
                   V::projectile,
                   D::magic,
                   kNone,
                   2,
                   4,
                   15,
                   45,
                   {T::magic, T::electric, T::stun},
                   "A bolt of lightning that stuns the foe."});
    a.targetEffects = {fx<StunEffect>({.id = "lightning_stun",
                                       .name = "Shocked",
                                       .description = "Paralysed by lightning",
                                       .duration = 1})};
  }
  {
    auto& a = add({"drill_shot",
                   "Spiral Core",
                   R::common,
                   AT::attack,
                   V::projectile,
                   D::projectile,
                   kNone,
                   2,
                   5,
                   30,
                   35,
                   {T::projectile, T::aether},
                   "A penetrating projectile of spinning aether that lodges a rune, which bursts "
                   "later."});
    a.targetEffects = {fx<DelayedTriggerEffect>({.id = "drill_shot_rune",
                                                 .name = "Spiral Rune",
                                                 .description = "A lodged aether rune",
                                                 .duration = 1,
                                                 .damage = 15,
                                                 .casterMaxEnergyGrowthPercent = 5,
                                                 .casterEnergyRefill = 10})};
  }
  add({"boomerang",
       "Return-Scythe",
       R::common,
       AT::attack,
       V::projectile,
       D::projectile,
       kNone,
       2,
       6,
       40,
       15,
       {T::projectile},
       "A curved blade that returns to its thrower."});  // tuning
  {                                                      // tuning
    auto& a = add({"brick",
                   "Talonslate",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   2,
                   7,
                   50,
                   0,
                   {T::melee, T::nature, T::delayed},
                   "A heavy slate strike that leaves a shard in the wound, which bursts later."});
    a.targetEffects = {fx<DelayedTriggerEffect>({.id = "talonslate_shard",
                                                 .name = "Talon Shard",
                                                 .description = "A slate shard about to burst",
                                                 .duration = 2,
                                                 .damage = 20})};
  }
  {
    auto& a = add({"soccer_ball",
                   "Rune-Core Pulse",
                   R::common,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   2,
                   8,
                   30,
                   0,
                   {T::melee, T::aether},
                   "A pulse of rune energy that returns some aether."});  // tuning: text
    a.energyGain = 15;
  }
  {  // tuning
    auto& a = add({"durian",
                   "Aether-Pod",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   2,
                   9,
                   25,
                   25,
                   {T::melee, T::aether},
                   "Plants a pod of aether on the foe that bursts and returns aether to you."});
    a.targetEffects = {
        fx<DelayedTriggerEffect>({.id = "aether_pod_burst",
                                  .name = "Aether Pod",
                                  .description = "A seed pod of aether ready to burst",
                                  .duration = 2,
                                  .damage = 18,
                                  .casterEnergyRefill = 10})};
  }
  // 20
  {
    auto& a = add({"sharkmaw",
                   "Aether-Maw",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   2,
                   10,
                   45,
                   35,
                   {T::melee, T::aether},
                   "A crushing maw of aether that drains the foe's aether."});  // tuning: text
    a.energyDrain = 20;
  }
  add({"ion_beam",
       "Prism-Ray",
       R::common,
       AT::attack,
       V::projectile,
       D::magic,
       kNone,
       2,
       11,
       20,
       0,
       {T::magic, T::aether},
       "A thin ray of prismatic aether."});  // tuning: text
  {
    auto& a = add({"missile_bit",
                   "Aether-Wasps",
                   R::epic,
                   AT::deploy,
                   V::projectile,
                   D::projectile,
                   kNone,
                   2,
                   12,
                   0,
                   100,
                   {T::deploy, T::aether, T::summon},
                   "Autonomous runic drones that swarm the foe."});
    a.selfEffects = {fx<AutoAttackEffect>({.id = "drones",
                                           .name = "Aether-Wasps",
                                           .description = "Swarming enemy",
                                           .duration = 5,
                                           .damage = 10,
                                           .atkScaling = 0.3,
                                           .maxHp = 15,
                                           .energyDrainPerHit = 5})};
  }
  {  // tuning
    auto& a = add({"proximity_mine",
                   "Rune-Trap",
                   R::rare,
                   AT::zone,
                   V::melee,
                   D::magic,
                   kNone,
                   2,
                   13,
                   0,
                   100,
                   {T::magic, T::tech, T::delayed, T::zone},
                   "Lays a rune trap that detonates for heavy damage."});
    a.targetEffects = {fx<DelayedTriggerEffect>({.id = "rune_trap",
                                                 .name = "Rune Trap",
                                                 .description = "A rune waiting to detonate",
                                                 .duration = 2,
                                                 .damage = 35})};
  }
  {  // tuning
    auto& a = add({"vacuum_wave",
                   "Vacuum Wave",
                   R::rare,
                   AT::zone,
                   V::melee,
                   D::magic,
                   kNone,
                   2,
                   14,
                   10,
                   100,
                   {T::magic, T::debuff, T::zone},
                   "A wave of empty air that steals the foe's breath and slows it."});
    a.targetEffects = {fx<StatModEffect>({.id = "vacuum_slow",
                                          .name = "Winded",
                                          .description = "Breath pulled away",
                                          .duration = 2,
                                          .speedMod = -4,
                                          .isDebuff = true})};
  }
  {
    auto& a = add({"divine_barrier",
                   "Divine Barrier",
                   R::epic,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   2,
                   15,
                   0,
                   60,
                   {T::buff, T::shield},
                   "Ultimate protection."});
    a.selfEffects = {fx<InvulnerabilityEffect>(
        {.id = "invuln", .name = "Divine", .description = "Invulnerable", .duration = 2})};
  }
  {  // tuning
    auto& a = add({"power_gauntlet",
                   "Power Gauntlet",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   5,
                   0,
                   0,
                   0,
                   {T::buff},
                   "Charge your gauntlet for stronger blows."});
    a.selfEffects = {fx<DamageBuffEffect>({.id = "power_gauntlet",
                                           .name = "Power Surge",
                                           .description = "Damage bonus",
                                           .duration = 3,
                                           .multiplier = 1.3})};
  }
  add({"sniper_shot",
       "Sniper-Bolt",
       R::legendary,
       AT::attack,
       V::projectile,
       D::projectile,
       kNone,
       5,
       1,
       120,
       50,
       {T::projectile, T::tech, T::crit},
       "A precise long-range bolt that hits very hard."});  // tuning: text
  {
    auto& a = add({"type_a_drone",
                   "Missile Bit",
                   R::rare,
                   AT::deploy,
                   V::projectile,
                   D::projectile,
                   kNone,
                   3,
                   2,
                   0,
                   100,
                   {T::deploy, T::tech, T::summon, T::projectile},
                   "Drones that fire missiles at turn end."});
    a.selfEffects = {fx<AutoAttackEffect>({.id = "missile_bit",
                                           .name = "Missile Drone",
                                           .description = "Firing rockets",
                                           .duration = 3,
                                           .damage = 15,
                                           .attackName = "Mini-Missile",
                                           .maxHp = 25,
                                           .iconSheet = "assets/images/ui/special_moves_02.png",
                                           .iconIndex = 12})};
  }
  {
    auto& a = add({"modular_mine",
                   "Rune-Sigil",
                   R::epic,
                   AT::zone,
                   V::melee,
                   D::magic,
                   kNone,
                   5,
                   2,
                   0,
                   100,
                   {T::magic, T::tech, T::delayed, T::debuff, T::zone},
                   "Sets a rune trap that detonates for 15 damage and shreds armor."});
    a.targetEffects = {fx<DelayedTriggerEffect>({.id = "mini_mine",
                                                 .name = "Mine",
                                                 .description = "Tiny boom",
                                                 .duration = 1,
                                                 .damage = 15}),
                       fx<StatModEffect>({.id = "rune_shred",
                                          .name = "Rune-Shred",
                                          .description = "Armor weakened by rune detonation",
                                          .duration = 2,
                                          .defenseModPercent = -0.15,
                                          .isDebuff = true})};
  }
  // 30
  {  // tuning
    auto& a = add({"kings_aegis",
                   "Aegis-Mantel",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   3,
                   4,
                   0,
                   80,
                   {T::buff, T::aether, T::shield},
                   "A royal mantle of aether that absorbs a great deal of damage."});
    a.selfEffects = {fx<ShieldEffect>({.id = "kings_aegis",
                                       .name = "Aegis",
                                       .description = "Royal protection",
                                       .duration = 3,
                                       .shieldHealth = 40,
                                       .hpScaling = 0.1})};
  }
  {  // tuning
    auto& a = add({"hi_power_bullet",
                   "Hi-Power Bullet",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   3,
                   6,
                   0,
                   25,
                   {T::buff},
                   "Load heavy rounds for a short burst of power."});
    a.selfEffects = {fx<DamageBuffEffect>({.id = "hi_power",
                                           .name = "Hi-Power",
                                           .description = "Damage bonus",
                                           .duration = 2,
                                           .multiplier = 1.4})};
  }
  {  // tuning
    auto& a = add({"ammo_thruster",
                   "Ammo Thruster",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   3,
                   7,
                   0,
                   25,
                   {T::buff},
                   "Strap on thrusters for a burst of speed."});
    a.selfEffects = {fx<StatModEffect>({.id = "ammo_thruster",
                                        .name = "Thrusters",
                                        .description = "Increased speed",
                                        .duration = 3,
                                        .speedMod = 6})};
  }
  {  // tuning
    auto& a = add({"ronin_oyoroi",
                   "Ronin Oyoroi",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   3,
                   9,
                   0,
                   30,
                   {T::buff},
                   "Don heavy armour for stout defense."});
    a.selfEffects = {fx<StatModEffect>({.id = "ronin_armor",
                                        .name = "Oyoroi",
                                        .description = "Increased defense",
                                        .duration = 3,
                                        .defenseMod = 8})};
  }
  {  // tuning
    auto& a = add({"fitness_guide",
                   "Ascension Rites",
                   R::rare,
                   AT::heal,
                   V::melee,
                   D::melee,
                   kNone,
                   3,
                   10,
                   10,
                   0,
                   {T::heal, T::nature},
                   "Ancient rites that heal now and restore health over time."});
    a.selfEffects = {fx<HealOverTimeEffect>({.id = "ascension_regen",
                                             .name = "Ascension",
                                             .description = "Restoring vitality",
                                             .duration = 3,
                                             .healAmount = 7})};
  }
  {  // tuning
    auto& a = add({"he_fuel",
                   "Potent Essence",
                   R::epic,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   3,
                   11,
                   0,
                   35,
                   {T::buff, T::heal},
                   "A potent essence that empowers your strikes and mends your wounds."});
    a.selfEffects = {fx<DamageBuffEffect>({.id = "potent_power",
                                           .name = "Potent",
                                           .description = "Damage bonus",
                                           .duration = 2,
                                           .multiplier = 1.2}),
                     fx<HealOverTimeEffect>({.id = "potent_regen",
                                             .name = "Essence",
                                             .description = "Restoring health",
                                             .duration = 3,
                                             .healAmount = 5})};
  }
  add({"katana",
       "Katana",
       R::common,
       AT::attack,
       V::melee,
       D::melee,
       kNone,
       3,
       13,
       35,
       0,
       {T::melee, T::crit},
       "A swift blade that finds weak points."})  // tuning: text
      .speed = 5;
  add({"baseball_bat",
       "Impact Stave",
       R::common,
       AT::attack,
       V::melee,
       D::melee,
       kNone,
       3,
       14,
       30,
       0,
       {T::melee},
       "A heavy stave whose swing returns some aether."})  // tuning: text
      .energyGain = 10;
  add({"revolver",
       "Aether-Bolt",
       R::common,
       AT::attack,
       V::projectile,
       D::projectile,
       kNone,
       3,
       15,
       40,
       30,
       {T::projectile, T::aether},
       "A precision energy slug from a runic tube."})
      .energyOnHit = 15;
  add({"broadsword",
       "Runic Greatsword",
       R::common,
       AT::attack,
       V::melee,
       D::melee,
       kNone,
       4,
       0,
       40,
       0,
       {T::melee},
       "A heavy runic greatsword."})  // tuning: text
      .speed = 15;
  // 40
  {
    auto& a = add({"gatling",
                   "Runic Volley",
                   R::common,
                   AT::attack,
                   V::projectile,
                   D::projectile,
                   kNone,
                   4,
                   1,
                   5,
                   0,
                   {T::projectile, T::debuff, T::tech},
                   "Rapid-fire pulses that suppress the foe's damage."});
    a.targetEffects = {fx<DamageBuffEffect>({.id = "suppressed",
                                             .name = "Suppressed",
                                             .description = "Pinned by energy fire",
                                             .duration = 2,
                                             .multiplier = 0.5})};
  }
  add({"shotgun",
       "Shatter-Pulse",
       R::common,
       AT::attack,
       V::projectile,
       D::projectile,
       kNone,
       4,
       2,
       45,
       30,
       {T::projectile, T::tech},
       "A close-range burst of shattering pulses."});  // tuning: text
  {                                                    // tuning
    auto& a = add({"void_power",
                   "Void Surge",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   4,
                   3,
                   0,
                   50,
                   {T::buff, T::shadow},
                   "Draw on the void for stronger attacks."});
    a.selfEffects = {fx<DamageBuffEffect>({.id = "void_surge",
                                           .name = "Void Surge",
                                           .description = "Damage bonus",
                                           .duration = 3,
                                           .multiplier = 1.25,
                                           .flatBonus = 3})};
  }
  {  // tuning
    auto& a = add({"lightchaser",
                   "Lightchaser",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   4,
                   4,
                   40,
                   0,
                   {T::melee},
                   "A blinding strike that always comes first and quickens your step."});
    a.priority = 1;
    a.selfEffects = {fx<StatModEffect>({.id = "lightchaser_haste",
                                        .name = "Lightspeed",
                                        .description = "Increased speed",
                                        .duration = 2,
                                        .speedMod = 5})};
  }
  {  // tuning
    auto& a = add({"eternal_suit",
                   "Eternal Vest",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   4,
                   5,
                   0,
                   30,
                   {T::buff},
                   "A vest that never wears out, hardening your defense."});
    a.selfEffects = {fx<StatModEffect>({.id = "eternal_vest",
                                        .name = "Eternal",
                                        .description = "Increased defense",
                                        .duration = 3,
                                        .defenseModPercent = 0.2})};
  }
  {  // tuning
    auto& a = add({"moonshade",
                   "Moonshade",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   5,
                   4,
                   65,
                   0,
                   {T::melee, T::evasion, T::shadow},
                   "A slash from the shadows that leaves you hard to hit."});
    a.selfEffects = {fx<EvasionEffect>({.id = "moonshade_evasion",
                                        .name = "Moonshade",
                                        .description = "Hidden in moonlight",
                                        .duration = 2,
                                        .chanceBonus = 20})};
  }
  add({"arrow",
       "Whistling-Bolt",
       R::common,
       AT::attack,
       V::projectile,
       D::projectile,
       kNone,
       5,
       5,
       45,
       0,
       {T::projectile},
       "A bolt that whistles through the air."});  // tuning: text
  {                                                // tuning
    auto& a = add({"void_waker",
                   "Void Waker",
                   R::epic,
                   AT::attack,
                   V::projectile,
                   D::magic,
                   kNone,
                   4,
                   11,
                   35,
                   50,
                   {T::magic, T::evasion, T::shadow},
                   "A bolt of void magic that phases you out of reach for a turn."});
    a.selfEffects = {fx<InvulnerabilityEffect>(
        {.id = "void_phase", .name = "Void Phase", .description = "Invulnerable", .duration = 1})};
  }
  {  // tuning
    auto& a = add({"fire_punch",
                   "Fire-Punch",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   1,
                   11,
                   25,
                   0,
                   {T::melee, T::fire, T::dot},
                   "A flaming punch that scorches the foe."});
    a.targetEffects = {fx<DoTEffect>({.id = "fire_punch_burn",
                                      .name = "Scorched",
                                      .description = "Burning damage",
                                      .duration = 2,
                                      .damagePerTurn = 5})};
  }
  {  // tuning
    auto& a = add({"vine_trap",
                   "Vine Trap",
                   R::rare,
                   AT::zone,
                   V::area,
                   D::magic,
                   kNone,
                   3,
                   8,
                   30,
                   0,
                   {T::magic, T::nature, T::zone, T::debuff},
                   "Vines burst from the ground and snare the foe."});
    a.targetEffects = {fx<StatModEffect>({.id = "vine_snare",
                                          .name = "Snared",
                                          .description = "Entangled in vines",
                                          .duration = 2,
                                          .speedMod = -5,
                                          .isDebuff = true})};
  }
  // 50
  {  // tuning
    auto& a = add({"paw_strike",
                   "Paw-Strike",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   1,
                   4,
                   50,
                   0,
                   {T::melee, T::stun},
                   "A crushing paw strike that stuns the foe."});
    a.targetEffects = {fx<StunEffect>({.id = "paw_stun",
                                       .name = "Stunned",
                                       .description = "Dazed by a heavy paw",
                                       .duration = 1})};
  }
  {  // tuning
    auto& a = add({"shield_bash",
                   "Shield Bash",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   1,
                   14,
                   40,
                   0,
                   {T::melee, T::stun},
                   "A bash with your shield that stuns the foe."});
    a.targetEffects = {fx<StunEffect>({.id = "shield_bash_stun",
                                       .name = "Stunned",
                                       .description = "Bashed senseless",
                                       .duration = 1})};
  }
  add({"quick_slash",
       "Quick Slash",
       R::rare,
       AT::attack,
       V::melee,
       D::melee,
       kNone,
       3,
       1,
       35,
       0,
       {T::melee},
       "A fast slash that strikes first."})  // tuning: text
      .priority = 1;
  {  // tuning
    auto& a = add({"fox_multi",
                   "Fox-Multi",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   1,
                   6,
                   15,
                   0,
                   {T::melee, T::debuff},
                   "A flurry of quick strikes that shreds the foe's defense."});
    a.priority = 1;
    a.targetEffects = {fx<StatModEffect>({.id = "fox_multi_shred",
                                          .name = "Shredded",
                                          .description = "Reduced defense",
                                          .duration = 2,
                                          .defenseMod = -2,
                                          .isDebuff = true})};
  }
  {  // tuning
    auto& a = add({"tail_whip",
                   "Tail Whip",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   1,
                   7,
                   30,
                   0,
                   {T::melee, T::debuff},
                   "A sweeping tail strike that rattles the foe's guard."});
    a.targetEffects = {fx<StatModEffect>({.id = "tail_whip",
                                          .name = "Rattled",
                                          .description = "Reduced defense",
                                          .duration = 2,
                                          .defenseModPercent = -0.1,
                                          .isDebuff = true})};
  }
  add({"horn_strike",
       "Horn Strike",
       R::rare,
       AT::attack,
       V::melee,
       D::melee,
       kNone,
       3,
       3,
       45,
       0,
       {T::melee},
       "A powerful thrust with a sharpened horn, harder to stop the tougher you are."})
      .defenseScaling = 0.3;
  {  // tuning
    auto& a = add({"tusk_gore",
                   "Leech Tusk",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   kNone,
                   1,
                   9,
                   50,
                   0,
                   {T::melee, T::lifesteal, T::leech, T::dot},
                   "Tusks tear in and drain the foe: 25% of the hit and of every drain tick heals "
                   "you."});
    a.lifesteal = 0.25;
    a.targetEffects = {fx<DoTEffect>({.id = "tusk_bleed",
                                      .name = "Gored",
                                      .description = "Life draining away",
                                      .duration = 3,
                                      .damagePerTurn = 6,
                                      .tickHealPercent = 0.25})};
  }
  add({"tongue_lash",
       "Tongue Lash",
       R::common,
       AT::attack,
       V::projectile,
       D::melee,
       kNone,
       1,
       10,
       35,
       0,
       {T::melee},
       "A lashing strike with a long tongue."});  // tuning: text
  add({"wind_slash",
       "Wind Slash",
       R::common,
       AT::attack,
       V::projectile,
       D::projectile,
       kNone,
       4,
       14,
       40,
       0,
       {T::projectile},
       "A blade of wind cut through the air."});  // tuning: text
  {                                               // tuning
    auto& a = add({"focus",
                   "Focus",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   4,
                   15,
                   0,
                   0,
                   {T::buff},
                   "Clear your mind to hit harder."});
    a.speed = -10;
    a.selfEffects = {fx<StatModEffect>({.id = "focus",
                                        .name = "Focused",
                                        .description = "Increased attack",
                                        .duration = 3,
                                        .attackMod = 4})};
  }
  // 60
  {  // tuning
    auto& a = add({"exo_bracer",
                   "Runic-Bracer",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   3,
                   5,
                   0,
                   0,
                   {T::buff, T::shield},
                   "Runic bracers that blunt incoming blows."});
    a.selfEffects = {fx<DamageMitigationEffect>({.id = "exo_bracer",
                                                 .name = "Runic Bracer",
                                                 .description = "Damage reduced",
                                                 .duration = 2,
                                                 .mitigationFactor = 0.3})};
  }
  {
    auto& a = add({"oil_bond",
                   "Aether-Tether",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   5,
                   3,
                   0,
                   0,
                   {T::buff, T::heal, T::aether},
                   "A mystical link that steadily restores life force and pulls aether from the "
                   "foe."});
    a.selfEffects = {fx<HealOverTimeEffect>({.id = "tether_regen",
                                             .name = "Tethered",
                                             .description = "Restoring life force",
                                             .duration = 5,
                                             .healAmount = 5})};
    a.targetEffects = {fx<ZoneEffect>({.id = "tether_drain",
                                       .name = "Aether Tether",
                                       .description = "Aether pulled to the caster",
                                       .duration = 5,
                                       .damage = 0,
                                       .energyDrainPerTurn = 6,
                                       .stealsEnergy = true})};
  }
  {  // tuning
    auto& a = add({"energy_cube",
                   "Rune-Matrix",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   3,
                   12,
                   0,
                   0,
                   {T::buff, T::aether},
                   "A rune matrix that restores aether and sharpens your strikes."});
    a.energyGain = 30;
    a.selfEffects = {fx<StatModEffect>({.id = "rune_matrix",
                                        .name = "Rune Matrix",
                                        .description = "Increased attack",
                                        .duration = 2,
                                        .attackMod = 2})};
  }
  {  // tuning
    auto& a = add({"chaos_belt",
                   "Chaos Belt",
                   R::epic,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   4,
                   6,
                   0,
                   0,
                   {T::buff, T::aether},
                   "Wild power at the cost of your guard."});
    a.selfEffects = {fx<DamageBuffEffect>({.id = "chaos_power",
                                           .name = "Chaos",
                                           .description = "Damage bonus",
                                           .duration = 2,
                                           .multiplier = 1.3}),
                     fx<StatModEffect>({.id = "chaos_guard",
                                        .name = "Chaos Guard",
                                        .description = "Reduced defense",
                                        .duration = 2,
                                        .defenseMod = -3})};
  }
  {  // tuning
    auto& a = add({"army_belt",
                   "Army Belt",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   4,
                   7,
                   0,
                   20,
                   {T::buff},
                   "Soldier's gear that steadies attack and defense."});
    a.selfEffects = {fx<StatModEffect>({.id = "army_belt",
                                        .name = "Drilled",
                                        .description = "Increased attack and defense",
                                        .duration = 3,
                                        .defenseMod = 4,
                                        .attackMod = 2})};
  }
  {  // tuning
    auto& a = add({"roar",
                   "Primal Roar",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   4,
                   8,
                   0,
                   25,
                   {T::debuff},
                   "A primal roar that weakens the foe's attacks."});
    a.targetEffects = {fx<StatModEffect>({.id = "roar_fear",
                                          .name = "Intimidated",
                                          .description = "Reduced attack",
                                          .duration = 2,
                                          .attackModPercent = -0.15,
                                          .isDebuff = true})};
  }
  {  // tuning
    auto& a = add({"stone_skin",
                   "Stone Skin",
                   R::epic,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   4,
                   9,
                   0,
                   0,
                   {T::buff, T::nature},
                   "Skin turns to stone: higher defense and reduced damage."});
    a.selfEffects = {fx<StatModEffect>({.id = "stone_skin",
                                        .name = "Stone Skin",
                                        .description = "Increased defense",
                                        .duration = 3,
                                        .defenseMod = 6}),
                     fx<DamageMitigationEffect>({.id = "stone_skin_guard",
                                                 .name = "Stone Guard",
                                                 .description = "Damage reduced",
                                                 .duration = 3,
                                                 .mitigationFactor = 0.2})};
  }
  {  // tuning
    auto& a = add({"illusion",
                   "Fae Illusion",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   4,
                   10,
                   0,
                   0,
                   {T::buff, T::evasion, T::shadow},
                   "Fae illusions make you hard to hit."});
    a.selfEffects = {fx<EvasionEffect>({.id = "fae_illusion",
                                        .name = "Illusion",
                                        .description = "Hard to hit",
                                        .duration = 2,
                                        .chanceBonus = 30})};
  }
  {  // tuning
    auto& a = add({"magnet",
                   "Aether-Lodestone",
                   R::epic,
                   AT::zone,
                   V::melee,
                   D::magic,
                   kNone,
                   4,
                   12,
                   0,
                   100,
                   {T::magic, T::debuff, T::zone, T::aether},
                   "A lodestone field that slows the foe and pulls its aether every turn."});
    a.targetEffects = {fx<StatModEffect>({.id = "lodestone_pull",
                                          .name = "Drained",
                                          .description = "Speed pulled away",
                                          .duration = 3,
                                          .speedMod = -3,
                                          .isDebuff = true}),
                       fx<ZoneEffect>({.id = "lodestone_field",
                                       .name = "Lodestone Field",
                                       .description = "Aether pulled away",
                                       .duration = 3,
                                       .damage = 4,
                                       .zoneName = "Lodestone",
                                       .energyDrainPerTurn = 8})};
  }
  {  // tuning
    auto& a = add({"pendant",
                   "Bone-Pendant",
                   R::rare,
                   AT::buff,
                   V::melee,
                   D::melee,
                   kNone,
                   4,
                   13,
                   0,
                   0,
                   {T::debuff, T::shadow},
                   "A bone charm that curses the foe's strength."});
    a.targetEffects = {fx<StatModEffect>({.id = "bone_curse",
                                          .name = "Cursed",
                                          .description = "Reduced attack",
                                          .duration = 3,
                                          .attackMod = -3,
                                          .isDebuff = true})};
  }
  // 70
  {
    auto& a = add({"tremor",
                   "Tremor",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "impact",
                   5,
                   6,
                   15,
                   40,
                   {T::melee, T::zone},
                   "A ground-shaking slam with zone aftershock and minor recoil."});
    a.recoil = 8;
    a.targetEffects = {fx<ZoneEffect>({.id = "tremor_zone",
                                       .name = "Aftershock",
                                       .description = "Shaking ground",
                                       .duration = 2,
                                       .damage = 10,
                                       .zoneName = "Tremor"})};
  }
  {  // tuning
    auto& a = add({"venom_fang",
                   "Venom Fang",
                   R::epic,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "slash",
                   5,
                   7,
                   25,
                   20,
                   {T::melee, T::poison, T::dot, T::debuff},
                   "Fangs that poison the foe and soften its defense."});
    a.targetEffects = {fx<DoTEffect>({.id = "poison",
                                      .name = "Poisoned",
                                      .description = "Venom spreading",
                                      .duration = 3,
                                      .damagePerTurn = 4,
                                      .growthPerTurn = 2}),
                       fx<StatModEffect>({.id = "venom_weaken",
                                          .name = "Envenomed",
                                          .description = "Reduced defense",
                                          .duration = 2,
                                          .defenseMod = -2,
                                          .isDebuff = true})};
  }
  {  // tuning
    auto& a = add({"phantom_strike",
                   "Phantom Strike",
                   R::common,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "slash",
                   5,
                   8,
                   25,
                   30,
                   {T::melee, T::evasion, T::shadow},
                   "Strike and fade, leaving you hard to hit."});
    a.selfEffects = {fx<EvasionEffect>({.id = "phantom_strike",
                                        .name = "Phantom Step",
                                        .description = "Hard to hit",
                                        .duration = 1,
                                        .chanceBonus = 25})};
  }
  {  // tuning
    auto& a = add({"crushing_blow",
                   "Crushing Blow",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "impact",
                   5,
                   9,
                   20,
                   25,
                   {T::melee, T::debuff},
                   "A crushing blow that breaks the foe's guard, with minor recoil."});
    a.recoil = 5;
    a.targetEffects = {fx<StatModEffect>({.id = "crushed",
                                          .name = "Crushed",
                                          .description = "Reduced defense",
                                          .duration = 2,
                                          .defenseModPercent = -0.2,
                                          .isDebuff = true})};
  }
  {  // tuning
    auto& a = add({"night_fang",
                   "Night Fang",
                   R::epic,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "slash_leech",
                   5,
                   10,
                   20,
                   35,
                   {T::melee, T::lifesteal, T::leech, T::dot, T::shadow},
                   "Shadow fangs that drain the foe: 30% of the bite and of every drain tick "
                   "heals you."});
    a.lifesteal = 0.3;
    a.targetEffects = {fx<DoTEffect>({.id = "night_drain",
                                      .name = "Night Drain",
                                      .description = "Life draining away",
                                      .duration = 2,
                                      .damagePerTurn = 5,
                                      .tickHealPercent = 0.3})};
  }
  {  // tuning
    auto& a = add({"rampage",
                   "Rampage",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "impact",
                   5,
                   11,
                   25,
                   20,
                   {T::melee, T::debuff},
                   "A reckless rampage that shakes the foe, with minor recoil."});
    a.recoil = 5;
    a.targetEffects = {fx<StatModEffect>({.id = "rampage_shaken",
                                          .name = "Shaken",
                                          .description = "Reduced attack",
                                          .duration = 2,
                                          .attackMod = -2,
                                          .isDebuff = true})};
  }
  {  // tuning
    auto& a = add({"blood_frenzy",
                   "Feeding Frenzy",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "slash_leech",
                   5,
                   12,
                   23,
                   25,
                   {T::melee, T::lifesteal, T::leech, T::crit},
                   "A frenzied bite that heals you and sharpens your next strikes."});
    a.lifesteal = 0.25;
    a.selfEffects = {fx<AccuracyEffect>({.id = "blood_frenzy",
                                         .name = "Frenzy",
                                         .description = "Sharpened senses",
                                         .duration = 2,
                                         .critChanceBonus = 15,
                                         .accuracyBonus = 10})};
  }
  {  // tuning
    auto& a = add({"toxic_snap",
                   "Toxic Snap",
                   R::epic,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "nature",
                   5,
                   13,
                   20,
                   20,
                   {T::melee, T::poison, T::dot},
                   "A toxic snap that poisons the foe and quickens you."});
    a.selfEffects = {fx<StatModEffect>({.id = "toxic_haste",
                                        .name = "Venom Rush",
                                        .description = "Increased speed",
                                        .duration = 2,
                                        .speedMod = 3})};
    a.targetEffects = {fx<DoTEffect>({.id = "toxic_snap_poison",
                                      .name = "Toxic",
                                      .description = "Venom spreading",
                                      .duration = 3,
                                      .damagePerTurn = 3,
                                      .growthPerTurn = 2})};
  }
  {  // tuning
    auto& a = add({"iron_slam",
                   "Iron Slam",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "tech",
                   5,
                   14,
                   12,
                   30,
                   {T::melee, T::tech, T::debuff},
                   "A heavy slam that grows with your defense and dents the foe's armour."});
    a.defenseScaling = 0.6;
    a.targetEffects = {fx<StatModEffect>({.id = "iron_slam_dent",
                                          .name = "Dented",
                                          .description = "Reduced defense",
                                          .duration = 2,
                                          .defenseMod = -3,
                                          .isDebuff = true})};
  }
  {  // tuning
    auto& a = add({"earth_shatter",
                   "Earth Shatter",
                   R::epic,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "impact",
                   5,
                   15,
                   10,
                   25,
                   {T::melee, T::nature, T::stun},
                   "Shatters the ground under the foe, growing with your defense and stunning "
                   "it."});
    a.defenseScaling = 0.5;
    a.targetEffects = {fx<StunEffect>({.id = "earth_shatter_stun",
                                       .name = "Stunned",
                                       .description = "Knocked off balance",
                                       .duration = 1})};
  }
  // 80
  {  // tuning
    auto& a = add({"fury_rush",
                   "Fury Rush",
                   R::rare,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "fire",
                   6,
                   0,
                   0,
                   35,
                   {T::buff, T::fire, T::momentum},
                   "A burst of fiery fury for power and speed."});
    a.selfEffects = {fx<DamageBuffEffect>({.id = "fury",
                                           .name = "Fury",
                                           .description = "Damage bonus",
                                           .duration = 2,
                                           .multiplier = 1.25}),
                     fx<StatModEffect>({.id = "fury_rush",
                                        .name = "Rushing",
                                        .description = "Increased speed",
                                        .duration = 2,
                                        .speedMod = 5})};
  }
  {  // tuning
    auto& a = add({"thorn_guard",
                   "Thorn Guard",
                   R::epic,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "nature",
                   6,
                   1,
                   0,
                   35,
                   {T::buff, T::reflect, T::nature},
                   "Thorned bark that reflects damage and hardens your defense."});
    a.selfEffects = {fx<ReflectEffect>({.id = "thorn_guard",
                                        .name = "Thorns",
                                        .description = "Reflecting damage",
                                        .duration = 3,
                                        .reflectAmount = 10}),
                     fx<StatModEffect>({.id = "thorn_bark",
                                        .name = "Barkskin",
                                        .description = "Increased defense",
                                        .duration = 3,
                                        .defenseMod = 4})};
  }
  {  // tuning
    auto& a = add({"shadow_cloak",
                   "Shadow Cloak",
                   R::epic,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "aether",
                   6,
                   2,
                   0,
                   25,
                   {T::buff, T::evasion, T::shadow},
                   "Wrap yourself in shadow for evasion and speed."});
    a.selfEffects = {fx<EvasionEffect>({.id = "shadow_cloak",
                                        .name = "Shadow Cloak",
                                        .description = "Cloaked in shadow",
                                        .duration = 2,
                                        .chanceBonus = 30}),
                     fx<StatModEffect>({.id = "shadow_swift",
                                        .name = "Shadowstep",
                                        .description = "Increased speed",
                                        .duration = 2,
                                        .speedMod = 4})};
  }
  {
    auto& a = add({"inner_calm",
                   "Inner Calm",
                   R::epic,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "aether",
                   6,
                   3,
                   0,
                   35,
                   {T::buff, T::heal, T::aether},
                   "Find your center to heal and reduce incoming damage."});
    a.selfEffects = {fx<HealOverTimeEffect>({.id = "calm_heal",
                                             .name = "Meditation",
                                             .description = "Finding center",
                                             .duration = 3,
                                             .healAmount = 8}),
                     fx<DamageMitigationEffect>({.id = "calm_mitigate",
                                                 .name = "Inner Calm",
                                                 .description = "Damage reduced",
                                                 .duration = 2,
                                                 .mitigationFactor = 0.25})};
  }
  {  // tuning
    auto& a = add({"counter_plating",
                   "Counter Plating",
                   R::epic,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "tech",
                   6,
                   4,
                   0,
                   35,
                   {T::buff, T::tech, T::reflect, T::shield},
                   "Reactive plating that absorbs and reflects damage."});
    a.selfEffects = {fx<ReflectEffect>({.id = "counter_plating",
                                        .name = "Counter Plating",
                                        .description = "Reflecting damage",
                                        .duration = 3,
                                        .reflectAmount = 10}),
                     fx<ShieldEffect>({.id = "counter_shield",
                                       .name = "Plating",
                                       .description = "Absorbing damage",
                                       .duration = 3,
                                       .shieldHealth = 20})};
  }
  {  // tuning
    auto& a = add({"war_cry",
                   "War Cry",
                   R::epic,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "aether_eyes",
                   6,
                   5,
                   0,
                   45,
                   {T::buff, T::crit, T::debuff},
                   "A war cry that sharpens your aim and intimidates the foe."});
    a.selfEffects = {fx<AccuracyEffect>({.id = "war_cry_focus",
                                         .name = "Battle Focus",
                                         .description = "Sharpened aim",
                                         .duration = 2,
                                         .critChanceBonus = 20,
                                         .accuracyBonus = 15})};
    a.targetEffects = {fx<StatModEffect>({.id = "war_cry_fear",
                                          .name = "Intimidated",
                                          .description = "Reduced attack",
                                          .duration = 2,
                                          .attackModPercent = -0.1,
                                          .isDebuff = true})};
  }
  {  // tuning
    auto& a = add({"moonlit_aura",
                   "Moonlit Aura",
                   R::epic,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "aether_eyes",
                   6,
                   6,
                   0,
                   35,
                   {T::buff, T::shadow, T::evasion},
                   "A moonlit aura of power and evasion."});
    a.selfEffects = {fx<DamageBuffEffect>({.id = "moonlit_power",
                                           .name = "Moonlit",
                                           .description = "Damage bonus",
                                           .duration = 2,
                                           .multiplier = 1.2}),
                     fx<EvasionEffect>({.id = "moonlit_veil",
                                        .name = "Moon Veil",
                                        .description = "Hard to hit",
                                        .duration = 2,
                                        .chanceBonus = 20})};
  }
  {  // tuning
    auto& a = add({"miasma",
                   "Miasma",
                   R::epic,
                   AT::zone,
                   V::area,
                   D::magic,
                   "nature",
                   6,
                   7,
                   0,
                   30,
                   {T::magic, T::poison, T::debuff, T::zone},
                   "A cloud of poisonous fumes that damages and weakens the foe."});
    a.targetEffects = {fx<ZoneEffect>({.id = "miasma_zone",
                                       .name = "Miasma",
                                       .description = "Toxic fumes",
                                       .duration = 3,
                                       .damage = 6,
                                       .zoneName = "Miasma"}),
                       fx<StatModEffect>({.id = "miasma_weaken",
                                          .name = "Choking",
                                          .description = "Reduced attack",
                                          .duration = 3,
                                          .attackModPercent = -0.1,
                                          .isDebuff = true})};
  }
  {  // tuning
    auto& a = add({"sigil_mine",
                   "Sigil Mine",
                   R::rare,
                   AT::zone,
                   V::area,
                   D::magic,
                   "tech",
                   6,
                   8,
                   0,
                   25,
                   {T::tech, T::delayed, T::zone},
                   "Lays a tech sigil that detonates later."});
    a.targetEffects = {fx<DelayedTriggerEffect>({.id = "sigil_mine",
                                                 .name = "Sigil Mine",
                                                 .description = "A sigil waiting to detonate",
                                                 .duration = 2,
                                                 .damage = 25})};
  }
  {  // tuning
    auto& a = add({"repair_unit",
                   "Repair Unit",
                   R::epic,
                   AT::deploy,
                   V::cast,
                   D::melee,
                   "tech_sentry",
                   6,
                   9,
                   0,
                   40,
                   {T::deploy, T::tech, T::heal, T::summon},
                   "Deploys a repair unit that mends you and reinforces your defense."});
    a.selfEffects = {fx<HealOverTimeEffect>({.id = "repair_unit",
                                             .name = "Repair Drone",
                                             .description = "Restoring health",
                                             .duration = 3,
                                             .healAmount = 6}),
                     fx<StatModEffect>({.id = "repair_plating",
                                        .name = "Reinforced",
                                        .description = "Increased defense",
                                        .duration = 3,
                                        .defenseMod = 3})};
  }
  // 90
  {
    auto& a = add({"wrath_sigil",
                   "Wrath Sigil",
                   R::epic,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "fire",
                   6,
                   10,
                   0,
                   30,
                   {T::buff, T::fire, T::momentum},
                   "Trade health for devastating power and speed."});
    a.selfDamage = 10;
    a.selfEffects = {fx<DamageBuffEffect>({.id = "wrath_power",
                                           .name = "Wrath",
                                           .description = "Burning fury",
                                           .duration = 3,
                                           .multiplier = 1.35}),
                     fx<StatModEffect>({.id = "wrath_haste",
                                        .name = "Wrath Rush",
                                        .description = "Fueled by rage",
                                        .duration = 2,
                                        .speedMod = 10})};
  }
  {
    auto& a = add({"cinder_volley",
                   "Cinder Volley",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "fire",
                   1,
                   13,
                   10,
                   30,
                   {T::melee, T::fire, T::dot},
                   "Three quick ember strikes, each with a chance to ignite."});
    a.hits = 3;
    a.hitsPerLevel = 1;
    a.effectChance = 25;
    a.targetEffects = {fx<DoTEffect>({.id = "burn",
                                      .name = "Ignited",
                                      .description = "Burning damage",
                                      .duration = 2,
                                      .damagePerTurn = 5})};
  }
  add({"pyre_burst",
       "Pyre Burst",
       R::epic,
       AT::attack,
       V::projectile,
       D::magic,
       "fire",
       1,
       5,
       60,
       60,
       {T::magic, T::fire},
       "A blast of flame that hits harder for every burn on the foe."})
      .damagePerBurn = 15;
  {
    auto& a = add({"phoenix_rite",
                   "Phoenix Rite",
                   R::legendary,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "fire",
                   7,
                   0,
                   0,
                   60,
                   {T::buff, T::fire, T::dot},
                   "Once per battle: rise from death at 30% HP and ignite the foe."});
    a.cooldown = BattleAction::kNeverAgain;
    a.selfEffects = {fx<ReviveEffect>({.id = "phoenix_rite",
                                       .name = "Phoenix Rite",
                                       .description = "Will rise from death once at 30% HP",
                                       .revivePercent = 30,
                                       .burnDamage = 5})};
  }
  {  // tuning
    auto& a = add({"venom_spit",
                   "Venom Spit",
                   R::common,
                   AT::attack,
                   V::projectile,
                   D::projectile,
                   "nature",
                   5,
                   13,
                   30,
                   25,
                   {T::projectile, T::poison, T::dot},
                   "A glob of venom that poisons the foe from afar."});
    a.targetEffects = {fx<DoTEffect>({.id = "poison",
                                      .name = "Poisoned",
                                      .description = "Venom spreading",
                                      .duration = 3,
                                      .damagePerTurn = 3,
                                      .growthPerTurn = 2})};
  }
  {  // tuning
    auto& a = add({"corrosive_bite",
                   "Corrosive Bite",
                   R::rare,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "nature",
                   5,
                   7,
                   20,
                   25,
                   {T::melee, T::poison, T::debuff},
                   "A corrosive bite that eats away the foe's defense."});
    a.targetEffects = {fx<StatModEffect>({.id = "corroded",
                                          .name = "Corroded",
                                          .description = "Reduced defense",
                                          .duration = 3,
                                          .defenseModPercent = -0.15,
                                          .isDebuff = true})};
  }
  {
    auto& a = add({"spore_cloud",
                   "Spore Cloud",
                   R::rare,
                   AT::zone,
                   V::area,
                   D::magic,
                   "nature",
                   6,
                   7,
                   0,
                   35,
                   {T::magic, T::poison, T::dot, T::zone},
                   "A cloud of toxic spores: the foe is poisoned every turn and no recovery takes "
                   "hold inside it."});
    a.targetEffects = {fx<ZoneEffect>(
        {.id = "spore_cloud_zone",
         .name = "Spore Cloud",
         .description = "Choking spores",
         .duration = 3,
         .damage = 3,
         .zoneName = "Spore Cloud",
         .blocksHealing = true,
         .spawnPerTurn = dotTemplate({.id = "spore_poison",
                                      .name = "Poisoned",
                                      .description = "Spores in the lungs",
                                      .duration = 3,
                                      .damagePerTurn = 3,
                                      .growthPerTurn = 3,
                                      .sourceTags = makeSourceTags({T::poison, T::dot})})})};
  }
  add({"molt",
       "Molt",
       R::rare,
       AT::heal,
       V::cast,
       D::melee,
       "nature",
       6,
       3,
       15,
       30,
       {T::heal, T::poison},
       "Shed the skin: every debuff falls away and some life is restored."})
      .cleansesSelf = true;
  {
    auto& a = add({"antivenom_skin",
                   "Antivenom Skin",
                   R::rare,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "nature",
                   6,
                   1,
                   0,
                   30,
                   {T::buff, T::poison},
                   "Toughened skin: immune to damage over time, and every attacker is poisoned by "
                   "the touch."});
    a.selfEffects = {fx<DotImmunityEffect>(
        {.id = "antivenom_skin",
         .name = "Antivenom Skin",
         .description = "Damage over time cannot bite",
         .duration = 3,
         .retaliation = dotTemplate({.id = "antivenom",
                                     .name = "Antivenom",
                                     .description = "Venom from the skin",
                                     .duration = 3,
                                     .damagePerTurn = 3,
                                     .growthPerTurn = 3,
                                     .sourceTags = makeSourceTags({T::poison, T::dot})})})};
  }
  {
    auto& a = add({"slow_death",
                   "Slow Death",
                   R::epic,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "nature",
                   3,
                   11,
                   0,
                   40,
                   {T::buff, T::poison, T::dot},
                   "Every poison on the foe lingers longer and bites twice as hard."});
    a.poisonDurationBonus = 2;
    a.poisonDamageMultiplier = 2;
  }
  // 100
  {
    auto& a = add({"paralysis",
                   "Paralysis",
                   R::legendary,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "nature",
                   3,
                   8,
                   0,
                   60,
                   {T::buff, T::poison, T::stun},
                   "Once per battle: the foe is paralysed and loses its next 2 turns."});
    a.targetEffects = {fx<StunEffect>({.id = "paralysis",
                                       .name = "Paralysed",
                                       .description = "Limbs locked by venom",
                                       .duration = 2})};
  }
  add({"thorn_seed",
       "Thorn Seed",
       R::common,
       AT::attack,
       V::projectile,
       D::projectile,
       "nature",
       3,
       8,
       30,
       25,
       {T::projectile, T::nature},
       "A hard thorned seed shot at the foe."});  // tuning: text
  {
    auto& a = add({"heartwood_rite",
                   "Overgrowth",
                   R::legendary,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "nature",
                   6,
                   1,
                   0,
                   60,
                   {T::buff, T::debuff, T::nature},
                   "Once per battle: vines overgrow the arena and grow a new layer every turn to "
                   "the end of the battle, each one weakening the foe more: layer n takes another "
                   "2n off its ATK, DEF and SPEED."});
    a.cooldown = BattleAction::kNeverAgain;
    a.oncePerBattle = true;
    a.targetEffects = {fx<OvergrowthEffect>({})};
  }
  {
    auto& a = add({"aegis_oath",
                   "Aegis Oath",
                   R::epic,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "aether",
                   6,
                   11,
                   0,
                   40,
                   {T::buff, T::shield, T::reflect, T::aether},
                   "Swear a protective oath for shield and reflect."});
    a.selfEffects = {fx<ShieldEffect>({.id = "aegis_shield",
                                       .name = "Aegis",
                                       .description = "Protected by oath",
                                       .duration = 3,
                                       .shieldHealth = 0,
                                       .hpScaling = 0.2}),
                     fx<ReflectEffect>({.id = "aegis_reflect",
                                        .name = "Oath Guard",
                                        .description = "Reflecting harm",
                                        .duration = 3,
                                        .reflectAmount = 12})};
  }
  {
    auto& a = add({"phantom_veil",
                   "Phantom Veil",
                   R::legendary,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "aether",
                   6,
                   12,
                   0,
                   50,
                   {T::buff, T::evasion, T::crit, T::shadow},
                   "Become a phantom \u2014 dodge, crit, and strike true."});
    a.selfEffects = {fx<EvasionEffect>({.id = "phantom_dodge",
                                        .name = "Phantom",
                                        .description = "Phasing in and out",
                                        .duration = 2,
                                        .chanceBonus = 50}),
                     fx<AccuracyEffect>({.id = "phantom_precision",
                                         .name = "Ghost Sight",
                                         .description = "Perfect aim",
                                         .duration = 2,
                                         .critChanceBonus = 25,
                                         .accuracyBonus = 25})};
  }
  {
    auto& a = add({"siphon_rune",
                   "Siphon Rune",
                   R::legendary,
                   AT::attack,
                   V::melee,
                   D::melee,
                   "slash_leech",
                   6,
                   13,
                   22,
                   45,
                   {T::melee, T::lifesteal, T::dot, T::debuff},
                   "Drain life and weaken the foe with dark magic."});
    a.lifesteal = 0.4;
    a.targetEffects = {fx<DoTEffect>({.id = "siphon_drain",
                                      .name = "Soul Drain",
                                      .description = "Life force draining",
                                      .duration = 2,
                                      .damagePerTurn = 5,
                                      .atkScaling = 0.3}),
                       fx<StatModEffect>({.id = "siphon_weaken",
                                          .name = "Drained",
                                          .description = "Vitality sapped",
                                          .duration = 2,
                                          .attackModPercent = -0.1,
                                          .isDebuff = true})};
  }
  {
    auto& a = add({"leyline_anchor",
                   "Leyline Anchor",
                   R::legendary,
                   AT::zone,
                   V::area,
                   D::magic,
                   "aether_rings",
                   6,
                   14,
                   0,
                   45,
                   {T::magic, T::aether, T::heal, T::zone},
                   "Tap into a leyline for sustained damage, healing, and power."});
    a.selfEffects = {fx<HealOverTimeEffect>({.id = "leyline_heal",
                                             .name = "Leyline Flow",
                                             .description = "Drawing from the earth",
                                             .duration = 3,
                                             .healAmount = 6}),
                     fx<StatModEffect>({.id = "leyline_empower",
                                        .name = "Empowered",
                                        .description = "Leyline strength",
                                        .duration = 3,
                                        .attackMod = 3})};
    a.targetEffects = {fx<ZoneEffect>({.id = "leyline_zone",
                                       .name = "Leyline",
                                       .description = "Aether eruption",
                                       .duration = 3,
                                       .damage = 8,
                                       .zoneName = "Leyline",
                                       .atkScaling = 0.4})};
  }
  {
    auto& a = add({"mend_arts",
                   "Mend Arts",
                   R::epic,
                   AT::buff,
                   V::cast,
                   D::melee,
                   "aether_rings",
                   6,
                   15,
                   0,
                   70,
                   {T::buff, T::aether},
                   "Reforge your techniques, clearing all your cooldowns."});
    a.iconKey = "mend_arts";
    a.cooldown = BattleAction::kNeverAgain;
  }

  std::vector<ActionPtr> list(l.begin(), l.end());
  for (const ActionPtr& core : CoreAbilities::all()) list.push_back(core);
  return list;
}

// Positions of the catalogue members in the list.
enum Pos : std::size_t {
  kScratch = 2,
  kFireball = 9,
  kBladeAura = 11,
  kForcefield = 12,
  kMagmaUrn = 13,
  kLightningEmitter = 14,
  kSpiralCorePulse = 15,
  kTalonslate = 17,
  kAetherPod = 19,
  kAetherWasps = 22,
  kRuneTrap = 23,
  kVacuumWave = 24,
  kDivineBarrier = 25,
  kPowerGauntlets = 26,
  kTypeADrone = 28,
  kModularMine = 29,
  kKingsAegis = 30,
  kHiPowerBullet = 31,
  kAmmoThruster = 32,
  kRoninOyoroi = 33,
  kAscensionRites = 34,
  kPotentEssence = 35,
  kRunicVolley = 40,
  kVoidPower = 42,
  kLightchaser = 43,
  kEternalSuit = 44,
  kMoonshadeSlash = 45,
  kVoidWaker = 47,
  kFirePunch = 48,
  kVineTrap = 49,
  kPawStrike = 50,
  kShieldBash = 51,
  kFoxMultiStrike = 53,
  kTailWhip = 54,
  kTuskGore = 56,
  kFocus = 59,
  kExoBracer = 60,
  kOilBond = 61,
  kEnergyCube = 62,
  kChaosBelt = 63,
  kArmyBelt = 64,
  kPrimalRoar = 65,
  kStoneSkin = 66,
  kFaeIllusion = 67,
  kAetherLodestone = 68,
  kBonePendant = 69,
  kTremor = 70,
  kVenomFang = 71,
  kPhantomStrike = 72,
  kCrushingBlow = 73,
  kNightFang = 74,
  kRampage = 75,
  kBloodFrenzy = 76,
  kToxicSnap = 77,
  kIronSlam = 78,
  kEarthShatter = 79,
  kFuryRush = 80,
  kThornGuard = 81,
  kShadowCloak = 82,
  kInnerCalm = 83,
  kCounterPlating = 84,
  kWarCry = 85,
  kMoonlitAura = 86,
  kMiasma = 87,
  kSigilMine = 88,
  kRepairUnit = 89,
  kWrathSigil = 90,
  kCinderVolley = 91,
  kPyreBurst = 92,
  kPhoenixRite = 93,
  kVenomSpit = 94,
  kCorrosiveBite = 95,
  kSporeCloud = 96,
  kAntivenomSkin = 98,
  kParalysis = 100,
  kThornSeed = 101,
  kHeartwoodRite = 102,
  kAegisOath = 103,
  kPhantomVeil = 104,
  kSiphonRune = 105,
  kLeylineAnchor = 106,
};

const ActionPtr& at(std::size_t pos) {
  return BattleAction::allActionsList()[pos];
}

}  // namespace

const std::vector<ActionPtr>& BattleAction::allActionsList() {
  static const std::vector<ActionPtr> list = buildCatalogue();
  return list;
}

const ActionPtr& BattleAction::scratch() {
  return at(kScratch);
}
const ActionPtr& BattleAction::fireball() {
  return at(kFireball);
}
const ActionPtr& BattleAction::bladeAura() {
  return at(kBladeAura);
}
const ActionPtr& BattleAction::forcefield() {
  return at(kForcefield);
}
const ActionPtr& BattleAction::magmaUrn() {
  return at(kMagmaUrn);
}
const ActionPtr& BattleAction::lightningEmitter() {
  return at(kLightningEmitter);
}
const ActionPtr& BattleAction::spiralCorePulse() {
  return at(kSpiralCorePulse);
}
const ActionPtr& BattleAction::talonslate() {
  return at(kTalonslate);
}
const ActionPtr& BattleAction::aetherPod() {
  return at(kAetherPod);
}
const ActionPtr& BattleAction::aetherWasps() {
  return at(kAetherWasps);
}
const ActionPtr& BattleAction::runeTrap() {
  return at(kRuneTrap);
}
const ActionPtr& BattleAction::vacuumWave() {
  return at(kVacuumWave);
}
const ActionPtr& BattleAction::divineBarrier() {
  return at(kDivineBarrier);
}
const ActionPtr& BattleAction::powerGauntlets() {
  return at(kPowerGauntlets);
}
const ActionPtr& BattleAction::typeADrone() {
  return at(kTypeADrone);
}
const ActionPtr& BattleAction::modularMine() {
  return at(kModularMine);
}
const ActionPtr& BattleAction::kingsAegis() {
  return at(kKingsAegis);
}
const ActionPtr& BattleAction::hiPowerBullet() {
  return at(kHiPowerBullet);
}
const ActionPtr& BattleAction::ammoThruster() {
  return at(kAmmoThruster);
}
const ActionPtr& BattleAction::roninOyoroi() {
  return at(kRoninOyoroi);
}
const ActionPtr& BattleAction::ascensionRites() {
  return at(kAscensionRites);
}
const ActionPtr& BattleAction::potentEssence() {
  return at(kPotentEssence);
}
const ActionPtr& BattleAction::runicVolley() {
  return at(kRunicVolley);
}
const ActionPtr& BattleAction::voidPower() {
  return at(kVoidPower);
}
const ActionPtr& BattleAction::lightchaser() {
  return at(kLightchaser);
}
const ActionPtr& BattleAction::eternalSuit() {
  return at(kEternalSuit);
}
const ActionPtr& BattleAction::moonshadeSlash() {
  return at(kMoonshadeSlash);
}
const ActionPtr& BattleAction::voidWaker() {
  return at(kVoidWaker);
}
const ActionPtr& BattleAction::firePunch() {
  return at(kFirePunch);
}
const ActionPtr& BattleAction::vineTrap() {
  return at(kVineTrap);
}
const ActionPtr& BattleAction::pawStrike() {
  return at(kPawStrike);
}
const ActionPtr& BattleAction::shieldBash() {
  return at(kShieldBash);
}
const ActionPtr& BattleAction::foxMultiStrike() {
  return at(kFoxMultiStrike);
}
const ActionPtr& BattleAction::tailWhip() {
  return at(kTailWhip);
}
const ActionPtr& BattleAction::tuskGore() {
  return at(kTuskGore);
}
const ActionPtr& BattleAction::focus() {
  return at(kFocus);
}
const ActionPtr& BattleAction::exoBracer() {
  return at(kExoBracer);
}
const ActionPtr& BattleAction::oilBond() {
  return at(kOilBond);
}
const ActionPtr& BattleAction::energyCube() {
  return at(kEnergyCube);
}
const ActionPtr& BattleAction::chaosBelt() {
  return at(kChaosBelt);
}
const ActionPtr& BattleAction::armyBelt() {
  return at(kArmyBelt);
}
const ActionPtr& BattleAction::primalRoar() {
  return at(kPrimalRoar);
}
const ActionPtr& BattleAction::stoneSkin() {
  return at(kStoneSkin);
}
const ActionPtr& BattleAction::faeIllusion() {
  return at(kFaeIllusion);
}
const ActionPtr& BattleAction::aetherLodestone() {
  return at(kAetherLodestone);
}
const ActionPtr& BattleAction::bonePendant() {
  return at(kBonePendant);
}
const ActionPtr& BattleAction::tremor() {
  return at(kTremor);
}
const ActionPtr& BattleAction::venomFang() {
  return at(kVenomFang);
}
const ActionPtr& BattleAction::phantomStrike() {
  return at(kPhantomStrike);
}
const ActionPtr& BattleAction::crushingBlow() {
  return at(kCrushingBlow);
}
const ActionPtr& BattleAction::nightFang() {
  return at(kNightFang);
}
const ActionPtr& BattleAction::rampage() {
  return at(kRampage);
}
const ActionPtr& BattleAction::bloodFrenzy() {
  return at(kBloodFrenzy);
}
const ActionPtr& BattleAction::toxicSnap() {
  return at(kToxicSnap);
}
const ActionPtr& BattleAction::ironSlam() {
  return at(kIronSlam);
}
const ActionPtr& BattleAction::earthShatter() {
  return at(kEarthShatter);
}
const ActionPtr& BattleAction::furyRush() {
  return at(kFuryRush);
}
const ActionPtr& BattleAction::thornGuard() {
  return at(kThornGuard);
}
const ActionPtr& BattleAction::shadowCloak() {
  return at(kShadowCloak);
}
const ActionPtr& BattleAction::innerCalm() {
  return at(kInnerCalm);
}
const ActionPtr& BattleAction::counterPlating() {
  return at(kCounterPlating);
}
const ActionPtr& BattleAction::warCry() {
  return at(kWarCry);
}
const ActionPtr& BattleAction::moonlitAura() {
  return at(kMoonlitAura);
}
const ActionPtr& BattleAction::miasma() {
  return at(kMiasma);
}
const ActionPtr& BattleAction::sigilMine() {
  return at(kSigilMine);
}
const ActionPtr& BattleAction::repairUnit() {
  return at(kRepairUnit);
}
const ActionPtr& BattleAction::wrathSigil() {
  return at(kWrathSigil);
}
const ActionPtr& BattleAction::cinderVolley() {
  return at(kCinderVolley);
}
const ActionPtr& BattleAction::pyreBurst() {
  return at(kPyreBurst);
}
const ActionPtr& BattleAction::phoenixRite() {
  return at(kPhoenixRite);
}
const ActionPtr& BattleAction::venomSpit() {
  return at(kVenomSpit);
}
const ActionPtr& BattleAction::corrosiveBite() {
  return at(kCorrosiveBite);
}
const ActionPtr& BattleAction::sporeCloud() {
  return at(kSporeCloud);
}
const ActionPtr& BattleAction::antivenomSkin() {
  return at(kAntivenomSkin);
}
const ActionPtr& BattleAction::paralysis() {
  return at(kParalysis);
}
const ActionPtr& BattleAction::thornSeed() {
  return at(kThornSeed);
}
const ActionPtr& BattleAction::heartwoodRite() {
  return at(kHeartwoodRite);
}
const ActionPtr& BattleAction::aegisOath() {
  return at(kAegisOath);
}
const ActionPtr& BattleAction::phantomVeil() {
  return at(kPhantomVeil);
}
const ActionPtr& BattleAction::siphonRune() {
  return at(kSiphonRune);
}
const ActionPtr& BattleAction::leylineAnchor() {
  return at(kLeylineAnchor);
}

}  // namespace grivvet
