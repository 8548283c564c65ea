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
using catalogue::makeAbility;
using catalogue::Row;

// Fills the visual key column of a row that has no key. It is a null pointer and not an empty
// text, so code that reads the column has to test it before building a std::string, which is
// undefined for a null pointer. The rows from punch to pendant pass it; from tremor to the end of
// the table each row names a key such as "impact" or "nature".
constexpr const char* kNone = nullptr;

// Builds the whole list in one pass: the table first, then the core moves. A row may stop after
// its Row part, as punch does, and then adds no extras. Otherwise the second brace names only what
// differs: quick_punch has power 25 and cost 35 in its Row, then adds speed 5 and priority 1.
// Named fields must be written in the order in which their struct declares them, as C++20
// requires. Effects for the user go in selfEffects and those for the foe in targetEffects; a
// StatModEffect placed on the foe also sets isDebuff.
std::vector<ActionPtr> buildCatalogue() {
  // Each row: id, name, rarity, type, visual, damage type, visual key, icon sheet and cell, power,
  // energy cost, tags and card text; then what the ability sets beyond them (catalogue::Extras).
  // Laid out by hand: the formatter would give every field of a row a line of its own.
  // clang-format off
  const catalogue::AbilityRow rows[] = {
      // 0
      {Row{"punch", "Rune-Strike", R::common, AT::attack, V::melee, D::melee, kNone, 1, 0, 30, 0,
           {T::melee}, "A fist reinforced with a burst of kinetic energy."}},
      // tuning: text
      {Row{"kick", "Runic-Thrust", R::common, AT::attack, V::melee, D::melee, kNone, 1, 1, 35, 0,
           {T::melee}, "A rune-charged kick that drives straight through."}},
      {Row{"scratch", "Draining Claws", R::rare, AT::attack, V::melee, D::melee, kNone, 1, 2, 35,
           50, {T::melee, T::lifesteal, T::leech, T::dot},
           "Hooked claws latch on and drain the foe: 25% of the hit and of every drain tick heals "
           "you."},
       {.targetEffects = {fx<DoTEffect>("bleed", "Life Drain", "Life draining away", 2,
                                        {.damagePerTurn = 20, .tickHealPercent = 0.25})},
        .lifesteal = 0.25}},
      {Row{"bite", "Aether-Snap", R::rare, AT::attack, V::melee, D::melee, kNone, 1, 13, 20, 0,
           {T::melee, T::lifesteal, T::aether},
           "A vicious bite that drains a sliver of life and aether."},
       {.lifesteal = 0.1, .energyDrain = 12, .stealsEnergy = true}},
      // tuning: text
      {Row{"heal", "Heal", R::common, AT::heal, V::melee, D::melee, kNone, 1, 3, 30, 35, {T::heal},
           "Restore some of your health."}},
      {Row{"quick_punch", "Q.Punch", R::rare, AT::attack, V::melee, D::melee, kNone, 3, 0, 25, 35,
           {T::melee}, "A lightning-fast jab that always strikes first."},
       {.speed = 5, .priority = 1}},
      // tuning: text
      {Row{"power_kick", "Hv.Kick", R::common, AT::attack, V::melee, D::melee, kNone, 1, 15, 45, 50,
           {T::melee}, "A slow but crushing kick."},
       {.speed = 20}},
      {Row{"meditate", "Meditate", R::common, AT::buff, V::melee, D::melee, kNone, 1, 12, 0, 0,
           {T::buff, T::aether}, "Focus to gain aether."},
       {.energyGain = 50}},
      {Row{"hyper_beam", "Prism-Lance", R::legendary, AT::attack, V::projectile, D::magic, kNone, 1,
           8, 100, 100, {T::magic, T::aether},
           "A concentrated beam of pure Aether that hits for your whole max energy pool."},
       {.poolDamagePercent = 100}},
      // tuning: effect and text
      {Row{"fireball", "Magma-Sphere", R::common, AT::attack, V::projectile, D::magic, kNone, 1, 5,
           50, 45, {T::magic, T::fire, T::dot},
           "A sphere of molten rock that sets the foe ablaze."},
       {.targetEffects = {fx<DoTEffect>("burn", "Ignited", "Burning damage", 3,
                                        {.damagePerTurn = 6})}}},
      // 10
      // tuning
      {Row{"kunai", "Shadow-Needle", R::common, AT::attack, V::projectile, D::projectile, kNone, 2,
           0, 35, 0, {T::projectile, T::shadow}, "A needle of shadow thrown from afar."}},
      // tuning
      {Row{"blade_aura", "Blade Aura", R::rare, AT::buff, V::melee, D::melee, kNone, 2, 1, 5, 0,
           {T::buff, T::reflect}, "Spinning blades surround you and cut whoever strikes you."},
       {.selfEffects = {fx<ReflectEffect>("blade_aura", "Blade Aura", "Reflecting blades", 3,
                                          {.reflectAmount = 8})}}},
      // tuning
      {Row{"forcefield", "Forcefield", R::rare, AT::buff, V::melee, D::melee, kNone, 2, 2, 0, 40,
           {T::buff, T::aether, T::shield},
           "A shimmering barrier of aether that absorbs incoming damage."},
       {.selfEffects = {fx<ShieldEffect>("forcefield", "Forcefield", "Absorbing damage", 3,
                                         {.shieldHealth = 25})}}},
      {Row{"molotov", "Magma-Urn", R::rare, AT::zone, V::area, D::magic, kNone, 2, 3, 5, 100,
           {T::magic, T::fire, T::dot, T::zone},
           "A ceramic jar of volatile volcanic essence; its magma slows whoever wades through it."},
       {.targetEffects = {fx<ZoneEffect>("burn", "Magma Field", "Blistering heat", 3,
                                         {.damage = 10, .zoneName = "Magma"}),
                          fx<StatModEffect>("magma_mire", "Mired", "Wading through magma", 3,
                                            {.speedMod = -5, .isDebuff = true})}}},
      // tuning
      {Row{"lightning_emitter", "Lightning", R::rare, AT::attack, V::projectile, D::magic, kNone, 2,
           4, 15, 45, {T::magic, T::electric, T::stun}, "A bolt of lightning that stuns the foe."},
       {.targetEffects = {fx<StunEffect>("lightning_stun", "Shocked", "Paralysed by lightning",
                                         1)}}},
      {Row{"drill_shot", "Spiral Core", R::common, AT::attack, V::projectile, D::projectile, kNone,
           2, 5, 30, 35, {T::projectile, T::aether},
           "A penetrating projectile of spinning aether that lodges a rune, which bursts later."},
       {.targetEffects = {fx<DelayedTriggerEffect>(
            "drill_shot_rune", "Spiral Rune", "A lodged aether rune", 1,
            {.damage = 15, .casterMaxEnergyGrowthPercent = 5, .casterEnergyRefill = 10})}}},
      // tuning
      {Row{"boomerang", "Return-Scythe", R::common, AT::attack, V::projectile, D::projectile, kNone,
           2, 6, 40, 15, {T::projectile}, "A curved blade that returns to its thrower."}},
      // tuning
      {Row{"brick", "Talonslate", R::rare, AT::attack, V::melee, D::melee, kNone, 2, 7, 50, 0,
           {T::melee, T::nature, T::delayed},
           "A heavy slate strike that leaves a shard in the wound, which bursts later."},
       {.targetEffects = {fx<DelayedTriggerEffect>("talonslate_shard", "Talon Shard",
                                                   "A slate shard about to burst", 2,
                                                   {.damage = 20})}}},
      // tuning: text
      {Row{"soccer_ball", "Rune-Core Pulse", R::common, AT::attack, V::melee, D::melee, kNone, 2, 8,
           30, 0, {T::melee, T::aether}, "A pulse of rune energy that returns some aether."},
       {.energyGain = 15}},
      // tuning
      {Row{"durian", "Aether-Pod", R::rare, AT::attack, V::melee, D::melee, kNone, 2, 9, 25, 25,
           {T::melee, T::aether},
           "Plants a pod of aether on the foe that bursts and returns aether to you."},
       {.targetEffects = {fx<DelayedTriggerEffect>("aether_pod_burst", "Aether Pod",
                                                   "A seed pod of aether ready to burst", 2,
                                                   {.damage = 18, .casterEnergyRefill = 10})}}},
      // 20
      // tuning: text
      {Row{"sharkmaw", "Aether-Maw", R::rare, AT::attack, V::melee, D::melee, kNone, 2, 10, 45, 35,
           {T::melee, T::aether}, "A crushing maw of aether that drains the foe's aether."},
       {.energyDrain = 20}},
      // tuning: text
      {Row{"ion_beam", "Prism-Ray", R::common, AT::attack, V::projectile, D::magic, kNone, 2, 11,
           20, 0, {T::magic, T::aether}, "A thin ray of prismatic aether."}},
      {Row{"missile_bit", "Aether-Wasps", R::epic, AT::deploy, V::projectile, D::projectile, kNone,
           2, 12, 0, 100, {T::deploy, T::aether, T::summon},
           "Autonomous runic drones that swarm the foe."},
       {.selfEffects = {fx<AutoAttackEffect>(
            "drones", "Aether-Wasps", "Swarming enemy", 5,
            {.damage = 10, .atkScaling = 0.3, .maxHp = 15, .energyDrainPerHit = 5})}}},
      // tuning
      {Row{"proximity_mine", "Rune-Trap", R::rare, AT::zone, V::melee, D::magic, kNone, 2, 13, 0,
           100, {T::magic, T::tech, T::delayed, T::zone},
           "Lays a rune trap that detonates for heavy damage."},
       {.targetEffects = {fx<DelayedTriggerEffect>(
            "rune_trap", "Rune Trap", "A rune waiting to detonate", 2, {.damage = 35})}}},
      // tuning
      {Row{"vacuum_wave", "Vacuum Wave", R::rare, AT::zone, V::melee, D::magic, kNone, 2, 14, 10,
           100, {T::magic, T::debuff, T::zone},
           "A wave of empty air that steals the foe's breath and slows it."},
       {.targetEffects = {fx<StatModEffect>("vacuum_slow", "Winded", "Breath pulled away", 2,
                                            {.speedMod = -4, .isDebuff = true})}}},
      {Row{"divine_barrier", "Divine Barrier", R::epic, AT::buff, V::melee, D::melee, kNone, 2, 15,
           0, 60, {T::buff, T::shield}, "Ultimate protection."},
       {.selfEffects = {fx<InvulnerabilityEffect>("invuln", "Divine", "Invulnerable", 2)}}},
      // tuning
      {Row{"power_gauntlet", "Power Gauntlet", R::rare, AT::buff, V::melee, D::melee, kNone, 5, 0,
           0, 0, {T::buff}, "Charge your gauntlet for stronger blows."},
       {.selfEffects = {fx<DamageBuffEffect>("power_gauntlet", "Power Surge", "Damage bonus", 3,
                                             {.multiplier = 1.3})}}},
      // tuning: text
      {Row{"sniper_shot", "Sniper-Bolt", R::legendary, AT::attack, V::projectile, D::projectile,
           kNone, 5, 1, 120, 50, {T::projectile, T::tech, T::crit},
           "A precise long-range bolt that hits very hard."}},
      {Row{"type_a_drone", "Missile Bit", R::rare, AT::deploy, V::projectile, D::projectile, kNone,
           3, 2, 0, 100, {T::deploy, T::tech, T::summon, T::projectile},
           "Drones that fire missiles at turn end."},
       {.selfEffects = {fx<AutoAttackEffect>("missile_bit", "Missile Drone", "Firing rockets", 3,
                                             {.damage = 15,
                                              .attackName = "Mini-Missile",
                                              .maxHp = 25,
                                              .iconSheet = "assets/images/ui/special_moves_02.png",
                                              .iconIndex = 12})}}},
      {Row{"modular_mine", "Rune-Sigil", R::epic, AT::zone, V::melee, D::magic, kNone, 5, 2, 0, 100,
           {T::magic, T::tech, T::delayed, T::debuff, T::zone},
           "Sets a rune trap that detonates for 15 damage and shreds armor."},
       {.targetEffects =
            {fx<DelayedTriggerEffect>("mini_mine", "Mine", "Tiny boom", 1, {.damage = 15}),
             fx<StatModEffect>("rune_shred", "Rune-Shred", "Armor weakened by rune detonation", 2,
                               {.defenseModPercent = -0.15, .isDebuff = true})}}},
      // 30
      // tuning
      {Row{"kings_aegis", "Aegis-Mantel", R::rare, AT::buff, V::melee, D::melee, kNone, 3, 4, 0, 80,
           {T::buff, T::aether, T::shield},
           "A royal mantle of aether that absorbs a great deal of damage."},
       {.selfEffects = {fx<ShieldEffect>("kings_aegis", "Aegis", "Royal protection", 3,
                                         {.shieldHealth = 40, .hpScaling = 0.1})}}},
      // tuning
      {Row{"hi_power_bullet", "Hi-Power Bullet", R::rare, AT::buff, V::melee, D::melee, kNone, 3, 6,
           0, 25, {T::buff}, "Load heavy rounds for a short burst of power."},
       {.selfEffects = {fx<DamageBuffEffect>("hi_power", "Hi-Power", "Damage bonus", 2,
                                             {.multiplier = 1.4})}}},
      // tuning
      {Row{"ammo_thruster", "Ammo Thruster", R::rare, AT::buff, V::melee, D::melee, kNone, 3, 7, 0,
           25, {T::buff}, "Strap on thrusters for a burst of speed."},
       {.selfEffects = {fx<StatModEffect>("ammo_thruster", "Thrusters", "Increased speed", 3,
                                          {.speedMod = 6})}}},
      // tuning
      {Row{"ronin_oyoroi", "Ronin Oyoroi", R::rare, AT::buff, V::melee, D::melee, kNone, 3, 9, 0,
           30, {T::buff}, "Don heavy armour for stout defense."},
       {.selfEffects = {fx<StatModEffect>("ronin_armor", "Oyoroi", "Increased defense", 3,
                                          {.defenseMod = 8})}}},
      // tuning
      {Row{"fitness_guide", "Ascension Rites", R::rare, AT::heal, V::melee, D::melee, kNone, 3, 10,
           10, 0, {T::heal, T::nature},
           "Ancient rites that heal now and restore health over time."},
       {.selfEffects = {fx<HealOverTimeEffect>("ascension_regen", "Ascension", "Restoring vitality",
                                               3, {.healAmount = 7})}}},
      // tuning
      {Row{"he_fuel", "Potent Essence", R::epic, AT::buff, V::melee, D::melee, kNone, 3, 11, 0, 35,
           {T::buff, T::heal},
           "A potent essence that empowers your strikes and mends your wounds."},
       {.selfEffects = {fx<DamageBuffEffect>("potent_power", "Potent", "Damage bonus", 2,
                                             {.multiplier = 1.2}),
                        fx<HealOverTimeEffect>("potent_regen", "Essence", "Restoring health", 3,
                                               {.healAmount = 5})}}},
      // tuning: text
      {Row{"katana", "Katana", R::common, AT::attack, V::melee, D::melee, kNone, 3, 13, 35, 0,
           {T::melee, T::crit}, "A swift blade that finds weak points."},
       {.speed = 5}},
      // tuning: text
      {Row{"baseball_bat", "Impact Stave", R::common, AT::attack, V::melee, D::melee, kNone, 3, 14,
           30, 0, {T::melee}, "A heavy stave whose swing returns some aether."},
       {.energyGain = 10}},
      {Row{"revolver", "Aether-Bolt", R::common, AT::attack, V::projectile, D::projectile, kNone, 3,
           15, 40, 30, {T::projectile, T::aether}, "A precision energy slug from a runic tube."},
       {.energyOnHit = 15}},
      // tuning: text
      {Row{"broadsword", "Runic Greatsword", R::common, AT::attack, V::melee, D::melee, kNone, 4, 0,
           40, 0, {T::melee}, "A heavy runic greatsword."},
       {.speed = 15}},
      // 40
      {Row{"gatling", "Runic Volley", R::common, AT::attack, V::projectile, D::projectile, kNone, 4,
           1, 5, 0, {T::projectile, T::debuff, T::tech},
           "Rapid-fire pulses that suppress the foe's damage."},
       {.targetEffects = {fx<DamageBuffEffect>("suppressed", "Suppressed", "Pinned by energy fire",
                                               2, {.multiplier = 0.5})}}},
      // tuning: text
      {Row{"shotgun", "Shatter-Pulse", R::common, AT::attack, V::projectile, D::projectile, kNone,
           4, 2, 45, 30, {T::projectile, T::tech}, "A close-range burst of shattering pulses."}},
      // tuning
      {Row{"void_power", "Void Surge", R::rare, AT::buff, V::melee, D::melee, kNone, 4, 3, 0, 50,
           {T::buff, T::shadow}, "Draw on the void for stronger attacks."},
       {.selfEffects = {fx<DamageBuffEffect>("void_surge", "Void Surge", "Damage bonus", 3,
                                             {.multiplier = 1.25, .flatBonus = 3})}}},
      // tuning
      {Row{"lightchaser", "Lightchaser", R::rare, AT::attack, V::melee, D::melee, kNone, 4, 4, 40,
           0, {T::melee}, "A blinding strike that always comes first and quickens your step."},
       {.selfEffects = {fx<StatModEffect>("lightchaser_haste", "Lightspeed", "Increased speed", 2,
                                          {.speedMod = 5})},
        .priority = 1}},
      // tuning
      {Row{"eternal_suit", "Eternal Vest", R::rare, AT::buff, V::melee, D::melee, kNone, 4, 5, 0,
           30, {T::buff}, "A vest that never wears out, hardening your defense."},
       {.selfEffects = {fx<StatModEffect>("eternal_vest", "Eternal", "Increased defense", 3,
                                          {.defenseModPercent = 0.2})}}},
      // tuning
      {Row{"moonshade", "Moonshade", R::rare, AT::attack, V::melee, D::melee, kNone, 5, 4, 65, 0,
           {T::melee, T::evasion, T::shadow},
           "A slash from the shadows that leaves you hard to hit."},
       {.selfEffects = {fx<EvasionEffect>("moonshade_evasion", "Moonshade", "Hidden in moonlight",
                                          2, {.chanceBonus = 20})}}},
      // tuning: text
      {Row{"arrow", "Whistling-Bolt", R::common, AT::attack, V::projectile, D::projectile, kNone, 5,
           5, 45, 0, {T::projectile}, "A bolt that whistles through the air."}},
      // tuning
      {Row{"void_waker", "Void Waker", R::epic, AT::attack, V::projectile, D::magic, kNone, 4, 11,
           35, 50, {T::magic, T::evasion, T::shadow},
           "A bolt of void magic that phases you out of reach for a turn."},
       {.selfEffects = {fx<InvulnerabilityEffect>("void_phase", "Void Phase", "Invulnerable", 1)}}},
      // tuning
      {Row{"fire_punch", "Fire-Punch", R::rare, AT::attack, V::melee, D::melee, kNone, 1, 11, 25, 0,
           {T::melee, T::fire, T::dot}, "A flaming punch that scorches the foe."},
       {.targetEffects = {fx<DoTEffect>("fire_punch_burn", "Scorched", "Burning damage", 2,
                                        {.damagePerTurn = 5})}}},
      // tuning
      {Row{"vine_trap", "Vine Trap", R::rare, AT::zone, V::area, D::magic, kNone, 3, 8, 30, 0,
           {T::magic, T::nature, T::zone, T::debuff},
           "Vines burst from the ground and snare the foe."},
       {.targetEffects = {fx<StatModEffect>("vine_snare", "Snared", "Entangled in vines", 2,
                                            {.speedMod = -5, .isDebuff = true})}}},
      // 50
      // tuning
      {Row{"paw_strike", "Paw-Strike", R::rare, AT::attack, V::melee, D::melee, kNone, 1, 4, 50, 0,
           {T::melee, T::stun}, "A crushing paw strike that stuns the foe."},
       {.targetEffects = {fx<StunEffect>("paw_stun", "Stunned", "Dazed by a heavy paw", 1)}}},
      // tuning
      {Row{"shield_bash", "Shield Bash", R::rare, AT::attack, V::melee, D::melee, kNone, 1, 14, 40,
           0, {T::melee, T::stun}, "A bash with your shield that stuns the foe."},
       {.targetEffects = {fx<StunEffect>("shield_bash_stun", "Stunned", "Bashed senseless", 1)}}},
      // tuning: text
      {Row{"quick_slash", "Quick Slash", R::rare, AT::attack, V::melee, D::melee, kNone, 3, 1, 35,
           0, {T::melee}, "A fast slash that strikes first."},
       {.priority = 1}},
      // tuning
      {Row{"fox_multi", "Fox-Multi", R::rare, AT::attack, V::melee, D::melee, kNone, 1, 6, 15, 0,
           {T::melee, T::debuff}, "A flurry of quick strikes that shreds the foe's defense."},
       {.targetEffects = {fx<StatModEffect>("fox_multi_shred", "Shredded", "Reduced defense", 2,
                                            {.defenseMod = -2, .isDebuff = true})},
        .priority = 1}},
      // tuning
      {Row{"tail_whip", "Tail Whip", R::rare, AT::attack, V::melee, D::melee, kNone, 1, 7, 30, 0,
           {T::melee, T::debuff}, "A sweeping tail strike that rattles the foe's guard."},
       {.targetEffects = {fx<StatModEffect>("tail_whip", "Rattled", "Reduced defense", 2,
                                            {.defenseModPercent = -0.1, .isDebuff = true})}}},
      {Row{"horn_strike", "Horn Strike", R::rare, AT::attack, V::melee, D::melee, kNone, 3, 3, 45,
           0, {T::melee},
           "A powerful thrust with a sharpened horn, harder to stop the tougher you are."},
       {.defenseScaling = 0.3}},
      // tuning
      {Row{"tusk_gore", "Leech Tusk", R::rare, AT::attack, V::melee, D::melee, kNone, 1, 9, 50, 0,
           {T::melee, T::lifesteal, T::leech, T::dot},
           "Tusks tear in and drain the foe: 25% of the hit and of every drain tick heals you."},
       {.targetEffects = {fx<DoTEffect>("tusk_bleed", "Gored", "Life draining away", 3,
                                        {.damagePerTurn = 6, .tickHealPercent = 0.25})},
        .lifesteal = 0.25}},
      // tuning: text
      {Row{"tongue_lash", "Tongue Lash", R::common, AT::attack, V::projectile, D::melee, kNone, 1,
           10, 35, 0, {T::melee}, "A lashing strike with a long tongue."}},
      // tuning: text
      {Row{"wind_slash", "Wind Slash", R::common, AT::attack, V::projectile, D::projectile, kNone,
           4, 14, 40, 0, {T::projectile}, "A blade of wind cut through the air."}},
      // tuning
      {Row{"focus", "Focus", R::rare, AT::buff, V::melee, D::melee, kNone, 4, 15, 0, 0, {T::buff},
           "Clear your mind to hit harder."},
       {.speed = -10,
        .selfEffects = {fx<StatModEffect>("focus", "Focused", "Increased attack", 3,
                                          {.attackMod = 4})}}},
      // 60
      // tuning
      {Row{"exo_bracer", "Runic-Bracer", R::rare, AT::buff, V::melee, D::melee, kNone, 3, 5, 0, 0,
           {T::buff, T::shield}, "Runic bracers that blunt incoming blows."},
       {.selfEffects = {fx<DamageMitigationEffect>("exo_bracer", "Runic Bracer", "Damage reduced",
                                                   2, {.mitigationFactor = 0.3})}}},
      {Row{"oil_bond", "Aether-Tether", R::rare, AT::buff, V::melee, D::melee, kNone, 5, 3, 0, 0,
           {T::buff, T::heal, T::aether},
           "A mystical link that steadily restores life force and pulls aether from the foe."},
       {.selfEffects = {fx<HealOverTimeEffect>("tether_regen", "Tethered", "Restoring life force",
                                               5, {.healAmount = 5})},
        .targetEffects = {fx<ZoneEffect>(
            "tether_drain", "Aether Tether", "Aether pulled to the caster", 5,
            {.damage = 0, .energyDrainPerTurn = 6, .stealsEnergy = true})}}},
      // tuning
      {Row{"energy_cube", "Rune-Matrix", R::rare, AT::buff, V::melee, D::melee, kNone, 3, 12, 0, 0,
           {T::buff, T::aether}, "A rune matrix that restores aether and sharpens your strikes."},
       {.energyGain = 30,
        .selfEffects = {fx<StatModEffect>("rune_matrix", "Rune Matrix", "Increased attack", 2,
                                          {.attackMod = 2})}}},
      // tuning
      {Row{"chaos_belt", "Chaos Belt", R::epic, AT::buff, V::melee, D::melee, kNone, 4, 6, 0, 0,
           {T::buff, T::aether}, "Wild power at the cost of your guard."},
       {.selfEffects = {fx<DamageBuffEffect>("chaos_power", "Chaos", "Damage bonus", 2,
                                             {.multiplier = 1.3}),
                        fx<StatModEffect>("chaos_guard", "Chaos Guard", "Reduced defense", 2,
                                          {.defenseMod = -3})}}},
      // tuning
      {Row{"army_belt", "Army Belt", R::rare, AT::buff, V::melee, D::melee, kNone, 4, 7, 0, 20,
           {T::buff}, "Soldier's gear that steadies attack and defense."},
       {.selfEffects = {fx<StatModEffect>("army_belt", "Drilled", "Increased attack and defense", 3,
                                          {.defenseMod = 4, .attackMod = 2})}}},
      // tuning
      {Row{"roar", "Primal Roar", R::rare, AT::buff, V::melee, D::melee, kNone, 4, 8, 0, 25,
           {T::debuff}, "A primal roar that weakens the foe's attacks."},
       {.targetEffects = {fx<StatModEffect>("roar_fear", "Intimidated", "Reduced attack", 2,
                                            {.attackModPercent = -0.15, .isDebuff = true})}}},
      // tuning
      {Row{"stone_skin", "Stone Skin", R::epic, AT::buff, V::melee, D::melee, kNone, 4, 9, 0, 0,
           {T::buff, T::nature}, "Skin turns to stone: higher defense and reduced damage."},
       {.selfEffects = {fx<StatModEffect>("stone_skin", "Stone Skin", "Increased defense", 3,
                                          {.defenseMod = 6}),
                        fx<DamageMitigationEffect>("stone_skin_guard", "Stone Guard",
                                                   "Damage reduced", 3,
                                                   {.mitigationFactor = 0.2})}}},
      // tuning
      {Row{"illusion", "Fae Illusion", R::rare, AT::buff, V::melee, D::melee, kNone, 4, 10, 0, 0,
           {T::buff, T::evasion, T::shadow}, "Fae illusions make you hard to hit."},
       {.selfEffects = {fx<EvasionEffect>("fae_illusion", "Illusion", "Hard to hit", 2,
                                          {.chanceBonus = 30})}}},
      // tuning
      {Row{"magnet", "Aether-Lodestone", R::epic, AT::zone, V::melee, D::magic, kNone, 4, 12, 0,
           100, {T::magic, T::debuff, T::zone, T::aether},
           "A lodestone field that slows the foe and pulls its aether every turn."},
       {.targetEffects =
            {fx<StatModEffect>("lodestone_pull", "Drained", "Speed pulled away", 3,
                               {.speedMod = -3, .isDebuff = true}),
             fx<ZoneEffect>("lodestone_field", "Lodestone Field", "Aether pulled away", 3,
                            {.damage = 4, .zoneName = "Lodestone", .energyDrainPerTurn = 8})}}},
      // tuning
      {Row{"pendant", "Bone-Pendant", R::rare, AT::buff, V::melee, D::melee, kNone, 4, 13, 0, 0,
           {T::debuff, T::shadow}, "A bone charm that curses the foe's strength."},
       {.targetEffects = {fx<StatModEffect>("bone_curse", "Cursed", "Reduced attack", 3,
                                            {.attackMod = -3, .isDebuff = true})}}},
      // 70
      {Row{"tremor", "Tremor", R::rare, AT::attack, V::melee, D::melee, "impact", 5, 6, 15, 40,
           {T::melee, T::zone}, "A ground-shaking slam with zone aftershock and minor recoil."},
       {.targetEffects = {fx<ZoneEffect>("tremor_zone", "Aftershock", "Shaking ground", 2,
                                         {.damage = 10, .zoneName = "Tremor"})},
        .recoil = 8}},
      // tuning
      {Row{"venom_fang", "Venom Fang", R::epic, AT::attack, V::melee, D::melee, "slash", 5, 7, 25,
           20, {T::melee, T::poison, T::dot, T::debuff},
           "Fangs that poison the foe and soften its defense."},
       {.targetEffects = {fx<DoTEffect>("poison", "Poisoned", "Venom spreading", 3,
                                        {.damagePerTurn = 4, .growthPerTurn = 2}),
                          fx<StatModEffect>("venom_weaken", "Envenomed", "Reduced defense", 2,
                                            {.defenseMod = -2, .isDebuff = true})}}},
      // tuning
      {Row{"phantom_strike", "Phantom Strike", R::common, AT::attack, V::melee, D::melee, "slash",
           5, 8, 25, 30, {T::melee, T::evasion, T::shadow},
           "Strike and fade, leaving you hard to hit."},
       {.selfEffects = {fx<EvasionEffect>("phantom_strike", "Phantom Step", "Hard to hit", 1,
                                          {.chanceBonus = 25})}}},
      // tuning
      {Row{"crushing_blow", "Crushing Blow", R::rare, AT::attack, V::melee, D::melee, "impact", 5,
           9, 20, 25, {T::melee, T::debuff},
           "A crushing blow that breaks the foe's guard, with minor recoil."},
       {.targetEffects = {fx<StatModEffect>("crushed", "Crushed", "Reduced defense", 2,
                                            {.defenseModPercent = -0.2, .isDebuff = true})},
        .recoil = 5}},
      // tuning
      {Row{"night_fang", "Night Fang", R::epic, AT::attack, V::melee, D::melee, "slash_leech", 5,
           10, 20, 35, {T::melee, T::lifesteal, T::leech, T::dot, T::shadow},
           "Shadow fangs that drain the foe: 30% of the bite and of every drain tick heals you."},
       {.targetEffects = {fx<DoTEffect>("night_drain", "Night Drain", "Life draining away", 2,
                                        {.damagePerTurn = 5, .tickHealPercent = 0.3})},
        .lifesteal = 0.3}},
      // tuning
      {Row{"rampage", "Rampage", R::rare, AT::attack, V::melee, D::melee, "impact", 5, 11, 25, 20,
           {T::melee, T::debuff}, "A reckless rampage that shakes the foe, with minor recoil."},
       {.targetEffects = {fx<StatModEffect>("rampage_shaken", "Shaken", "Reduced attack", 2,
                                            {.attackMod = -2, .isDebuff = true})},
        .recoil = 5}},
      // tuning
      {Row{"blood_frenzy", "Feeding Frenzy", R::rare, AT::attack, V::melee, D::melee, "slash_leech",
           5, 12, 23, 25, {T::melee, T::lifesteal, T::leech, T::crit},
           "A frenzied bite that heals you and sharpens your next strikes."},
       {.selfEffects = {fx<AccuracyEffect>("blood_frenzy", "Frenzy", "Sharpened senses", 2,
                                           {.critChanceBonus = 15, .accuracyBonus = 10})},
        .lifesteal = 0.25}},
      // tuning
      {Row{"toxic_snap", "Toxic Snap", R::epic, AT::attack, V::melee, D::melee, "nature", 5, 13, 20,
           20, {T::melee, T::poison, T::dot},
           "A toxic snap that poisons the foe and quickens you."},
       {.selfEffects = {fx<StatModEffect>("toxic_haste", "Venom Rush", "Increased speed", 2,
                                          {.speedMod = 3})},
        .targetEffects = {fx<DoTEffect>("toxic_snap_poison", "Toxic", "Venom spreading", 3,
                                        {.damagePerTurn = 3, .growthPerTurn = 2})}}},
      // tuning
      {Row{"iron_slam", "Iron Slam", R::rare, AT::attack, V::melee, D::melee, "tech", 5, 14, 12, 30,
           {T::melee, T::tech, T::debuff},
           "A heavy slam that grows with your defense and dents the foe's armour."},
       {.targetEffects = {fx<StatModEffect>("iron_slam_dent", "Dented", "Reduced defense", 2,
                                            {.defenseMod = -3, .isDebuff = true})},
        .defenseScaling = 0.6}},
      // tuning
      {Row{"earth_shatter", "Earth Shatter", R::epic, AT::attack, V::melee, D::melee, "impact", 5,
           15, 10, 25, {T::melee, T::nature, T::stun},
           "Shatters the ground under the foe, growing with your defense and stunning it."},
       {.targetEffects = {fx<StunEffect>("earth_shatter_stun", "Stunned", "Knocked off balance",
                                         1)},
        .defenseScaling = 0.5}},
      // 80
      // tuning
      {Row{"fury_rush", "Fury Rush", R::rare, AT::buff, V::cast, D::melee, "fire", 6, 0, 0, 35,
           {T::buff, T::fire, T::momentum}, "A burst of fiery fury for power and speed."},
       {.selfEffects =
            {fx<DamageBuffEffect>("fury", "Fury", "Damage bonus", 2, {.multiplier = 1.25}),
             fx<StatModEffect>("fury_rush", "Rushing", "Increased speed", 2, {.speedMod = 5})}}},
      // tuning
      {Row{"thorn_guard", "Thorn Guard", R::epic, AT::buff, V::cast, D::melee, "nature", 6, 1, 0,
           35, {T::buff, T::reflect, T::nature},
           "Thorned bark that reflects damage and hardens your defense."},
       {.selfEffects = {fx<ReflectEffect>("thorn_guard", "Thorns", "Reflecting damage", 3,
                                          {.reflectAmount = 10}),
                        fx<StatModEffect>("thorn_bark", "Barkskin", "Increased defense", 3,
                                          {.defenseMod = 4})}}},
      // tuning
      {Row{"shadow_cloak", "Shadow Cloak", R::epic, AT::buff, V::cast, D::melee, "aether", 6, 2, 0,
           25, {T::buff, T::evasion, T::shadow}, "Wrap yourself in shadow for evasion and speed."},
       {.selfEffects = {fx<EvasionEffect>("shadow_cloak", "Shadow Cloak", "Cloaked in shadow", 2,
                                          {.chanceBonus = 30}),
                        fx<StatModEffect>("shadow_swift", "Shadowstep", "Increased speed", 2,
                                          {.speedMod = 4})}}},
      {Row{"inner_calm", "Inner Calm", R::epic, AT::buff, V::cast, D::melee, "aether", 6, 3, 0, 35,
           {T::buff, T::heal, T::aether}, "Find your center to heal and reduce incoming damage."},
       {.selfEffects = {fx<HealOverTimeEffect>("calm_heal", "Meditation", "Finding center", 3,
                                               {.healAmount = 8}),
                        fx<DamageMitigationEffect>("calm_mitigate", "Inner Calm", "Damage reduced",
                                                   2, {.mitigationFactor = 0.25})}}},
      // tuning
      {Row{"counter_plating", "Counter Plating", R::epic, AT::buff, V::cast, D::melee, "tech", 6, 4,
           0, 35, {T::buff, T::tech, T::reflect, T::shield},
           "Reactive plating that absorbs and reflects damage."},
       {.selfEffects = {fx<ReflectEffect>("counter_plating", "Counter Plating", "Reflecting damage",
                                          3, {.reflectAmount = 10}),
                        fx<ShieldEffect>("counter_shield", "Plating", "Absorbing damage", 3,
                                         {.shieldHealth = 20})}}},
      // tuning
      {Row{"war_cry", "War Cry", R::epic, AT::buff, V::cast, D::melee, "aether_eyes", 6, 5, 0, 45,
           {T::buff, T::crit, T::debuff},
           "A war cry that sharpens your aim and intimidates the foe."},
       {.selfEffects = {fx<AccuracyEffect>("war_cry_focus", "Battle Focus", "Sharpened aim", 2,
                                           {.critChanceBonus = 20, .accuracyBonus = 15})},
        .targetEffects = {fx<StatModEffect>("war_cry_fear", "Intimidated", "Reduced attack", 2,
                                            {.attackModPercent = -0.1, .isDebuff = true})}}},
      // tuning
      {Row{"moonlit_aura", "Moonlit Aura", R::epic, AT::buff, V::cast, D::melee, "aether_eyes", 6,
           6, 0, 35, {T::buff, T::shadow, T::evasion}, "A moonlit aura of power and evasion."},
       {.selfEffects = {fx<DamageBuffEffect>("moonlit_power", "Moonlit", "Damage bonus", 2,
                                             {.multiplier = 1.2}),
                        fx<EvasionEffect>("moonlit_veil", "Moon Veil", "Hard to hit", 2,
                                          {.chanceBonus = 20})}}},
      // tuning
      {Row{"miasma", "Miasma", R::epic, AT::zone, V::area, D::magic, "nature", 6, 7, 0, 30,
           {T::magic, T::poison, T::debuff, T::zone},
           "A cloud of poisonous fumes that damages and weakens the foe."},
       {.targetEffects = {fx<ZoneEffect>("miasma_zone", "Miasma", "Toxic fumes", 3,
                                         {.damage = 6, .zoneName = "Miasma"}),
                          fx<StatModEffect>("miasma_weaken", "Choking", "Reduced attack", 3,
                                            {.attackModPercent = -0.1, .isDebuff = true})}}},
      // tuning
      {Row{"sigil_mine", "Sigil Mine", R::rare, AT::zone, V::area, D::magic, "tech", 6, 8, 0, 25,
           {T::tech, T::delayed, T::zone}, "Lays a tech sigil that detonates later."},
       {.targetEffects = {fx<DelayedTriggerEffect>(
            "sigil_mine", "Sigil Mine", "A sigil waiting to detonate", 2, {.damage = 25})}}},
      // tuning
      {Row{"repair_unit", "Repair Unit", R::epic, AT::deploy, V::cast, D::melee, "tech_sentry", 6,
           9, 0, 40, {T::deploy, T::tech, T::heal, T::summon},
           "Deploys a repair unit that mends you and reinforces your defense."},
       {.selfEffects = {fx<HealOverTimeEffect>("repair_unit", "Repair Drone", "Restoring health", 3,
                                               {.healAmount = 6}),
                        fx<StatModEffect>("repair_plating", "Reinforced", "Increased defense", 3,
                                          {.defenseMod = 3})}}},
      // 90
      {Row{"wrath_sigil", "Wrath Sigil", R::epic, AT::buff, V::cast, D::melee, "fire", 6, 10, 0, 30,
           {T::buff, T::fire, T::momentum}, "Trade health for devastating power and speed."},
       {.selfEffects =
            {fx<DamageBuffEffect>("wrath_power", "Wrath", "Burning fury", 3, {.multiplier = 1.35}),
             fx<StatModEffect>("wrath_haste", "Wrath Rush", "Fueled by rage", 2, {.speedMod = 10})},
        .selfDamage = 10}},
      {Row{"cinder_volley", "Cinder Volley", R::rare, AT::attack, V::melee, D::melee, "fire", 1, 13,
           10, 30, {T::melee, T::fire, T::dot},
           "Three quick ember strikes, each with a chance to ignite."},
       {.targetEffects = {fx<DoTEffect>("burn", "Ignited", "Burning damage", 2,
                                        {.damagePerTurn = 5})},
        .hits = 3,
        .hitsPerLevel = 1,
        .effectChance = 25}},
      {Row{"pyre_burst", "Pyre Burst", R::epic, AT::attack, V::projectile, D::magic, "fire", 1, 5,
           60, 60, {T::magic, T::fire},
           "A blast of flame that hits harder for every burn on the foe."},
       {.damagePerBurn = 15}},
      {Row{"phoenix_rite", "Phoenix Rite", R::legendary, AT::buff, V::cast, D::melee, "fire", 7, 0,
           0, 60, {T::buff, T::fire, T::dot},
           "Once per battle: rise from death at 30% HP and ignite the foe."},
       {.selfEffects = {fx<ReviveEffect>({.id = "phoenix_rite",
                                          .name = "Phoenix Rite",
                                          .description = "Will rise from death once at 30% HP",
                                          .revivePercent = 30,
                                          .burnDamage = 5})},
        .cooldown = BattleAction::kNeverAgain}},
      // tuning
      {Row{"venom_spit", "Venom Spit", R::common, AT::attack, V::projectile, D::projectile,
           "nature", 5, 13, 30, 25, {T::projectile, T::poison, T::dot},
           "A glob of venom that poisons the foe from afar."},
       {.targetEffects = {fx<DoTEffect>("poison", "Poisoned", "Venom spreading", 3,
                                        {.damagePerTurn = 3, .growthPerTurn = 2})}}},
      // tuning
      {Row{"corrosive_bite", "Corrosive Bite", R::rare, AT::attack, V::melee, D::melee, "nature", 5,
           7, 20, 25, {T::melee, T::poison, T::debuff},
           "A corrosive bite that eats away the foe's defense."},
       {.targetEffects = {fx<StatModEffect>("corroded", "Corroded", "Reduced defense", 3,
                                            {.defenseModPercent = -0.15, .isDebuff = true})}}},
      {Row{"spore_cloud", "Spore Cloud", R::rare, AT::zone, V::area, D::magic, "nature", 6, 7, 0,
           35, {T::magic, T::poison, T::dot, T::zone},
           "A cloud of toxic spores: the foe is poisoned every turn and no recovery takes hold "
           "inside it."},
       {.targetEffects = {fx<ZoneEffect>(
            "spore_cloud_zone", "Spore Cloud", "Choking spores", 3,
            {.damage = 3,
             .zoneName = "Spore Cloud",
             .blocksHealing = true,
             .spawnPerTurn = dotTemplate({.id = "spore_poison",
                                          .name = "Poisoned",
                                          .description = "Spores in the lungs",
                                          .duration = 3,
                                          .damagePerTurn = 3,
                                          .growthPerTurn = 3,
                                          .sourceTags = makeSourceTags({T::poison, T::dot})})})}}},
      {Row{"molt", "Molt", R::rare, AT::heal, V::cast, D::melee, "nature", 6, 3, 15, 30,
           {T::heal, T::poison},
           "Shed the skin: every debuff falls away and some life is restored."},
       {.cleansesSelf = true}},
      {Row{"antivenom_skin", "Antivenom Skin", R::rare, AT::buff, V::cast, D::melee, "nature", 6, 1,
           0, 30, {T::buff, T::poison},
           "Toughened skin: immune to damage over time, and every attacker is poisoned by the "
           "touch."},
       {.selfEffects = {fx<DotImmunityEffect>(
            "antivenom_skin", "Antivenom Skin", "Damage over time cannot bite", 3,
            {.retaliation = dotTemplate({.id = "antivenom",
                                         .name = "Antivenom",
                                         .description = "Venom from the skin",
                                         .duration = 3,
                                         .damagePerTurn = 3,
                                         .growthPerTurn = 3,
                                         .sourceTags = makeSourceTags({T::poison, T::dot})})})}}},
      {Row{"slow_death", "Slow Death", R::epic, AT::buff, V::cast, D::melee, "nature", 3, 11, 0, 40,
           {T::buff, T::poison, T::dot},
           "Every poison on the foe lingers longer and bites twice as hard."},
       {.poisonDurationBonus = 2, .poisonDamageMultiplier = 2}},
      // 100
      {Row{"paralysis", "Paralysis", R::legendary, AT::buff, V::cast, D::melee, "nature", 3, 8, 0,
           60, {T::buff, T::poison, T::stun},
           "Once per battle: the foe is paralysed and loses its next 2 turns."},
       {.targetEffects = {fx<StunEffect>("paralysis", "Paralysed", "Limbs locked by venom", 2)}}},
      // tuning: text
      {Row{"thorn_seed", "Thorn Seed", R::common, AT::attack, V::projectile, D::projectile,
           "nature", 3, 8, 30, 25, {T::projectile, T::nature},
           "A hard thorned seed shot at the foe."}},
      {Row{"heartwood_rite", "Overgrowth", R::legendary, AT::buff, V::cast, D::melee, "nature", 6,
           1, 0, 60, {T::buff, T::debuff, T::nature},
           "Once per battle: vines overgrow the arena and grow a new layer every turn to the end "
           "of the battle, each one weakening the foe more: layer n takes another 2n off its ATK, "
           "DEF and SPEED."},
       {.targetEffects = {fx<OvergrowthEffect>({})},
        .cooldown = BattleAction::kNeverAgain,
        .oncePerBattle = true}},
      {Row{"aegis_oath", "Aegis Oath", R::epic, AT::buff, V::cast, D::melee, "aether", 6, 11, 0, 40,
           {T::buff, T::shield, T::reflect, T::aether},
           "Swear a protective oath for shield and reflect."},
       {.selfEffects = {fx<ShieldEffect>("aegis_shield", "Aegis", "Protected by oath", 3,
                                         {.shieldHealth = 0, .hpScaling = 0.2}),
                        fx<ReflectEffect>("aegis_reflect", "Oath Guard", "Reflecting harm", 3,
                                          {.reflectAmount = 12})}}},
      {Row{"phantom_veil", "Phantom Veil", R::legendary, AT::buff, V::cast, D::melee, "aether", 6,
           12, 0, 50, {T::buff, T::evasion, T::crit, T::shadow},
           "Become a phantom \u2014 dodge, crit, and strike true."},
       {.selfEffects = {fx<EvasionEffect>("phantom_dodge", "Phantom", "Phasing in and out", 2,
                                          {.chanceBonus = 50}),
                        fx<AccuracyEffect>("phantom_precision", "Ghost Sight", "Perfect aim", 2,
                                           {.critChanceBonus = 25, .accuracyBonus = 25})}}},
      {Row{"siphon_rune", "Siphon Rune", R::legendary, AT::attack, V::melee, D::melee,
           "slash_leech", 6, 13, 22, 45, {T::melee, T::lifesteal, T::dot, T::debuff},
           "Drain life and weaken the foe with dark magic."},
       {.targetEffects = {fx<DoTEffect>("siphon_drain", "Soul Drain", "Life force draining", 2,
                                        {.damagePerTurn = 5, .atkScaling = 0.3}),
                          fx<StatModEffect>("siphon_weaken", "Drained", "Vitality sapped", 2,
                                            {.attackModPercent = -0.1, .isDebuff = true})},
        .lifesteal = 0.4}},
      {Row{"leyline_anchor", "Leyline Anchor", R::legendary, AT::zone, V::area, D::magic,
           "aether_rings", 6, 14, 0, 45, {T::magic, T::aether, T::heal, T::zone},
           "Tap into a leyline for sustained damage, healing, and power."},
       {.selfEffects = {fx<HealOverTimeEffect>("leyline_heal", "Leyline Flow",
                                               "Drawing from the earth", 3, {.healAmount = 6}),
                        fx<StatModEffect>("leyline_empower", "Empowered", "Leyline strength", 3,
                                          {.attackMod = 3})},
        .targetEffects = {fx<ZoneEffect>(
            "leyline_zone", "Leyline", "Aether eruption", 3,
            {.damage = 8, .zoneName = "Leyline", .atkScaling = 0.4})}}},
      {Row{"mend_arts", "Mend Arts", R::epic, AT::buff, V::cast, D::melee, "aether_rings", 6, 15, 0,
           70, {T::buff, T::aether}, "Reforge your techniques, clearing all your cooldowns."},
       {.iconKey = "mend_arts", .cooldown = BattleAction::kNeverAgain}},
  };
  // clang-format on
  std::vector<ActionPtr> list;
  // 108 table rows and 40 core moves make 148. The number only spares the vector from moving its
  // elements while it grows: a longer list would still be built correctly, but the figure should
  // follow when a row is added. It is not a check, so a missing row would not be noticed here.
  list.reserve(148);
  // Card texts are plain literals, not made from the fields, so a changed number must be edited in
  // each place. For phoenix_rite the 30 stands in the card text, in the effect description and in
  // revivePercent. Units differ between fields: lifesteal 0.25 on scratch is the 25% of its text,
  // while revivePercent 30 and poolDamagePercent 100 are whole percents. On scratch a drain tick
  // of 20 with tickHealPercent 0.25 is therefore worth 5 health. The table is local to this
  // function, so an action must not keep a reference into it.
  for (const catalogue::AbilityRow& row : rows) list.push_back(makeAbility(row));
  // The core moves have to come after the table, because a lookup takes the first match: should an
  // id occur in both, the table row wins. This loop runs while the list in allActionsList is still
  // being initialised, so neither CoreAbilities::all nor makeAbility may call allActionsList;
  // entering that initialisation again from the same thread is undefined behaviour.
  for (const ActionPtr& core : CoreAbilities::all()) list.push_back(core);
  // Positions are now final: punch is at 0, mend_arts at 107, and the core moves start at 108. The
  // number comments in the table mark every tenth position, so a row put in the middle shifts all
  // later rows and makes those marks wrong as well as changing the shared order.
  return list;
}

}  // namespace

// Hands out the one shared list, which is built by the first caller and costs later callers
// nothing but the access. Callers may hold the reference for as long as the program runs normally,
// but not in destructors of static objects that can run after the list itself is destroyed. The
// vector is const, so nobody can add, remove or reorder abilities through it.
const std::vector<ActionPtr>& BattleAction::allActionsList() {
  // A local static is initialised on first use, so the list does not depend on the order in which
  // static objects of different source files are set up. The language also makes concurrent first
  // calls wait until one of them has finished building. If building throws, nothing is stored and
  // the next call tries again.
  static const std::vector<ActionPtr> list = buildCatalogue();
  // Returned by reference, so each call yields the same vector, and an index or element address
  // taken from one call still fits the next.
  return list;
}

}  // namespace grivvet
