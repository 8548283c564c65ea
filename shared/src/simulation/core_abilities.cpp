/*
 * Defines the forty core moves, two for each of twenty animals, as one table and hands them out by
 * position. The first call to all() builds the list through build, core and applyExtras, and later
 * calls return the same list. Each named accessor is a fixed index into it, so table order and
 * accessor indices must change together. The animals' first moves cost no energy.
 */
#include "simulation/core_abilities.h"

#include "simulation/catalogue_builders.h"

namespace grivvet {
namespace {

using T = AbilityTag;
using AT = ActionType;
using V = ActionVisual;
using D = DamageType;
using catalogue::fx;

// The part of a core move that every row must give. It has no rarity or icon sheet, because core
// fills those in alike for all moves.
struct CoreRow {
  const char* id;
  const char* name;
  AT type;
  V visual;
  D damageType;
  std::int64_t power;
  std::int64_t energyCost;
  std::vector<T> tags;
  // Stands before visualKey and has the same type, so swapping the two in a row still compiles. It
  // is assigned without a null test, so a row must give it.
  const char* iconKey;
  const char* visualKey;
  const char* description;
};

// One core move: its row, then what it sets beyond it.
struct CoreAbilityRow {
  CoreRow row;
  // Rows fill this with designated initializers, which C++ requires in declaration order:
  // targetEffects before lifesteal, for example. A row that stops after its CoreRow gets empty
  // extras.
  catalogue::Extras extras{};
};

// Widens a core row to a full catalogue row and builds the action from it. The result is not yet
// complete: build still has to apply the extras.
std::shared_ptr<BattleAction> core(const CoreRow& r) {
  // The initializer is positional and must follow Row's field order; the 1 and 0 are the icon
  // sheet and icon index. Common rarity for all means that any two different core moves pass the
  // rarity rule in validatePair.
  auto a = catalogue::makeAction({r.id, r.name, ItemRarity::common, r.type, r.visual, r.damageType,
                                  r.visualKey, 1, 0, r.power, r.energyCost, r.tags, r.description});
  a->iconKey = r.iconKey;
  // Set here and not in a row, so every move of this table carries the flag.
  a->isCore = true;
  return a;
}

// Converts the table to shared actions in row order. The rows are local and die on return, but the
// actions keep the effect templates alive through their own shared pointers. Names and card texts
// must be string literals, since fx keeps a literal without copying it.
std::vector<ActionPtr> build() {
  // Each row: id, name, type, visual, damage type, power, energy cost, tags, icon key, visual key
  // and card text; then what the move sets beyond them (catalogue::Extras).
  // Laid out by hand: the formatter would give every field of a row a line of its own.
  // clang-format off
  const CoreAbilityRow rows[] = {
      // bear
      {CoreRow{"bear_paw", "Paw Smash", AT::attack, V::melee, D::melee, 28, 0, {T::melee},
               "bear_paw", "impact", "A heavy swipe with massive force."}},
      {CoreRow{"bear_firepaw", "Firepaw", AT::attack, V::melee, D::melee, 30, 35,
               {T::melee, T::fire, T::dot}, "firepaw", "fire",
               "A burning strike that ignites the foe."},
       {.targetEffects = {fx<DoTEffect>("burn", "Ignited", "Burning damage", 2,
                                        {.damagePerTurn = 4, .atkScaling = 0.4})}}},
      // frog
      {CoreRow{"frog_club", "Club Wallop", AT::attack, V::melee, D::melee, 28, 0,
               {T::melee, T::stun}, "club_wallop", "impact",
               "A heavy strike that can stun the foe."},
       {.targetEffects = {fx<StunEffect>("frog_stun", "Stunned", "Trapped in a bubble", 1)}}},
      {CoreRow{"frog_toxic", "Toxic Belch", AT::zone, V::area, D::magic, 5, 35,
               {T::magic, T::poison, T::dot, T::zone}, "toxic_belch", "nature",
               "Leaves a pool of poison sigils."},
       {.targetEffects = {fx<ZoneEffect>("frog_poison_zone", "Toxic Pool", "Periodic poison damage",
                                         3,
                                         {.damage = 5, .zoneName = "Poison", .atkScaling = 0.5})}}},
      // fox
      {CoreRow{"fox_cheap", "Cheap Shot", AT::attack, V::melee, D::melee, 22, 0,
               {T::melee, T::crit}, "cheap_shot", "slash",
               "A precise strike with first-strike advantage."},
       {.priority = 1}},
      {CoreRow{"fox_reflex", "Spiked Reflexes", AT::buff, V::cast, D::melee, 0, 35,
               {T::buff, T::evasion, T::reflect}, "spiked_reflexes", "aether",
               "Gain evasion and reflect damage on dodge."},
       {.selfEffects = {fx<EvasionEffect>("fox_evasion", "Illusion", "40% Dodge chance", 2,
                                          {.chanceBonus = 40}),
                        fx<DodgeReflectEffect>("fox_spikes", "Spikes", "Reflects damage on dodge",
                                               2, {.reflectAmount = 15})}}},
      // raccoon
      {CoreRow{"raccoon_smack", "Wrench Smack", AT::attack, V::melee, D::melee, 25, 0,
               {T::melee, T::tech, T::debuff}, "wrench_smack", "tech",
               "Strikes weak points to reduce defense."},
       {.targetEffects = {fx<StatModEffect>("raccoon_dismantle", "Dismantled", "Reduced defense", 3,
                                            {.defenseModPercent = -0.1, .isDebuff = true})}}},
      {CoreRow{"raccoon_sentry", "Sentry Gun", AT::deploy, V::cast, D::projectile, 0, 50,
               {T::deploy, T::tech, T::summon, T::projectile}, "sentry_gun", "tech_sentry",
               "Deploy a stationary auto-attacking turret."},
       {.selfEffects = {fx<AutoAttackEffect>("raccoon_turret", "Sentry Gun", "Firing rockets", 3,
                                             {.damage = 10, .atkScaling = 0.6})}}},
      // wolf
      {CoreRow{"wolf_bite", "Leech Bite", AT::attack, V::melee, D::melee, 26, 0,
               {T::melee, T::lifesteal, T::leech, T::dot}, "rending_bite", "slash_leech",
               "A latching bite that keeps draining the foe's life: 20% of the bite and of every "
               "drain tick heals you."},
       {.targetEffects = {fx<DoTEffect>(
            "wolf_bleed", "Leeched", "Life being drained", 3,
            {.damagePerTurn = 4, .atkScaling = 0.4, .tickHealPercent = 0.2})},
        .lifesteal = 0.2}},
      {CoreRow{"wolf_howl", "Pack Howl", AT::buff, V::cast, D::melee, 0, 30, {T::buff, T::crit},
               "pack_howl", "aether_eyes",
               "Sharpen senses for guaranteed crits and an accuracy boost."},
       {.selfEffects = {fx<AccuracyEffect>("wolf_predator", "Predator", "Guaranteed critical hit",
                                           2, {.critChanceBonus = 100, .accuracyBonus = 30})}}},
      // lizard
      {CoreRow{"lizard_lash", "Vine Lash", AT::attack, V::melee, D::melee, 15, 0,
               {T::melee, T::nature}, "vine_lash", "nature",
               "Lash out with vines that scale with defense."},
       {.defenseScaling = 0.5}},
      {CoreRow{"lizard_guard", "Verdant Guard", AT::buff, V::cast, D::melee, 0, 30,
               {T::buff, T::reflect, T::heal, T::nature}, "verdant_guard", "nature",
               "Reflect damage, regenerate health, and boost defense."},
       {.selfEffects = {fx<ReflectEffect>("lizard_reflect", "Spiked Scale", "Reflects damage", 2,
                                          {.reflectAmount = 15}),
                        fx<HealOverTimeEffect>("lizard_regen", "Regen", "Healing periodicly", 2,
                                               {.healAmount = 9}),
                        fx<StatModEffect>("lizard_fortify", "Hardened", "Increased defense", 2,
                                          {.defenseMod = 4})}}},
      // bat
      {CoreRow{"bat_screech", "Sonic Screech", AT::attack, V::cast, D::magic, 18, 0,
               {T::magic, T::debuff, T::shadow}, "sonic_screech", "aether_rings",
               "Aether-waves reduce foe defense, granting brief evasion."},
       {.selfEffects = {fx<EvasionEffect>("bat_screech_evasion", "Echo Fade", "Fading from sight",
                                          1, {.chanceBonus = 15})},
        .targetEffects = {fx<StatModEffect>("bat_confuse", "Exposed", "Reduced defense", 2,
                                            {.defenseModPercent = -0.15, .isDebuff = true})}}},
      {CoreRow{"bat_dive", "Leech-Dive", AT::attack, V::melee, D::melee, 30, 35,
               {T::melee, T::lifesteal, T::debuff, T::shadow}, "leech_dive", "slash_leech",
               "A lifesteal strike that shreds foe defense."},
       {.targetEffects = {fx<StatModEffect>("bat_shred", "Exposed", "Weakened defenses", 2,
                                            {.defenseMod = -2, .isDebuff = true})},
        .lifesteal = 0.35}},
      // boar
      {CoreRow{"boar_rush", "Knuckle Rush", AT::attack, V::melee, D::melee, 35, 0,
               {T::melee, T::stun}, "knuckle_rush", "impact",
               "A devastating charge with recoil that stuns the foe."},
       {.targetEffects = {fx<StunEffect>("boar_stun", "Stunned", "Interrupted by force", 1)},
        .recoil = 3}},
      {CoreRow{"boar_surge", "Adrenaline Surge", AT::buff, V::cast, D::melee, 0, 35,
               {T::buff, T::momentum}, "adrenaline_surge", "aether",
               "Increases stats for self-damage."},
       {.selfEffects = {fx<DamageBuffEffect>("boar_enrage", "Enraged", "Damage bonus", 3,
                                             {.multiplier = 1.35}),
                        fx<StatModEffect>("boar_reflex", "Reflex",
                                          "Increased speed, reduced defense", 3,
                                          {.speedMod = 10, .defenseMod = -3})},
        .selfDamage = 10}},
      // beetle
      {CoreRow{"beetle_snap", "Pincer Snap", AT::attack, V::melee, D::melee, 25, 0,
               {T::melee, T::tech, T::debuff}, "pincer_snap", "tech",
               "Reduce enemy defense with a crush."},
       {.targetEffects = {fx<StatModEffect>("beetle_sunder", "Sundered", "Reduced defense", 3,
                                            {.defenseModPercent = -0.25, .isDebuff = true})}}},
      {CoreRow{"beetle_shell", "Iron Shell", AT::buff, V::cast, D::melee, 0, 35,
               {T::buff, T::tech, T::shield}, "iron_shell", "tech",
               "Harden shell for a large defense buff over 3 turns."},
       {.selfEffects = {fx<StatModEffect>("beetle_fortify", "Fortified", "Increased defense", 3,
                                          {.defenseMod = 20})}}},
      // badger
      {CoreRow{"badger_palm", "Earth Palm", AT::attack, V::melee, D::melee, 26, 0, {T::melee},
               "earth_palm", "impact", "A heavy strike that scales with missing HP."},
       {.missingHpScaling = 0.6}},
      {CoreRow{"badger_zen", "Zen/Dig In", AT::buff, V::cast, D::melee, 0, 35,
               {T::buff, T::aether, T::shield}, "zen_dig_in", "impact",
               "Immunity to debuffs and gain barrier."},
       {.selfEffects = {fx<DebuffImmunityEffect>("badger_unstoppable", "Unstoppable",
                                                 "Immune to debuffs", 2),
                        fx<ShieldEffect>("badger_barrier", "Barrier", "Absorbing damage", 3,
                                         {.shieldHealth = 0, .hpScaling = 0.3})}}},
      // owl
      {CoreRow{"owl_talon", "Aether Talon", AT::attack, V::cast, D::magic, 22, 0,
               {T::magic, T::aether}, "owl_talon", "aether_rings",
               "A focused blast of aether energy."},
       {.energyGain = 10}},
      {CoreRow{"owl_omen", "Omen Mark", AT::zone, V::cast, D::magic, 0, 35,
               {T::magic, T::aether, T::delayed, T::debuff}, "owl_omen", "aether_eyes",
               "Marks the foe with a delayed aether detonation."},
       {.targetEffects = {fx<DelayedTriggerEffect>(
            "owl_omen_bomb", "Omen", "Aether detonation incoming", 2,
            {.damage = 30, .casterMaxEnergyGrowthPercent = 10, .casterEnergyRefill = 15})}}},
      // hawk
      {CoreRow{"hawk_dive", "Diving Strike", AT::attack, V::melee, D::melee, 32, 0,
               {T::melee, T::crit}, "hawk_dive", "slash", "A devastating dive from above."}},
      {CoreRow{"hawk_tailwind", "Tailwind", AT::buff, V::cast, D::melee, 0, 30,
               {T::buff, T::momentum}, "hawk_tailwind", "aether",
               "Ride the wind for speed and power."},
       {.selfEffects = {fx<StatModEffect>("hawk_speed", "Tailwind", "Increased speed", 3,
                                          {.speedMod = 4}),
                        fx<DamageBuffEffect>("hawk_momentum", "Momentum", "Damage bonus", 2,
                                             {.multiplier = 1.15})}}},
      // otter
      {CoreRow{"otter_crack", "Shell Crack", AT::attack, V::melee, D::melee, 22, 0,
               {T::melee, T::nature}, "otter_crack", "impact", "A whack that cracks the shell."}},
      {CoreRow{"otter_mend", "Tidal Mend", AT::heal, V::cast, D::melee, 0, 35, {T::heal, T::nature},
               "otter_mend", "nature", "Channel healing tides that restore health over time."},
       {.selfEffects = {fx<HealOverTimeEffect>("otter_regen", "Tidal Mend", "Healing over time", 3,
                                               {.healAmount = 8})}}},
      // scorpion
      {CoreRow{"scorpion_sting", "Venom Sting", AT::attack, V::melee, D::melee, 20, 0,
               {T::melee, T::poison, T::dot}, "scorpion_sting", "nature",
               "A venomous strike that poisons the foe."},
       {.targetEffects = {fx<DoTEffect>("poison", "Poisoned", "Venom spreading", 3,
                                        {.damagePerTurn = 3, .growthPerTurn = 3})}}},
      {CoreRow{"scorpion_lash", "Numbing Lash", AT::attack, V::melee, D::melee, 15, 25,
               {T::melee, T::poison, T::debuff}, "scorpion_lash", "nature",
               "A numbing tail strike that leaves the foe slow and clumsy."},
       {.targetEffects = {fx<StatModEffect>("numbed", "Numbed", "Limbs going numb", 2,
                                            {.speedMod = -8, .isDebuff = true})}}},
      // crane
      {CoreRow{"crane_sweep", "Wing Sweep", AT::attack, V::melee, D::melee, 22, 0, {T::melee},
               "crane_sweep", "slash", "A graceful sweep of the wing."}},
      {CoreRow{"crane_counter", "Counter Stance", AT::buff, V::cast, D::melee, 0, 30,
               {T::buff, T::reflect}, "crane_counter", "aether",
               "Enter a counter stance that reflects damage."},
       {.selfEffects = {fx<ReflectEffect>("crane_reflect", "Counter Stance", "Reflects damage", 2,
                                          {.reflectAmount = 20}),
                        fx<StatModEffect>("crane_poise", "Poised", "Increased defense", 2,
                                          {.defenseMod = 3})}}},
      // pangolin
      {CoreRow{"pangolin_slam", "Scale Slam", AT::attack, V::melee, D::melee, 12, 0,
               {T::melee, T::tech}, "pangolin_slam", "impact",
               "A heavy slam that scales with defense."},
       {.defenseScaling = 0.8}},
      {CoreRow{"pangolin_curl", "Curl Up", AT::buff, V::cast, D::melee, 0, 30,
               {T::buff, T::shield, T::tech}, "pangolin_curl", "tech",
               "Curl into an armored ball for massive defense."},
       {.selfEffects = {fx<StatModEffect>("pangolin_fortify", "Curled", "Increased defense", 2,
                                          {.defenseMod = 8}),
                        fx<DamageMitigationEffect>("pangolin_wall", "Scale Wall",
                                                   "Reducing incoming damage", 2,
                                                   {.mitigationFactor = 0.15})}}},
      // chameleon
      {CoreRow{"chameleon_snap", "Tongue Snap", AT::attack, V::projectile, D::projectile, 22, 0,
               {T::projectile, T::nature}, "chameleon_snap", "nature",
               "A quick ranged tongue strike."}},
      {CoreRow{"chameleon_fade", "Fade", AT::buff, V::cast, D::melee, 0, 30,
               {T::buff, T::evasion, T::shadow}, "chameleon_fade", "aether",
               "Blend into the environment to avoid attacks."},
       {.selfEffects = {fx<EvasionEffect>("chameleon_camo", "Camouflaged", "35% Dodge chance", 2,
                                          {.chanceBonus = 35})}}},
      // ram
      {CoreRow{"ram_headbutt", "Headbutt", AT::attack, V::melee, D::melee, 26, 0,
               {T::melee, T::momentum}, "ram_headbutt", "impact",
               "A powerful headbutt with minor recoil."},
       {.recoil = 2}},
      {CoreRow{"ram_tempo", "Battle Tempo", AT::buff, V::cast, D::melee, 0, 30,
               {T::buff, T::momentum}, "ram_tempo", "aether",
               "Build momentum for increased speed and damage."},
       {.selfEffects = {fx<DamageBuffEffect>("ram_charge", "Charging", "Damage bonus", 2,
                                             {.multiplier = 1.25}),
                        fx<StatModEffect>("ram_accel", "Accelerating", "Increased speed", 2,
                                          {.speedMod = 3})}}},
      // moth
      {CoreRow{"moth_dust", "Dust Wing", AT::attack, V::cast, D::magic, 20, 0,
               {T::magic, T::aether}, "moth_dust", "aether_rings",
               "Aether-laced dust that drains the foe's energy."},
       {.energyDrain = 8}},
      {CoreRow{"moth_siphon", "Aether Siphon", AT::attack, V::cast, D::magic, 12, 0,
               {T::magic, T::aether}, "moth_siphon", "aether",
               "Drain aether from the foe to fuel your own reserves."},
       {.energyGain = 10, .energyDrain = 10, .stealsEnergy = true}},
      // salamander
      {CoreRow{"salamander_bite", "Ember Spit", AT::attack, V::projectile, D::magic, 22, 0,
               {T::magic, T::fire, T::lifesteal}, "salamander_bite", "fire",
               "A gout of ember that heals with each hit."},
       {.lifesteal = 0.2}},
      {CoreRow{"salamander_coat", "Flame Coat", AT::buff, V::cast, D::melee, 0, 30,
               {T::buff, T::fire, T::reflect}, "salamander_coat", "fire",
               "Coat yourself in flames that burn attackers."},
       {.selfEffects = {fx<ReflectEffect>("salamander_burn_reflect", "Burning Coat",
                                          "Reflects fire damage", 2, {.reflectAmount = 10})}}},
  };
  // clang-format on
  std::vector<ActionPtr> list;
  // Matches the forty rows. It only avoids regrowth, so a longer table would still work.
  list.reserve(40);
  for (const CoreAbilityRow& row : rows) {
    auto a = core(row.row);
    // Must follow core, which creates the action. An iconKey given in the extras would replace the
    // one from the row.
    catalogue::applyExtras(*a, row.extras);
    // The action becomes an ActionPtr here; edits belong before this step.
    list.push_back(std::move(a));
  }
  return list;
}

}  // namespace

// The function-local static is built once, on the first call, and C++ makes that initialisation
// thread-safe. The vector is never changed afterwards, so references returned by the accessors
// below stay valid until the program shuts down.
const std::vector<ActionPtr>& CoreAbilities::all() {
  static const std::vector<ActionPtr> list = build();
  return list;
}

// The index is the row's position in build, and operator[] does not check it. With two rows per
// animal, the frog, second in the table, has 2 and 3. A row inserted in the middle would make
// every later accessor return a neighbour's move; one added at the end leaves them all right.
const ActionPtr& CoreAbilities::bearPaw() {
  return all()[0];
}
// Combined with salamanderBite it makes two fire parts, so the name is "Inferno" and the cost (35
// + 0) * 1.2 = 42.
const ActionPtr& CoreAbilities::bearFirepaw() {
  return all()[1];
}
// The row gives no effectChance, so BattleAction's default governs the one-turn stun.
const ActionPtr& CoreAbilities::frogClub() {
  return all()[2];
}
// The power of 5 belongs to the action and the damage of 5 to the zone effect; tuning one leaves
// the other alone.
const ActionPtr& CoreAbilities::frogToxic() {
  return all()[3];
}
// The card's first strike rests on priority 1. A combo takes its priority from the core, so this
// passes on only when the move is component 0.
const ActionPtr& CoreAbilities::foxCheap() {
  return all()[4];
}
// The 40 stands both in chanceBonus and in the effect's text, so change them together. Dodge and
// spikes both last 2 turns.
const ActionPtr& CoreAbilities::foxReflex() {
  return all()[5];
}
// The defense cut is a fraction, -0.1, unlike the flat -2 of batDive.
const ActionPtr& CoreAbilities::raccoonSmack() {
  return all()[6];
}
// Power is 0 because the damage sits in the turret effect, which is a self effect although it
// fires at the foe. At 50 energy it is the dearest core move.
const ActionPtr& CoreAbilities::raccoonSentry() {
  return all()[7];
}
// Two separate fields back the card's 20%: lifesteal for the bite and tickHealPercent for the
// drain ticks. Changing the share means changing both and the text.
const ActionPtr& CoreAbilities::wolfBite() {
  return all()[8];
}
// The guaranteed crit is a bonus of 100 percentage points, not a separate flag.
const ActionPtr& CoreAbilities::wolfHowl() {
  return all()[9];
}
// A low power of 15 is paired with defenseScaling 0.5, which lives on the action and not in an
// effect.
const ActionPtr& CoreAbilities::lizardLash() {
  return all()[10];
}
// Its type is buff but it also carries the heal tag, so a combo with wolfBite, which has
// lifesteal, is named "Soulfeast". All three effects last 2 turns.
const ActionPtr& CoreAbilities::lizardGuard() {
  return all()[11];
}
// Two scales meet here: the foe's defense change is the fraction -0.15, while the evasion bonus is
// 15 whole points.
const ActionPtr& CoreAbilities::batScreech() {
  return all()[12];
}
// The heal share of 0.35 is a field of the action; the defense cut is an effect on the target.
const ActionPtr& CoreAbilities::batDive() {
  return all()[13];
}
// The self-harm is recoil 3, a different field from the selfDamage of boarSurge.
const ActionPtr& CoreAbilities::boarRush() {
  return all()[14];
}
// The damage multiplier is a factor, so 1.35 means 35% more, while the speed and defense changes
// are flat amounts. The cost in health is selfDamage 10.
const ActionPtr& CoreAbilities::boarSurge() {
  return all()[15];
}
// Same power and duration as raccoonSmack but a deeper cut, -0.25 against -0.1. The two tech moves
// together are named "Overclock".
const ActionPtr& CoreAbilities::beetleSnap() {
  return all()[16];
}
// The card text names 3 turns, so it must follow the effect's duration.
const ActionPtr& CoreAbilities::beetleShell() {
  return all()[17];
}
// Has no tag that naming looks for, so with bearPaw it falls through to the type tests and gives
// "Flurry".
const ActionPtr& CoreAbilities::badgerPalm() {
  return all()[18];
}
// The immunity has no parameters of its own and uses fx's empty default. The barrier sets
// shieldHealth to 0 and leaves its size to hpScaling 0.3.
const ActionPtr& CoreAbilities::badgerZen() {
  return all()[19];
}
// Costs nothing and sets energyGain 10. With mothDust it makes "Aether Cascade", and their magic
// tags select the combo_tempest intro.
const ActionPtr& CoreAbilities::owlTalon() {
  return all()[20];
}
// Here casterMaxEnergyGrowthPercent is the whole number 10, whereas defenseModPercent elsewhere in
// the table is a fraction. The 2 turns are the delay before the detonation.
const ActionPtr& CoreAbilities::owlOmen() {
  return all()[21];
}
// Gives no extras, so applyExtras leaves its optional fields at their defaults.
const ActionPtr& CoreAbilities::hawkDive() {
  return all()[22];
}
// The durations differ on purpose of the data: speed has 3 turns, the damage bonus 2.
const ActionPtr& CoreAbilities::hawkTailwind() {
  return all()[23];
}
// Without extras, its nature tag still shapes combos: with scorpionSting the name is
// "Blightbloom".
const ActionPtr& CoreAbilities::otterCrack() {
  return all()[24];
}
// The one core move of type heal. Power is 0, as the healing comes from healAmount 8 in a 3-turn
// effect.
const ActionPtr& CoreAbilities::otterMend() {
  return all()[25];
}
// The effect id is the general "poison", without the animal prefix most effects here have; "burn"
// in bearFirepaw is alike.
const ActionPtr& CoreAbilities::scorpionSting() {
  return all()[26];
}
// An attack in second place, where most animals have a buff. Its poison tag counts for naming
// though its effect is a speed cut: with scorpionSting it gives "Venom Torrent".
const ActionPtr& CoreAbilities::scorpionLash() {
  return all()[27];
}
// As core with craneCounter it reaches the fallback name, "Wing Sweep Combo x2", at 30 * 1.2 = 36
// energy.
const ActionPtr& CoreAbilities::craneSweep() {
  return all()[28];
}
// Reflection and the defense bonus share a duration of 2 turns, so the stance starts and ends as
// one.
const ActionPtr& CoreAbilities::craneCounter() {
  return all()[29];
}
// Leans on defense more than lizardLash does: power 12 with scaling 0.8, against 15 with 0.5.
const ActionPtr& CoreAbilities::pangolinSlam() {
  return all()[30];
}
// Protects in two ways for 2 turns: a flat defense bonus of 8 and a separate mitigation factor of
// 0.15.
const ActionPtr& CoreAbilities::pangolinCurl() {
  return all()[31];
}
// The damage type is projectile, which is what the "Barrage" name tests; the visual plays no part
// there.
const ActionPtr& CoreAbilities::chameleonSnap() {
  return all()[32];
}
// The 35 appears in chanceBonus and in the effect's text, and the two must agree.
const ActionPtr& CoreAbilities::chameleonFade() {
  return all()[33];
}
// Its recoil is 2, set on the action like boarRush's 3.
const ActionPtr& CoreAbilities::ramHeadbutt() {
  return all()[34];
}
// The multiplier 1.25 is a factor and speedMod 3 a flat amount; both last 2 turns.
const ActionPtr& CoreAbilities::ramTempo() {
  return all()[35];
}
// Sets energyDrain 8 and leaves stealsEnergy at its default, unlike mothSiphon.
const ActionPtr& CoreAbilities::mothDust() {
  return all()[36];
}
// The gain of 10, the drain of 10 and the steal flag are three separate fields. It is also the one
// second move that costs no energy.
const ActionPtr& CoreAbilities::mothSiphon() {
  return all()[37];
}
// The visual is a projectile but the damage type is magic, so only the latter counts when a combo
// is named.
const ActionPtr& CoreAbilities::salamanderBite() {
  return all()[38];
}
// Last row of the table, so index 39 needs all forty to be present. Its fire tag with
// bearFirepaw's selects the combo_overdrive intro.
const ActionPtr& CoreAbilities::salamanderCoat() {
  return all()[39];
}
}  // namespace grivvet
