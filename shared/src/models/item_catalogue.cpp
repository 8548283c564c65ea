// The item catalogue: 82 pieces of equipment in fixed order. Ids and order are stable keys shared
// with the server; positions 0..19 are stat items, 20..81 ranked-passive items.
//
// Balance data: every number and text below is game tuning. The per-rank tables marked "tuning"
// were chosen by this project; they must stay identical wherever the simulation runs (client and
// server), so change them only together with the server.

#include "models/item.h"

#include "simulation/ability_enums.h"
#include "simulation/catalogue_builders.h"

namespace grivvet {
namespace {

using T = AbilityTag;
using S = ItemSlot;
using R = ItemRarity;

using catalogue::fx;

struct Row {
  const char* id;
  const char* name;
  const char* description;
  ItemSlot slot;
  ItemRarity rarity;
  Stats stats;
  std::int64_t maxLevel;
  int sheet;
  std::int64_t cell;
  EffectTemplate passive;  // null: no passive
};

ItemPtr make(Row r) {
  auto item = std::make_shared<Item>();
  item->id = r.id;
  item->name = r.name;
  item->description = r.description;
  item->slot = r.slot;
  item->rarity = r.rarity;
  item->stats = r.stats;
  if (r.passive) item->passives.push_back(std::move(r.passive));
  item->level = 1;
  item->maxLevel = r.maxLevel;
  item->iconSheet = "assets/images/ui/item_icons_0" + std::to_string(r.sheet) + ".png";
  item->iconIndex = r.cell;
  return item;
}

// Stat item: own stats, maxLevel 5, at most one unranked passive.
ItemPtr statItem(const char* id, const char* name, const char* description, S slot, R rarity,
                 Stats stats, int sheet, std::int64_t cell, EffectTemplate passive = nullptr) {
  return make({id, name, description, slot, rarity, stats, 5, sheet, cell, std::move(passive)});
}

// Ranked-passive item: no stats, maxLevel 10, one item passive.
ItemPtr rankedItem(const char* id, const char* name, const char* description, S slot, R rarity,
                   int sheet, std::int64_t cell, EffectTemplate passive) {
  return make({id, name, description, slot, rarity, Stats{0, 0, 0, 0, 0}, 10, sheet, cell,
               std::move(passive)});
}

EffectTemplate unique(const char* id, const char* name, const char* description,
                      EffectTarget target) {
  return fx<UniquePassiveEffect>(
      {.id = id, .name = name, .description = description, .target = target});
}

std::vector<ItemPtr> build() {
  constexpr auto self = EffectTarget::self;
  constexpr auto enemy = EffectTarget::enemy;
  std::vector<ItemPtr> v;
  v.reserve(82);

  // ---- stat items (0..19) ----
  v.push_back(statItem("iron_sword", "Iron Sword", "A standard issue blade for League fighters.",
                       S::mainHand, R::common, {0, 5, 0, -1, 0}, 1, 0));
  v.push_back(statItem(
      "runic_fang", "Runic Fang", "Etched with aether-runes that pulse whenever life is drained.",
      S::mainHand, R::rare, {0, 12, 0, 2, 0}, 1, 1,
      unique("lifesteal_small", "Lifesteal", "Heals for 10% of damage dealt.", self)));
  v.push_back(statItem(
      "bear_claw_gauntlet", "Ursine Gauntlet", "Heavy plated glove with reinforced obsidian claws.",
      S::mainHand, R::epic, {0, 18, 5, -2, 0}, 1, 2,
      unique("stun_chance", "Stun Strike", "10% chance to Stun target on hit.", enemy)));
  v.push_back(statItem(
      "void_blade", "Void Blade", "Absorbs light around it. Deals damage to the soul.", S::mainHand,
      R::legendary, {-10, 25, 0, 5, 0}, 1, 3,
      unique("execute_low_hp", "Execute", "Deals bonus damage to enemies below 30% HP.", enemy)));
  v.push_back(statItem("thunder_hammer", "Storm-Caller",
                       "Cracks with the sound of thunder on impact.", S::mainHand, R::epic,
                       {0, 20, 0, -5, 0}, 1, 4,
                       unique("chain_lightning", "Chain Lightning",
                              "Attacks have a chance to chain to nearby enemies.", enemy)));
  v.push_back(statItem("wooden_buckler", "Wooden Buckler", "Sturdy oak reinforced with iron bands.",
                       S::secondary, R::common, {10, 0, 5, 0, 0}, 1, 5));
  v.push_back(statItem("turtle_shell", "Ancient Shell",
                       "A polished shell from the Great Lake turtles.", S::secondary, R::rare,
                       {30, 0, 12, -2, 0}, 1, 6));
  v.push_back(statItem(
      "spiked_bulwark", "Spiked Bulwark",
      "Defense is the best offense when your shield bites back.", S::secondary, R::epic,
      {20, 5, 15, -1, 0}, 1, 7,
      unique("thorns", "Thorns", "Reflects 15% of incoming damage back to the attacker.", self)));
  v.push_back(statItem("aether_orb", "Aether Orb", "A swirling sphere of raw magical energy.",
                       S::secondary, R::legendary, {0, 10, 5, 10, 20}, 1, 8,
                       unique("energy_regen", "Aether Flow",
                              "Regenerates 5 aether at the start of each turn.", self)));
  v.push_back(statItem("leather_armor", "Leather Armor", "Flexible protection for agile fighters.",
                       S::body, R::common, {20, 0, 3, 2, 0}, 1, 9));
  v.push_back(statItem("chainmail_vest", "Chainmail Vest",
                       "Interlocking steel rings. Classic and reliable.", S::body, R::common,
                       {30, 0, 8, -2, 0}, 1, 10));
  v.push_back(
      statItem("druid_robes", "Druid Robes", "Woven from living vines and silk.", S::body, R::rare,
               {50, 0, 2, 5, 10}, 1, 11,
               fx<HealOverTimeEffect>({.id = "health_regen",
                                       .name = "Regeneration",
                                       .description = "Heals 5 HP at the start of each turn.",
                                       .duration = -1,
                                       .healAmount = 5,
                                       .target = self})));
  v.push_back(statItem(
      "golem_plating", "Golem Plating", "Slabs of animated stone fused into armor.", S::body,
      R::epic, {100, 0, 20, -10, 0}, 1, 12,
      unique("crit_immune", "Crit Immunity", "Prevents Critical Hits against you.", self)));
  v.push_back(statItem("leather_cap", "Leather Cap", "Keeps the sun out of your eyes.", S::head,
                       R::common, {5, 0, 2, 0, 0}, 1, 13));
  v.push_back(statItem("wolf_cowling", "Wolf Cowling",
                       "The spirit of the hunt rests upon your brow.", S::head, R::rare,
                       {10, 5, 2, 5, 0}, 1, 14,
                       unique("first_strike_bonus", "First Strike",
                              "Deal bonus damage on your first attack each battle.", self)));
  v.push_back(statItem(
      "visor_of_truth", "Visor of Truth", "Technology from a forgotten age. Displays combat data.",
      S::head, R::epic, {15, 0, 5, 0, 10}, 1, 15,
      unique("dodge_chance", "Evasion", "15% chance to dodge incoming attacks.", self)));
  v.push_back(statItem("lucky_coin", "Lucky Coin", "A gold coin that always lands heads up.",
                       S::secondary, R::common, {0, 0, 0, 1, 0}, 2, 0,
                       unique("gold_bonus", "Fortune", "Earn 25% more gold from battles.", self)));
  v.push_back(
      statItem("amulet_of_fury", "Amulet of Fury", "Warm to the touch. It pulses with a heartbeat.",
               S::secondary, R::rare, {-10, 10, -5, 5, 0}, 2, 1,
               unique("berserk_low_hp", "Berserk", "Gain bonus attack when below 30% HP.", self)));
  v.push_back(statItem("ring_regen", "Ring of Vitality", "Embedded with a small emerald shard.",
                       S::secondary, R::epic, {40, 0, 0, 0, 0}, 2, 2,
                       fx<HealOverTimeEffect>({.id = "heal_every_turn",
                                               .name = "Vitality",
                                               .description = "Heals 3 HP at the end of each turn.",
                                               .duration = -1,
                                               .healAmount = 3,
                                               .target = self})));
  v.push_back(statItem("chronos_pendant", "Chronos Pendant",
                       "Seems to vibrate at a frequency outside of time.", S::secondary,
                       R::legendary, {0, 0, 0, 20, 0}, 2, 3,
                       unique("double_action_chance", "Double Strike",
                              "10% chance to perform an action twice.", self)));

  // ---- ranked-passive items (20..81) ----
  // 20
  v.push_back(
      rankedItem("ironbloom_gauntlet", "Ironbloom Gauntlet",
                 "Each strike echoes with kinetic force.", S::mainHand, R::rare, 3, 0,
                 fx<DoubleHitPassive>(
                     {.id = "ironbloom_passive",
                      .name = "Echo Strike",
                      .description = "Melee attacks may strike twice.",
                      .targetTag = T::melee,
                      .chancePerRank = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
                      .secondHitPercentPerRank = {30, 38, 46, 54, 65, 72, 80, 87, 93, 100}})));
  v.push_back(rankedItem(  // tuning
      "emberheart_talisman", "Emberheart Talisman", "Fire burns hotter near this volcanic shard.",
      S::secondary, R::common, 3, 1,
      fx<TagDamageBonusPassive>(
          {.id = "emberheart_passive",
           .name = "Volcanic Essence",
           .description = "Fire abilities deal bonus damage.",
           .targetTag = T::fire,
           .bonusPerRank = {0.03, 0.06, 0.09, 0.12, 0.16, 0.2, 0.25, 0.3, 0.36, 0.42}})));
  v.push_back(rankedItem(
      "sporeweave_charm", "Sporeweave Charm", "Poisons spread and multiply.", S::secondary, R::epic,
      3, 2,
      fx<GenericItemPassive>({.id = "sporeweave_passive",
                              .name = "Spore Spread",
                              .description = "Poison ticks spawn mini-poisons.",
                              .targetTag = T::poison,
                              .passiveType = "sporeweave",
                              .param1 = {5.0, 10.0, 15.0, 20.0, 25.0, 30.0, 33.0, 38.0, 44.0, 50.0},
                              .param2 = {1.0, 1.0, 1.0, 2.0, 2.0, 2.0, 2.0, 3.0, 3.0, 3.0},
                              .param3 = {2.0, 2.0, 3.0, 3.0, 3.0, 4.0, 4.0, 4.0, 5.0, 5.0}})));
  v.push_back(rankedItem("hollowbone_ring", "Hollowbone Ring",
                         "Deployed constructs feed their master.", S::secondary, R::rare, 3, 3,
                         fx<GenericItemPassive>({.id = "hollowbone_passive",
                                                 .name = "Construct Drain",
                                                 .description = "Deploy entity damage heals owner.",
                                                 .targetTag = T::deploy,
                                                 .passiveType = "deploy_lifesteal",
                                                 .param1 = {0.02, 0.05, 0.07, 0.1, 0.15, 0.18, 0.21,
                                                            0.24, 0.27, 0.3}})));
  v.push_back(rankedItem(
      "woundkeeper_blade", "Lingerkeep Blade", "Damage effects linger far longer.", S::mainHand,
      R::common, 3, 4,
      fx<DurationExtensionPassive>({.id = "woundkeeper_passive",
                                    .name = "Lingering Harm",
                                    .description = "DoT and Zone effects last longer.",
                                    .targetTag = T::dot,
                                    .bonusTurnsPerRank = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3}})));
  v.push_back(rankedItem(  // tuning
      "stormcaller_lens", "Stormcaller Lens", "Projectile energy fractures into disruptive waves.",
      S::head, R::rare, 3, 5,
      fx<PostDamageProcPassive>({.id = "stormcaller_passive",
                                 .name = "Disruptive Shot",
                                 .description = "Projectile hits may debuff targets.",
                                 .targetTag = T::projectile,
                                 .procType = PostDamageProcType::randomStatDebuff,
                                 .chancePerRank = {6, 9, 12, 15, 19, 23, 27, 31, 36, 42},
                                 .valuePerRank = {1, 2, 2, 3, 3, 3, 4, 4, 5, 5},
                                 .durationPerRank = {1, 1, 1, 1, 2, 2, 2, 2, 2, 3}})));
  v.push_back(rankedItem(  // tuning
      "runewall_buckler", "Runewall Buckler", "Shields grow stronger and detonate when broken.",
      S::secondary, R::rare, 3, 6,
      fx<ShieldModifierPassive>(
          {.id = "runewall_passive",
           .name = "Containment Runes",
           .description = "Shield HP bonus and break explosion.",
           .targetTag = T::shield,
           .shieldHpBonusPerRank = {0.05, 0.1, 0.14, 0.18, 0.24, 0.3, 0.35, 0.4, 0.45, 0.5},
           .breakDamagePerRank = {3, 6, 9, 12, 16, 20, 23, 26, 30, 33},
           .stunThresholdRank = 5})));
  v.push_back(rankedItem(  // tuning
      "voidthread_mantle", "Voidthread Mantle", "Magic flows easier and pierces deeper.", S::body,
      R::common, 3, 7,
      fx<TagDefPenPassive>(
          {.id = "voidthread_passive",
           .name = "Void Weave",
           .description = "Magic abilities penetrate defense.",
           .targetTag = T::magic,
           .penPerRank = {0.04, 0.08, 0.12, 0.16, 0.2, 0.24, 0.28, 0.32, 0.38, 0.45},
           .energyReduction = {1, 1, 2, 2, 3, 3, 4, 5, 6, 8}})));
  v.push_back(rankedItem(
      "sanguine_fang", "Leech Fang", "Life stolen overflows into protective barriers.",
      S::secondary, R::epic, 3, 8,
      fx<LifestealModifierPassive>(
          {.id = "sanguine_passive",
           .name = "Life Overflow",
           .description = "Lifesteal bonus and overheal-to-shield.",
           .targetTag = T::lifesteal,
           .lifestealBonusPerRank = {0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5},
           .overhealToShieldPerRank = {0.0, 0.0, 0.0, 0.0, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}})));
  v.push_back(rankedItem(
      "clockwork_compass", "Clockwork Compass", "Exploiting weakness sharpens your instincts.",
      S::secondary, R::rare, 3, 9,
      fx<DebuffTriggerPassive>({.id = "clockwork_passive",
                                .name = "Exploit Weakness",
                                .description = "Gain stats when debuffing enemies.",
                                .targetTag = T::debuff,
                                .atkBoostPerRank = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5},
                                .spdBoostPerRank = {0, 0, 0, 1, 1, 2, 3, 4, 4, 5},
                                .boostDurationPerRank = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}})));
  // 30
  v.push_back(rankedItem(
      "chronoshard_pendant", "Chronoshard Pendant", "Explosions echo across moments.", S::secondary,
      R::epic, 3, 10,
      fx<GenericItemPassive>({.id = "chronoshard_passive",
                              .name = "Temporal Echo",
                              .description = "Delayed effects deal more and may duplicate.",
                              .targetTag = T::delayed,
                              .passiveType = "chronoshard",
                              .param1 = {0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5, 0.6},
                              .param2 = {0.0, 0.0, 5.0, 8.0, 15.0, 20.0, 25.0, 28.0, 32.0, 35.0},
                              .param3 = {0.0, 0.0, 40.0, 45.0, 50.0, 55.0, 60.0, 65.0, 70.0, 75.0},
                              .thresholdRank = 3})));
  v.push_back(rankedItem(
      "rootweaver_seed", "Rootweaver Seed", "Recovery breeds retaliation.", S::secondary, R::rare,
      3, 11,
      fx<HealModifierPassive>({.id = "rootweaver_passive",
                               .name = "Thorn Growth",
                               .description = "Heal ticks create thorn charges.",
                               .targetTag = T::heal,
                               .thornDamagePerRank = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12},
                               .thornMaxChargesPerRank = {2, 2, 3, 3, 3, 4, 4, 4, 5, 5}})));
  v.push_back(rankedItem(
      "echosteel_visor", "Echosteel Visor", "Critical strikes ring with devastating force.",
      S::head, R::epic, 3, 12,
      fx<CritModifierPassive>(
          {.id = "echosteel_passive",
           .name = "Resonant Strike",
           .description = "Crits deal bonus damage and may debuff/stun.",
           .targetTag = T::crit,
           .critDamageBonusPerRank = {0.05, 0.07, 0.09, 0.11, 0.15, 0.18, 0.21, 0.24, 0.27, 0.3},
           .defDebuffPerRank = {0, 0, 0, 0, 3, 3, 4, 4, 5, 5},
           .debuffThresholdRank = 5,
           .stunThresholdRank = 10})));
  v.push_back(rankedItem(
      "swarmkeeper_totem", "Swarmkeeper's Totem",
      "Fallen constructs rise again, diminished but persistent.", S::secondary, R::legendary, 3, 13,
      fx<GenericItemPassive>(
          {.id = "swarmkeeper_passive",
           .name = "Undying Swarm",
           .description = "Expired summons may respawn.",
           .targetTag = T::summon,
           .passiveType = "swarmkeeper",
           .param1 = {5.0, 8.0, 11.0, 14.0, 20.0, 24.0, 28.0, 32.0, 36.0, 40.0},
           .param2 = {50.0, 52.0, 54.0, 56.0, 60.0, 63.0, 66.0, 70.0, 72.0, 75.0},
           .param3 = {1.0, 1.0, 1.0, 2.0, 2.0, 2.0, 2.0, 3.0, 3.0, 3.0}})));
  v.push_back(rankedItem(
      "stormvein_conduit", "Stormvein Conduit", "Lightning does not merely strike -- it lingers.",
      S::secondary, R::common, 3, 14,
      fx<ChainDamagePassive>({.id = "stormvein_passive",
                              .name = "Chain Lightning",
                              .description = "Electric damage chains a secondary shock.",
                              .targetTag = T::electric,
                              .chainPercentPerRank = {8, 12, 16, 20, 25, 30, 35, 40, 45, 50},
                              .stunChancePerRank = {0, 0, 0, 5, 8, 10, 12, 15, 18, 25}})));
  v.push_back(
      rankedItem("riftstone_anchor", "Riftstone Anchor",
                 "Zones erupt on creation and collapse with force.", S::secondary, R::common, 3, 15,
                 fx<TickModifierPassive>(
                     {.id = "riftstone_passive",
                      .name = "Eruption & Collapse",
                      .description = "Zone first and last ticks deal bonus damage.",
                      .targetTag = T::zone,
                      .modType = TickModType::zoneBookend,
                      .valuePerRank = {2.0, 4.0, 6.0, 8.0, 10.0, 13.0, 16.0, 19.0, 22.0, 25.0}})));
  v.push_back(rankedItem("crimson_lace_wraps", "Leechhide Wraps",
                         "Every feeding tick saps the foe's armour.", S::mainHand, R::common, 4, 0,
                         fx<TickModifierPassive>({.id = "crimson_lace_passive",
                                                  .name = "Sapping Grip",
                                                  .description = "Leech ticks reduce target DEF.",
                                                  .targetTag = T::leech,
                                                  .modType = TickModType::leechDefShred,
                                                  .valuePerRank = {0.3, 0.5, 0.7, 0.9, 1.0, 1.2,
                                                                   1.4, 1.6, 1.8, 2.0}})));
  v.push_back(rankedItem(  // tuning
      "aetherweave_circlet", "Aetherweave Circlet", "Aether abilities return surplus aether.",
      S::head, R::rare, 4, 1,
      fx<EnergyRefundPassive>(
          {.id = "aetherweave_passive",
           .name = "Aether Refund",
           .description = "Aether abilities restore aether.",
           .targetTag = T::aether,
           .refundPerRank = {2, 3, 4, 5, 6, 8, 9, 10, 12, 15},
           .chancePerRank = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100}})));
  v.push_back(rankedItem(  // tuning
      "ironbark_thorn", "Ironbark Thorn", "Those who stand firm strike harder.", S::mainHand,
      R::common, 4, 2,
      fx<TagDefScalingPassive>(
          {.id = "ironbark_passive",
           .name = "Ironbark Fortitude",
           .description = "Nature abilities scale with DEF.",
           .targetTag = T::nature,
           .scalingPerRank = {0.03, 0.06, 0.09, 0.12, 0.15, 0.19, 0.23, 0.27, 0.31, 0.38}})));
  v.push_back(rankedItem(  // tuning
      "gearspring_dial", "Gearspring Dial", "Efficiency breeds efficiency.", S::secondary,
      R::common, 4, 3,
      fx<EnergyRefundPassive>({.id = "gearspring_passive",
                               .name = "Kinetic Recycling",
                               .description = "Tech abilities may refund aether.",
                               .targetTag = T::tech,
                               .refundPerRank = {4, 5, 6, 7, 8, 10, 11, 12, 14, 16},
                               .chancePerRank = {30, 35, 40, 45, 50, 55, 60, 65, 70, 80}})));
  // 40
  v.push_back(rankedItem(  // tuning
      "mirrorscale_aegis", "Mirrorscale Aegis", "Reflected violence weakens the attacker.",
      S::secondary, R::common, 4, 4,
      fx<ReflectDebuffPassive>({.id = "mirrorscale_passive",
                                .name = "Mirror Curse",
                                .description = "Reflected damage debuffs attacker ATK.",
                                .targetTag = T::reflect,
                                .atkDebuffPerRank = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4},
                                .debuffDurationPerRank = {1, 1, 1, 1, 2, 2, 2, 2, 2, 3}})));
  v.push_back(rankedItem(
      "thunderjaw_crown", "Thunderjaw Crown", "Helpless prey invites the killing blow.", S::head,
      R::rare, 4, 5,
      fx<ConditionalDamageBonusPassive>(
          {.id = "thunderjaw_passive",
           .name = "Predator Instinct",
           .description = "Deal bonus damage to stunned targets.",
           .targetTag = T::stun,
           .percentBonusPerRank = {0.05, 0.08, 0.11, 0.14, 0.18, 0.22, 0.26, 0.3, 0.35, 0.4},
           .condition = DamageCondition::targetStunned,
           .requiresTag = false})));
  v.push_back(rankedItem(  // tuning
      "phantomweave_sash", "Phantomweave Sash", "Dodge not to flee -- dodge to strike.", S::body,
      R::rare, 4, 6,
      fx<DodgeCounterPassive>({.id = "phantomweave_passive",
                               .name = "Phantom Counter",
                               .description = "Dodge triggers a counter-attack.",
                               .targetTag = T::evasion,
                               .damagePerRank = {4, 5, 6, 8, 10, 11, 13, 15, 17, 20},
                               .chancePerRank = {20, 25, 30, 35, 40, 45, 50, 55, 60, 70}})));
  v.push_back(
      rankedItem("tidebreaker_crest", "Tidebreaker Crest",
                 "The tide builds slowly, but breaks everything.", S::secondary, R::rare, 4, 7,
                 fx<GenericItemPassive>(
                     {.id = "tidebreaker_passive",
                      .name = "Rising Tide",
                      .description = "Momentum effects build faster and burst.",
                      .targetTag = T::momentum,
                      .passiveType = "tidebreaker",
                      .param1 = {2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 12.0},
                      .param2 = {5.0, 7.0, 9.0, 12.0, 15.0, 18.0, 22.0, 26.0, 30.0, 35.0}})));
  v.push_back(rankedItem(  // tuning
      "wardstone_pillar", "Wardstone Pillar", "Every enchantment carries protection.", S::secondary,
      R::common, 4, 8,
      fx<BuffShieldPassive>({.id = "wardstone_passive",
                             .name = "Ward Shield",
                             .description = "Buff abilities grant a small shield.",
                             .targetTag = T::buff,
                             .shieldHpPerRank = {3, 4, 5, 7, 9, 11, 13, 15, 17, 20}})));
  v.push_back(rankedItem(
      "ashveil_lantern", "Ashveil Lantern", "Enemies within the haze cannot see clearly.",
      S::secondary, R::rare, 4, 9,
      fx<TickModifierPassive>(
          {.id = "ashveil_passive",
           .name = "Choking Ash",
           .description = "Zone ticks may blind targets.",
           .targetTag = T::zone,
           .modType = TickModType::zoneBlind,
           .valuePerRank = {8.0, 11.0, 14.0, 17.0, 20.0, 24.0, 28.0, 32.0, 36.0, 40.0}})));
  v.push_back(
      rankedItem("scourgebrand_manacle", "Scourgebrand Manacle",
                 "The weaker the prey, the harder the leech feeds.", S::mainHand, R::epic, 4, 10,
                 fx<TickModifierPassive>(
                     {.id = "scourgebrand_passive",
                      .name = "Drain Dry",
                      .description = "Leech damage scales with missing HP.",
                      .targetTag = T::leech,
                      .modType = TickModType::leechExecute,
                      .valuePerRank = {0.1, 0.15, 0.2, 0.25, 0.3, 0.38, 0.46, 0.55, 0.65, 0.8}})));
  v.push_back(rankedItem(
      "sparkcoil_gauntlet", "Sparkcoil Gauntlet", "Shocked muscles refuse to respond.", S::mainHand,
      R::epic, 4, 11,
      fx<StunExtensionPassive>({.id = "sparkcoil_passive",
                                .name = "Paralytic Shock",
                                .description = "Electric hits may extend stun.",
                                .targetTag = T::electric,
                                .chancePerRank = {5, 7, 9, 11, 14, 17, 20, 23, 26, 30}})));
  v.push_back(rankedItem(
      "veilshard_brooch", "Veilshard Brooch", "Aether energy finds its mark through illusions.",
      S::secondary, R::rare, 4, 12,
      fx<EvasionBypassPassive>({.id = "veilshard_passive",
                                .name = "Veil Pierce",
                                .description = "Aether abilities ignore evasion.",
                                .targetTag = T::aether,
                                .bypassPerRank = {5, 8, 12, 16, 20, 25, 30, 35, 40, 50}})));
  v.push_back(rankedItem(  // tuning
      "deeproot_fetish", "Deeproot Fetish", "Every nature-blessed strike returns vitality.",
      S::secondary, R::common, 4, 13,
      fx<PostDamageProcPassive>(
          {.id = "deeproot_passive",
           .name = "Root Drain",
           .description = "Nature damage heals user.",
           .targetTag = T::nature,
           .procType = PostDamageProcType::selfHealPercent,
           .chancePerRank = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
           .valuePerRank = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}})));
  // 50
  v.push_back(
      rankedItem("forgecog_wrench", "Forgecog Wrench", "Deployed machines run longer.", S::mainHand,
                 R::common, 4, 14,
                 fx<DurationExtensionPassive>({.id = "forgecog_passive",
                                               .name = "Overclocked",
                                               .description = "Tech deploy entities last longer.",
                                               .targetTag = T::tech,
                                               .bonusTurnsPerRank = {0, 0, 1, 1, 1, 1, 2, 2, 2, 3},
                                               .requiredTags = {T::deploy}})));
  v.push_back(rankedItem(  // tuning
      "razortide_band", "Razortide Band", "Armor means nothing to a blade that cuts through.",
      S::mainHand, R::common, 4, 15,
      fx<TagDefPenPassive>(
          {.id = "razortide_passive",
           .name = "Armor Pierce",
           .description = "Melee attacks penetrate defense.",
           .targetTag = T::melee,
           .penPerRank = {0.04, 0.08, 0.12, 0.16, 0.2, 0.24, 0.28, 0.33, 0.38, 0.45}})));
  v.push_back(rankedItem(  // tuning
      "wyrmscale_cuirass", "Wyrmscale Cuirass",
      "Every lingering harm grows worse beside the others.", S::body, R::legendary, 5, 0,
      fx<TickModifierPassive>(
          {.id = "wyrmscale_passive",
           .name = "Festering Synergy",
           .description = "DoT ticks deal bonus per other active DoTs.",
           .targetTag = T::dot,
           .modType = TickModType::dotSynergy,
           .valuePerRank = {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}})));
  v.push_back(rankedItem(
      "glintbarrel_scope", "Glintbarrel Scope", "Each shot refines the aim for the next.", S::head,
      R::rare, 5, 1,
      fx<GenericItemPassive>({.id = "glintbarrel_passive",
                              .name = "Lock-On",
                              .description = "Consecutive projectiles deal more damage.",
                              .targetTag = T::projectile,
                              .passiveType = "glintbarrel",
                              .param1 = {2.0, 2.0, 3.0, 3.0, 4.0, 4.0, 5.0, 5.0, 6.0, 6.0},
                              .param2 = {2.0, 2.0, 2.0, 3.0, 3.0, 3.0, 3.0, 4.0, 4.0, 5.0}})));
  v.push_back(rankedItem("ashen_phylactery", "Ashen Phylactery",
                         "Its dying curse weakens those it burns.", S::secondary, R::common, 5, 2,
                         fx<PostDamageProcPassive>(
                             {.id = "ashen_passive",
                              .name = "Ash Curse",
                              .description = "Fire hits apply ATK debuff.",
                              .targetTag = T::fire,
                              .procType = PostDamageProcType::atkDebuff,
                              .chancePerRank = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
                              .valuePerRank = {1, 1, 1, 1, 2, 2, 2, 3, 3, 3},
                              .durationPerRank = {1, 1, 1, 2, 2, 2, 2, 2, 2, 3}})));
  v.push_back(rankedItem(
      "oathkeepers_seal", "Oathkeeper's Seal", "Those who guard themselves fight with conviction.",
      S::secondary, R::epic, 5, 3,
      fx<ConditionalDamageBonusPassive>({.id = "oathkeeper_passive",
                                         .name = "Conviction",
                                         .description = "Attacks deal bonus damage while shielded.",
                                         .targetTag = T::shield,
                                         .flatBonusPerRank = {2, 3, 4, 5, 7, 8, 10, 12, 14, 15},
                                         .condition = DamageCondition::ownerShielded,
                                         .requiresTag = false})));
  v.push_back(rankedItem("hollowlight_lantern", "Hollowlight Lantern",
                         "Where healing flows, corruption recedes.", S::secondary, R::common, 5, 4,
                         fx<HealModifierPassive>(
                             {.id = "hollowlight_passive",
                              .name = "Purifying Light",
                              .description = "Heal ticks cleanse debuffs.",
                              .targetTag = T::heal,
                              .cleanseChancePerRank = {10, 15, 20, 25, 30, 38, 46, 55, 70, 100}})));
  v.push_back(rankedItem("nightfang_choker", "Nightfang Choker",
                         "They can sense the life fading from weakened prey.", S::secondary,
                         R::rare, 5, 5,
                         fx<ConditionalDamageBonusPassive>(
                             {.id = "nightfang_passive",
                              .name = "Feeding Instinct",
                              .description = "Lifesteal attacks deal bonus vs low HP targets.",
                              .targetTag = T::lifesteal,
                              .flatBonusPerRank = {3, 4, 5, 6, 8, 10, 12, 14, 16, 20},
                              .condition = DamageCondition::targetLowHp})));
  v.push_back(rankedItem(
      "runethread_loom", "Runethread Loom", "Constructs linked by threads fight in concert.",
      S::secondary, R::epic, 5, 6,
      fx<GenericItemPassive>({.id = "runethread_passive",
                              .name = "Thread Link",
                              .description = "Deploy entities deal bonus per other deploy.",
                              .targetTag = T::deploy,
                              .passiveType = "runethread",
                              .param1 = {1.0, 2.0, 3.0, 3.0, 4.0, 5.0, 5.0, 6.0, 7.0, 8.0}})));
  v.push_back(
      rankedItem("dustwalkers_greaves", "Dustwalker's Greaves",
                 "After the killing blow, they vanish.", S::body, R::rare, 5, 7,
                 fx<CritModifierPassive>(
                     {.id = "dustwalker_passive",
                      .name = "Dust Fade",
                      .description = "Gain evasion after landing a crit.",
                      .targetTag = T::crit,
                      .critDamageBonusPerRank = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
                      .evasionBonusPerRank = {8, 10, 12, 14, 18, 20, 24, 28, 32, 35}})));
  // 60
  v.push_back(rankedItem(  // tuning
      "galewind_anklet", "Galewind Anklet", "The wind bends around you when you move.",
      S::secondary, R::common, 2, 4,
      fx<DodgeCounterPassive>({.id = "galewind_passive",
                               .name = "Tailwind",
                               .description = "Dodging grants a swift counter-strike.",
                               .targetTag = T::evasion,
                               .damagePerRank = {3, 4, 5, 6, 8, 9, 10, 12, 14, 16},
                               .chancePerRank = {15, 20, 25, 30, 35, 40, 45, 50, 55, 60}})));
  v.push_back(rankedItem(  // tuning
      "obsidian_whetstone", "Obsidian Whetstone", "Volcanic glass hones flames to a cutting edge.",
      S::mainHand, R::common, 2, 5,
      fx<TagDefPenPassive>(
          {.id = "obsidian_whet_passive",
           .name = "Searing Edge",
           .description = "Fire abilities penetrate defense.",
           .targetTag = T::fire,
           .penPerRank = {0.05, 0.09, 0.13, 0.17, 0.21, 0.25, 0.29, 0.33, 0.38, 0.44}})));
  v.push_back(rankedItem(
      "thornveil_bracer", "Thornveil Bracer", "Those who strike you feel the forest bite back.",
      S::secondary, R::rare, 2, 6,
      fx<ReflectDebuffPassive>({.id = "thornveil_passive",
                                .name = "Briar Curse",
                                .description = "Reflected damage debuffs attacker ATK.",
                                .targetTag = T::reflect,
                                .atkDebuffPerRank = {1, 1, 2, 2, 3, 3, 3, 4, 4, 5},
                                .debuffDurationPerRank = {1, 1, 1, 2, 2, 2, 2, 2, 2, 3}})));
  v.push_back(
      rankedItem("cinderspark_flask", "Cinderspark Flask", "One spark ignites a hundred embers.",
                 S::secondary, R::common, 2, 7,
                 fx<TickModifierPassive>(
                     {.id = "cinderspark_passive",
                      .name = "Spreading Embers",
                      .description = "DoT ticks deal bonus per other active DoTs.",
                      .targetTag = T::dot,
                      .modType = TickModType::dotSynergy,
                      .valuePerRank = {0.5, 0.8, 1.0, 1.0, 2.0, 2.0, 3.0, 3.0, 4.0, 4.0}})));
  v.push_back(rankedItem(
      "ironcrest_signet", "Ironcrest Signet", "Forged from the last bolt of a fortress gate.",
      S::secondary, R::rare, 2, 8,
      fx<TagDefScalingPassive>(
          {.id = "ironcrest_passive",
           .name = "Ironclad Force",
           .description = "Melee attacks scale with DEF.",
           .targetTag = T::melee,
           .scalingPerRank = {0.04, 0.08, 0.12, 0.16, 0.2, 0.25, 0.3, 0.35, 0.4, 0.5}})));
  v.push_back(
      rankedItem("voltspine_capacitor", "Voltspine Capacitor",
                 "Excess charge cycles back through the circuits.", S::secondary, R::rare, 2, 9,
                 fx<EnergyRefundPassive>(
                     {.id = "voltspine_passive",
                      .name = "Arc Recycle",
                      .description = "Electric abilities restore aether.",
                      .targetTag = T::electric,
                      .refundPerRank = {3, 4, 5, 6, 8, 9, 10, 12, 14, 18},
                      .chancePerRank = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100}})));
  v.push_back(rankedItem(
      "mistwalkers_charm", "Mistwalker's Charm",
      "Between heartbeats, you step sideways through the mist.", S::secondary, R::epic, 2, 10,
      fx<DodgeCounterPassive>({.id = "mistwalker_passive",
                               .name = "Mist Step",
                               .description = "Dodge triggers a powerful counter-strike.",
                               .targetTag = T::evasion,
                               .damagePerRank = {5, 6, 8, 10, 12, 14, 16, 18, 20, 25},
                               .chancePerRank = {30, 35, 40, 50, 55, 65, 70, 80, 90, 100}})));
  v.push_back(rankedItem(  // tuning
      "bonescribe_fetish", "Bonescribe Fetish",
      "Ancient bone-carved runes that deepen every drain.", S::secondary, R::common, 2, 11,
      fx<TagDamageBonusPassive>(
          {.id = "bonescribe_passive",
           .name = "Deep Drain",
           .description = "Leech abilities deal bonus damage.",
           .targetTag = T::leech,
           .bonusPerRank = {0.03, 0.06, 0.09, 0.12, 0.16, 0.2, 0.24, 0.28, 0.33, 0.4}})));
  v.push_back(rankedItem(
      "gilded_runeclip", "Gilded Runeclip",
      "Every enchantment weaves a layer of golden protection.", S::head, R::rare, 2, 12,
      fx<BuffShieldPassive>({.id = "gilded_passive",
                             .name = "Golden Ward",
                             .description = "Buff abilities grant a shield.",
                             .targetTag = T::buff,
                             .shieldHpPerRank = {4, 6, 8, 10, 13, 16, 18, 21, 24, 28}})));
  v.push_back(rankedItem(  // tuning
      "gravewardens_effigy", "Gravewarden's Effigy", "The dead serve longer than the living.",
      S::secondary, R::epic, 2, 13,
      fx<GenericItemPassive>(
          {.id = "gravewarden_passive",
           .name = "Deathless Vigil",
           .description = "Expired summons may respawn.",
           .targetTag = T::summon,
           .passiveType = "swarmkeeper",
           .param1 = {4.0, 6.0, 8.0, 10.0, 14.0, 17.0, 20.0, 23.0, 26.0, 30.0},
           .param2 = {40.0, 42.0, 44.0, 46.0, 50.0, 52.0, 55.0, 58.0, 60.0, 62.0},
           .param3 = {1.0, 1.0, 1.0, 1.0, 2.0, 2.0, 2.0, 2.0, 3.0, 3.0}})));
  // 70
  v.push_back(rankedItem(  // tuning
      "pulsevein_coil", "Pulsevein Coil",
      "A conduit of ceaseless voltage that paralyzes all it touches.", S::secondary, R::legendary,
      2, 14,
      fx<ChainDamagePassive>({.id = "pulsevein_passive",
                              .name = "Overload Arc",
                              .description = "Electric damage chains a devastating shock.",
                              .targetTag = T::electric,
                              .chainPercentPerRank = {15, 20, 25, 30, 36, 42, 48, 55, 62, 70},
                              .stunChancePerRank = {5, 8, 10, 12, 15, 18, 20, 23, 26, 30}})));
  v.push_back(rankedItem(
      "aetherium_prism", "Aetherium Prism",
      "Focuses raw aether into a beam that shatters all resistance.", S::head, R::legendary, 2, 15,
      fx<TagDefPenPassive>(
          {.id = "aetherium_passive",
           .name = "Prismatic Pierce",
           .description = "Magic abilities shatter defense and reduce cost.",
           .targetTag = T::magic,
           .penPerRank = {0.06, 0.12, 0.18, 0.24, 0.3, 0.36, 0.42, 0.48, 0.55, 0.65},
           .energyReduction = {1, 2, 3, 4, 5, 6, 8, 10, 12, 15}})));
  v.push_back(rankedItem("shadeborn_wraps", "Shadeborn Wraps",
                         "Dark-stained bandages that drink in the life of the struck.", S::mainHand,
                         R::common, 5, 8,
                         fx<PostDamageProcPassive>(
                             {.id = "shadeborn_passive",
                              .name = "Shadow Siphon",
                              .description = "Melee damage heals user.",
                              .targetTag = T::melee,
                              .procType = PostDamageProcType::selfHealPercent,
                              .chancePerRank = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
                              .valuePerRank = {3, 5, 7, 9, 12, 14, 16, 19, 22, 25}})));
  v.push_back(rankedItem(  // tuning
      "verdant_censer", "Verdant Censer",
      "Incense smoke blooms into barbed vines around the healed.", S::secondary, R::rare, 5, 9,
      fx<HealModifierPassive>({.id = "verdant_passive",
                               .name = "Incense Thorns",
                               .description = "Heal ticks create thorn charges.",
                               .targetTag = T::heal,
                               .thornDamagePerRank = {2, 3, 3, 4, 5, 6, 7, 8, 9, 11},
                               .thornMaxChargesPerRank = {1, 2, 2, 3, 3, 3, 4, 4, 4, 5}})));
  v.push_back(rankedItem(
      "frostmarrow_shard", "Frostmarrow Shard",
      "A sliver of frozen marrow that numbs whatever it strikes.", S::secondary, R::epic, 5, 10,
      fx<PostDamageProcPassive>({.id = "frostmarrow_passive",
                                 .name = "Marrow Chill",
                                 .description = "Projectile hits may debuff targets.",
                                 .targetTag = T::projectile,
                                 .procType = PostDamageProcType::randomStatDebuff,
                                 .chancePerRank = {8, 12, 16, 20, 25, 30, 35, 40, 48, 55},
                                 .valuePerRank = {2, 2, 3, 3, 4, 4, 5, 5, 6, 7},
                                 .durationPerRank = {1, 1, 1, 2, 2, 2, 2, 2, 3, 3}})));
  v.push_back(rankedItem(
      "runeforged_aegis", "Runeforged Aegis",
      "Rune-branded iron that detonates when its wards shatter.", S::body, R::rare, 5, 11,
      fx<ShieldModifierPassive>(
          {.id = "runeforged_passive",
           .name = "Rune Detonation",
           .description = "Shield HP bonus and break explosion.",
           .targetTag = T::shield,
           .shieldHpBonusPerRank = {0.06, 0.12, 0.15, 0.2, 0.28, 0.33, 0.38, 0.42, 0.48, 0.55},
           .breakDamagePerRank = {4, 7, 10, 14, 18, 22, 25, 28, 32, 35},
           .stunThresholdRank = 4})));
  v.push_back(rankedItem(  // tuning
      "dreadfang_idol", "Dreadfang Idol", "A serpent-carved fetish that magnifies every toxin.",
      S::secondary, R::epic, 5, 12,
      fx<TagDamageBonusPassive>(
          {.id = "dreadfang_passive",
           .name = "Venom Amplifier",
           .description = "Poison abilities deal bonus damage.",
           .targetTag = T::poison,
           .bonusPerRank = {0.05, 0.1, 0.15, 0.2, 0.26, 0.32, 0.38, 0.45, 0.52, 0.6}})));
  v.push_back(rankedItem(  // tuning
      "skyreavers_crest", "Skyreaver's Crest",
      "The higher you strike, the harder you are to catch.", S::head, R::legendary, 5, 13,
      fx<CritModifierPassive>(
          {.id = "skyreaver_passive",
           .name = "Skyreave",
           .description = "Crits deal bonus damage and grant evasion.",
           .targetTag = T::crit,
           .critDamageBonusPerRank = {0.06, 0.09, 0.12, 0.15, 0.2, 0.24, 0.28, 0.32, 0.36, 0.4},
           .evasionBonusPerRank = {5, 6, 8, 10, 12, 14, 16, 18, 20, 25}})));
  v.push_back(rankedItem(
      "ironvow_gauntlet", "Ironvow Gauntlet",
      "An oath etched in iron: every blow carries conviction.", S::mainHand, R::common, 5, 14,
      fx<TagDamageBonusPassive>(
          {.id = "ironvow_passive",
           .name = "Sworn Strike",
           .description = "Melee abilities deal bonus damage.",
           .targetTag = T::melee,
           .bonusPerRank = {0.04, 0.08, 0.12, 0.16, 0.22, 0.28, 0.34, 0.4, 0.48, 0.55}})));
  v.push_back(rankedItem(  // tuning
      "aetherwell_chalice", "Aetherwell Chalice", "Liquid aether purifies body and spirit alike.",
      S::secondary, R::legendary, 5, 15,
      fx<HealModifierPassive>(
          {.id = "aetherwell_passive",
           .name = "Aether Purge",
           .description = "Heal ticks cleanse debuffs.",
           .targetTag = T::heal,
           .cleanseChancePerRank = {15, 22, 30, 38, 46, 55, 64, 74, 86, 100}})));
  // 80
  v.push_back(rankedItem(
      "runesmiths_oil", "Runesmith's Oil", "Ancient lubricant that preserves runic bindings.",
      S::secondary, R::rare, 5, 8,
      fx<CooldownReductionPassive>({.id = "runesmiths_oil_passive",
                                    .name = "Oiled Bindings",
                                    .description = "All your ability cooldowns are 1 turn shorter.",
                                    .turns = 1})));
  v.push_back(rankedItem("eternal_whetstone", "Eternal Whetstone",
                         "A sharpening stone that never wears down.", S::secondary, R::epic, 5, 9,
                         fx<CooldownReductionPassive>(
                             {.id = "eternal_whetstone_passive",
                              .name = "Eternal Edge",
                              .description = "All your ability cooldowns are 2 turns shorter.",
                              .turns = 2})));
  return v;
}

}  // namespace

const std::vector<ItemPtr>& Item::allItems() {
  static const std::vector<ItemPtr> list = build();
  return list;
}

const ItemPtr& Item::ironSword() {
  return allItems()[0];
}
const ItemPtr& Item::runicFang() {
  return allItems()[1];
}
const ItemPtr& Item::bearClawGauntlet() {
  return allItems()[2];
}
const ItemPtr& Item::voidBlade() {
  return allItems()[3];
}
const ItemPtr& Item::thunderHammer() {
  return allItems()[4];
}
const ItemPtr& Item::woodenBuckler() {
  return allItems()[5];
}
const ItemPtr& Item::turtleShell() {
  return allItems()[6];
}
const ItemPtr& Item::spikedBulwark() {
  return allItems()[7];
}
const ItemPtr& Item::aetherOrb() {
  return allItems()[8];
}
const ItemPtr& Item::leatherArmor() {
  return allItems()[9];
}
const ItemPtr& Item::chainmailVest() {
  return allItems()[10];
}
const ItemPtr& Item::druidRobes() {
  return allItems()[11];
}
const ItemPtr& Item::golemPlating() {
  return allItems()[12];
}
const ItemPtr& Item::leatherCap() {
  return allItems()[13];
}
const ItemPtr& Item::wolfCowling() {
  return allItems()[14];
}
const ItemPtr& Item::visorOfTruth() {
  return allItems()[15];
}
const ItemPtr& Item::luckyCoin() {
  return allItems()[16];
}
const ItemPtr& Item::amuletOfFury() {
  return allItems()[17];
}
const ItemPtr& Item::ringOfRegeneration() {
  return allItems()[18];
}
const ItemPtr& Item::chronosPendant() {
  return allItems()[19];
}
const ItemPtr& Item::ironbloomGauntlet() {
  return allItems()[20];
}
const ItemPtr& Item::emberheartTalisman() {
  return allItems()[21];
}
const ItemPtr& Item::sporeweaveCharm() {
  return allItems()[22];
}
const ItemPtr& Item::hollowboneRing() {
  return allItems()[23];
}
const ItemPtr& Item::woundkeeperBlade() {
  return allItems()[24];
}
const ItemPtr& Item::stormcallerLens() {
  return allItems()[25];
}
const ItemPtr& Item::runewallBuckler() {
  return allItems()[26];
}
const ItemPtr& Item::voidthreadMantle() {
  return allItems()[27];
}
const ItemPtr& Item::sanguineFang() {
  return allItems()[28];
}
const ItemPtr& Item::clockworkCompass() {
  return allItems()[29];
}
const ItemPtr& Item::chronoshardPendant() {
  return allItems()[30];
}
const ItemPtr& Item::rootweaverSeed() {
  return allItems()[31];
}
const ItemPtr& Item::echosteelVisor() {
  return allItems()[32];
}
const ItemPtr& Item::swarmkeeperTotem() {
  return allItems()[33];
}
const ItemPtr& Item::stormveinConduit() {
  return allItems()[34];
}
const ItemPtr& Item::riftstoneAnchor() {
  return allItems()[35];
}
const ItemPtr& Item::crimsonLaceWraps() {
  return allItems()[36];
}
const ItemPtr& Item::aetherweaveCirclet() {
  return allItems()[37];
}
const ItemPtr& Item::ironbarkThorn() {
  return allItems()[38];
}
const ItemPtr& Item::gearspringDial() {
  return allItems()[39];
}
const ItemPtr& Item::mirrorscaleAegis() {
  return allItems()[40];
}
const ItemPtr& Item::thunderjawCrown() {
  return allItems()[41];
}
const ItemPtr& Item::phantomweaveSash() {
  return allItems()[42];
}
const ItemPtr& Item::tidebreakerCrest() {
  return allItems()[43];
}
const ItemPtr& Item::wardstonePillar() {
  return allItems()[44];
}
const ItemPtr& Item::ashveilLantern() {
  return allItems()[45];
}
const ItemPtr& Item::scourgebrandManacle() {
  return allItems()[46];
}
const ItemPtr& Item::sparkcoilGauntlet() {
  return allItems()[47];
}
const ItemPtr& Item::veilshardBrooch() {
  return allItems()[48];
}
const ItemPtr& Item::deeprootFetish() {
  return allItems()[49];
}
const ItemPtr& Item::forgecogWrench() {
  return allItems()[50];
}
const ItemPtr& Item::razortideBand() {
  return allItems()[51];
}
const ItemPtr& Item::wyrmscaleCuirass() {
  return allItems()[52];
}
const ItemPtr& Item::glintbarrelScope() {
  return allItems()[53];
}
const ItemPtr& Item::ashenPhylactery() {
  return allItems()[54];
}
const ItemPtr& Item::oathkeepersSeal() {
  return allItems()[55];
}
const ItemPtr& Item::hollowlightLantern() {
  return allItems()[56];
}
const ItemPtr& Item::nightfangChoker() {
  return allItems()[57];
}
const ItemPtr& Item::runethreadLoom() {
  return allItems()[58];
}
const ItemPtr& Item::dustwalkersGreaves() {
  return allItems()[59];
}
const ItemPtr& Item::galewindAnklet() {
  return allItems()[60];
}
const ItemPtr& Item::obsidianWhetstone() {
  return allItems()[61];
}
const ItemPtr& Item::thornveilBracer() {
  return allItems()[62];
}
const ItemPtr& Item::cindersparkFlask() {
  return allItems()[63];
}
const ItemPtr& Item::ironcrestSignet() {
  return allItems()[64];
}
const ItemPtr& Item::voltspineCapacitor() {
  return allItems()[65];
}
const ItemPtr& Item::mistwalkersCharm() {
  return allItems()[66];
}
const ItemPtr& Item::bonescribeFetish() {
  return allItems()[67];
}
const ItemPtr& Item::gildedRuneclip() {
  return allItems()[68];
}
const ItemPtr& Item::gravewardensEffigy() {
  return allItems()[69];
}
const ItemPtr& Item::pulseveinCoil() {
  return allItems()[70];
}
const ItemPtr& Item::aetheriumPrism() {
  return allItems()[71];
}
const ItemPtr& Item::shadebornWraps() {
  return allItems()[72];
}
const ItemPtr& Item::verdantCenser() {
  return allItems()[73];
}
const ItemPtr& Item::frostmarrowShard() {
  return allItems()[74];
}
const ItemPtr& Item::runeforgedAegis() {
  return allItems()[75];
}
const ItemPtr& Item::dreadfangIdol() {
  return allItems()[76];
}
const ItemPtr& Item::skyreaversCrest() {
  return allItems()[77];
}
const ItemPtr& Item::ironvowGauntlet() {
  return allItems()[78];
}
const ItemPtr& Item::aetherwellChalice() {
  return allItems()[79];
}
const ItemPtr& Item::runesmithsOil() {
  return allItems()[80];
}
const ItemPtr& Item::eternalWhetstone() {
  return allItems()[81];
}

}  // namespace grivvet
