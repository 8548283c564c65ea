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
using catalogue::passive;

// Common shape that both kinds of table row are turned into before make builds an Item. It is
// filled by position from a braced list, so the member order here has to match the lists written
// in statItem and rankedItem. Several neighbouring members share a type or convert silently, so
// the compiler will not notice most swaps.
struct ItemRow {
  // Stable key of the item. It can differ from the shown name and from the accessor name, so it
  // must not be changed just because the display text is reworded.
  const char* id;
  // Name and description are both plain character pointers. Writing them in the wrong order in a
  // row compiles and only shows up as swapped text on the card.
  const char* name;
  const char* description;
  ItemSlot slot;
  ItemRarity rarity;
  // Five values given by position, and negative ones are legal: the Void Blade row starts with
  // -10, so equipping an item can be a trade-off and not only a gain.
  Stats stats;
  // Upper bound for the item's level, while make starts each item at level 1. The two builders fix
  // it at 5 and 10, so the table rows cannot choose it themselves.
  std::int64_t maxLevel;
  // Number of the icon sheet, which becomes part of the file name in make. The tables use 1 to 5.
  // It sits next to the cell number, and a transposed pair such as 7, 1 in place of 1, 7 compiles
  // but points at another sheet.
  int sheet;
  // Position of the icon within its sheet, counted from zero. The rows use cells 0 to 15.
  std::int64_t cell;
  EffectTemplate passive;  // null: no passive
};

// Single place where a row becomes an Item, so both kinds of item get their defaults and their
// icon path in the same way. The row is taken by value, which lets the function move the passive
// out of it without touching the caller's table.
ItemPtr make(ItemRow r) {
  auto item = std::make_shared<Item>();
  item->id = r.id;
  item->name = r.name;
  item->description = r.description;
  item->slot = r.slot;
  item->rarity = r.rarity;
  item->stats = r.stats;
  // A null passive is skipped and not stored, so an item without one has an empty list. Code that
  // walks passives therefore never meets a null entry added by this function.
  if (r.passive) item->passives.push_back(std::move(r.passive));
  // Each catalogue entry describes the item as it is at its lowest level. The per-rank growth sits
  // inside the passive's own tables, not in separate Item objects for each level.
  item->level = 1;
  item->maxLevel = r.maxLevel;
  // The zero is a fixed character, not padding. Sheet 3 gives item_icons_03.png, but a sheet
  // numbered 10 would give item_icons_010.png, so the pattern only yields two-digit names for
  // sheets 0 to 9.
  item->iconSheet = "assets/images/ui/item_icons_0" + std::to_string(r.sheet) + ".png";
  // Only the cell number is stored. Whoever draws the icon has to turn it into a position within
  // the sheet, so the layout of the sheet is not known here.
  item->iconIndex = r.cell;
  return item;
}

// A stat item: own stats, maxLevel 5, at most one unranked passive.
struct StatRow {
  // The rows in build fill this struct by position as well. A member inserted in the middle shifts
  // the values in each row that follows it, so new optional members belong at the end with a
  // default, as the passive shows.
  const char* id;
  const char* name;
  const char* description;
  ItemSlot slot;
  ItemRarity rarity;
  // Written before the sheet number in each stat row. RankedRow has no such member, which is why
  // rows cannot be moved between the two tables without editing them.
  Stats stats;
  int sheet;
  std::int64_t cell;
  // The default lets a plain item end its row at the icon cell. Iron Sword does so and gets an
  // empty passive list, while Runic Fang adds one more value and gets a list with one entry.
  EffectTemplate passive = nullptr;
};

// Widens a StatRow into the common row and adds the level cap. The passive is copied from the
// constant row, so the table entry stays usable after make has moved its own copy away.
ItemPtr statItem(const StatRow& r) {
  // The 5 is the level cap and lies between the stats and the sheet number. It is the only value
  // in this list that does not come from the row, so changing it changes all 20 stat items at
  // once.
  return make(
      {r.id, r.name, r.description, r.slot, r.rarity, r.stats, 5, r.sheet, r.cell, r.passive});
}

// A ranked-passive item: no stats, maxLevel 10, one item passive.
struct RankedRow {
  // This struct has no member for stats or for a level cap because rankedItem supplies both. An
  // item that needs its own stats and a ranked passive would fit neither table as they stand.
  const char* id;
  const char* name;
  const char* description;
  ItemSlot slot;
  ItemRarity rarity;
  int sheet;
  std::int64_t cell;
  // Unlike the stat row, this member has no default, and each row in the table supplies a passive.
  // Without stats of its own, a ranked item gets its whole effect in play from this value.
  EffectTemplate passive;
};

// Widens a RankedRow into the common row, with zero stats and the higher level cap. From here on
// the item takes the same path through make as a stat item, so later code tells the two kinds
// apart by their content only.
ItemPtr rankedItem(const RankedRow& r) {
  // The cap of 10 matches the ten entries in each per-rank table below. Raising it without
  // lengthening those tables would leave the upper ranks with no entry, and lowering it would
  // leave the last entries out of reach.
  return make({r.id, r.name, r.description, r.slot, r.rarity, Stats{0, 0, 0, 0, 0}, 10, r.sheet,
               r.cell, r.passive});
}

// Shortens the stat rows whose passive is described by an id, two texts and a target alone. No
// amount is handed over: the 10% in the Lifesteal text is only wording here, so editing the
// sentence changes what the player reads and not what the effect does.
EffectTemplate unique(const char* id, const char* name, const char* description,
                      EffectTarget target) {
  // The -1 is the same fourth argument that the two HealOverTimeEffect rows pass for themselves.
  // Those rows do not use this helper because they also need a heal amount, which has no parameter
  // here.
  return fx<UniquePassiveEffect>(id, name, description, -1, {.target = target});
}

// Creates the whole catalogue from two local tables and returns it by value. It must not call
// allItems or one of the item accessors, directly or through a helper, because it runs while the
// list behind them is still being initialised. Each call would create a fresh set of Item objects,
// so it is called from allItems only.
std::vector<ItemPtr> build() {
  // Short names for the target that a stat row's passive takes. Effects worded around the wearer,
  // such as Thorns, use self, while those worded around the victim, such as Stun Strike, use
  // enemy.
  constexpr auto self = EffectTarget::self;
  constexpr auto enemy = EffectTarget::enemy;
  // Positions 0..19. Each row: id, name, card text, slot, rarity, stats, icon sheet and cell, and
  // the passive if any.
  const StatRow statRows[] = {
      {"iron_sword", "Iron Sword", "A standard issue blade for League fighters.", S::mainHand,
       R::common, Stats{0, 5, 0, -1, 0}, 1, 0},
      {"runic_fang", "Runic Fang", "Etched with aether-runes that pulse whenever life is drained.",
       S::mainHand, R::rare, Stats{0, 12, 0, 2, 0}, 1, 1,
       unique("lifesteal_small", "Lifesteal", "Heals for 10% of damage dealt.", self)},
      {"bear_claw_gauntlet", "Ursine Gauntlet",
       "Heavy plated glove with reinforced obsidian claws.", S::mainHand, R::epic,
       Stats{0, 18, 5, -2, 0}, 1, 2,
       unique("stun_chance", "Stun Strike", "10% chance to Stun target on hit.", enemy)},
      {"void_blade", "Void Blade", "Absorbs light around it. Deals damage to the soul.",
       S::mainHand, R::legendary, Stats{-10, 25, 0, 5, 0}, 1, 3,
       unique("execute_low_hp", "Execute", "Deals bonus damage to enemies below 30% HP.", enemy)},
      {"thunder_hammer", "Storm-Caller", "Cracks with the sound of thunder on impact.", S::mainHand,
       R::epic, Stats{0, 20, 0, -5, 0}, 1, 4,
       unique("chain_lightning", "Chain Lightning",
              "Attacks have a chance to chain to nearby enemies.", enemy)},
      {"wooden_buckler", "Wooden Buckler", "Sturdy oak reinforced with iron bands.", S::secondary,
       R::common, Stats{10, 0, 5, 0, 0}, 1, 5},
      {"turtle_shell", "Ancient Shell", "A polished shell from the Great Lake turtles.",
       S::secondary, R::rare, Stats{30, 0, 12, -2, 0}, 1, 6},
      {"spiked_bulwark", "Spiked Bulwark",
       "Defense is the best offense when your shield bites back.", S::secondary, R::epic,
       Stats{20, 5, 15, -1, 0}, 1, 7,
       unique("thorns", "Thorns", "Reflects 15% of incoming damage back to the attacker.", self)},
      {"aether_orb", "Aether Orb", "A swirling sphere of raw magical energy.", S::secondary,
       R::legendary, Stats{0, 10, 5, 10, 20}, 1, 8,
       unique("energy_regen", "Aether Flow", "Regenerates 5 aether at the start of each turn.",
              self)},
      {"leather_armor", "Leather Armor", "Flexible protection for agile fighters.", S::body,
       R::common, Stats{20, 0, 3, 2, 0}, 1, 9},
      {"chainmail_vest", "Chainmail Vest", "Interlocking steel rings. Classic and reliable.",
       S::body, R::common, Stats{30, 0, 8, -2, 0}, 1, 10},
      {"druid_robes", "Druid Robes", "Woven from living vines and silk.", S::body, R::rare,
       Stats{50, 0, 2, 5, 10}, 1, 11,
       fx<HealOverTimeEffect>("health_regen", "Regeneration",
                              "Heals 5 HP at the start of each turn.", -1,
                              {.healAmount = 5, .target = self})},
      {"golem_plating", "Golem Plating", "Slabs of animated stone fused into armor.", S::body,
       R::epic, Stats{100, 0, 20, -10, 0}, 1, 12,
       unique("crit_immune", "Crit Immunity", "Prevents Critical Hits against you.", self)},
      {"leather_cap", "Leather Cap", "Keeps the sun out of your eyes.", S::head, R::common,
       Stats{5, 0, 2, 0, 0}, 1, 13},
      {"wolf_cowling", "Wolf Cowling", "The spirit of the hunt rests upon your brow.", S::head,
       R::rare, Stats{10, 5, 2, 5, 0}, 1, 14,
       unique("first_strike_bonus", "First Strike",
              "Deal bonus damage on your first attack each battle.", self)},
      {"visor_of_truth", "Visor of Truth", "Technology from a forgotten age. Displays combat data.",
       S::head, R::epic, Stats{15, 0, 5, 0, 10}, 1, 15,
       unique("dodge_chance", "Evasion", "15% chance to dodge incoming attacks.", self)},
      {"lucky_coin", "Lucky Coin", "A gold coin that always lands heads up.", S::secondary,
       R::common, Stats{0, 0, 0, 1, 0}, 2, 0,
       unique("gold_bonus", "Fortune", "Earn 25% more gold from battles.", self)},
      {"amulet_of_fury", "Amulet of Fury", "Warm to the touch. It pulses with a heartbeat.",
       S::secondary, R::rare, Stats{-10, 10, -5, 5, 0}, 2, 1,
       unique("berserk_low_hp", "Berserk", "Gain bonus attack when below 30% HP.", self)},
      {"ring_regen", "Ring of Vitality", "Embedded with a small emerald shard.", S::secondary,
       R::epic, Stats{40, 0, 0, 0, 0}, 2, 2,
       fx<HealOverTimeEffect>("heal_every_turn", "Vitality", "Heals 3 HP at the end of each turn.",
                              -1, {.healAmount = 3, .target = self})},
      {"chronos_pendant", "Chronos Pendant", "Seems to vibrate at a frequency outside of time.",
       S::secondary, R::legendary, Stats{0, 0, 0, 20, 0}, 2, 3,
       unique("double_action_chance", "Double Strike", "10% chance to perform an action twice.",
              self)},
  };
  // Positions 20..81. Each row: id, name, card text, slot, rarity, icon sheet and cell, passive.
  const RankedRow rankedRows[] = {
      // 20
      {"ironbloom_gauntlet", "Ironbloom Gauntlet", "Each strike echoes with kinetic force.",
       S::mainHand, R::rare, 3, 0,
       passive<DoubleHitPassive>(
           "ironbloom_passive", "Echo Strike", "Melee attacks may strike twice.", T::melee,
           {.chancePerRank = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
            .secondHitPercentPerRank = {30, 38, 46, 54, 65, 72, 80, 87, 93, 100}})},
      // tuning
      {"emberheart_talisman", "Emberheart Talisman", "Fire burns hotter near this volcanic shard.",
       S::secondary, R::common, 3, 1,
       passive<TagDamageBonusPassive>(
           "emberheart_passive", "Volcanic Essence", "Fire abilities deal bonus damage.", T::fire,
           {.bonusPerRank = {0.03, 0.06, 0.09, 0.12, 0.16, 0.2, 0.25, 0.3, 0.36, 0.42}})},
      {"sporeweave_charm", "Sporeweave Charm", "Poisons spread and multiply.", S::secondary,
       R::epic, 3, 2,
       passive<GenericItemPassive>(
           "sporeweave_passive", "Spore Spread", "Poison ticks spawn mini-poisons.", T::poison,
           {.passiveType = "sporeweave",
            .param1 = {5.0, 10.0, 15.0, 20.0, 25.0, 30.0, 33.0, 38.0, 44.0, 50.0},
            .param2 = {1.0, 1.0, 1.0, 2.0, 2.0, 2.0, 2.0, 3.0, 3.0, 3.0},
            .param3 = {2.0, 2.0, 3.0, 3.0, 3.0, 4.0, 4.0, 4.0, 5.0, 5.0}})},
      {"hollowbone_ring", "Hollowbone Ring", "Deployed constructs feed their master.", S::secondary,
       R::rare, 3, 3,
       passive<GenericItemPassive>(
           "hollowbone_passive", "Construct Drain", "Deploy entity damage heals owner.", T::deploy,
           {.passiveType = "deploy_lifesteal",
            .param1 = {0.02, 0.05, 0.07, 0.1, 0.15, 0.18, 0.21, 0.24, 0.27, 0.3}})},
      {"woundkeeper_blade", "Lingerkeep Blade", "Damage effects linger far longer.", S::mainHand,
       R::common, 3, 4,
       passive<DurationExtensionPassive>("woundkeeper_passive", "Lingering Harm",
                                         "DoT and Zone effects last longer.", T::dot,
                                         {.bonusTurnsPerRank = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3}})},
      // tuning
      {"stormcaller_lens", "Stormcaller Lens", "Projectile energy fractures into disruptive waves.",
       S::head, R::rare, 3, 5,
       passive<PostDamageProcPassive>("stormcaller_passive", "Disruptive Shot",
                                      "Projectile hits may debuff targets.", T::projectile,
                                      {.procType = PostDamageProcType::randomStatDebuff,
                                       .chancePerRank = {6, 9, 12, 15, 19, 23, 27, 31, 36, 42},
                                       .valuePerRank = {1, 2, 2, 3, 3, 3, 4, 4, 5, 5},
                                       .durationPerRank = {1, 1, 1, 1, 2, 2, 2, 2, 2, 3}})},
      // tuning
      {"runewall_buckler", "Runewall Buckler", "Shields grow stronger and detonate when broken.",
       S::secondary, R::rare, 3, 6,
       passive<ShieldModifierPassive>(
           "runewall_passive", "Containment Runes", "Shield HP bonus and break explosion.",
           T::shield,
           {.shieldHpBonusPerRank = {0.05, 0.1, 0.14, 0.18, 0.24, 0.3, 0.35, 0.4, 0.45, 0.5},
            .breakDamagePerRank = {3, 6, 9, 12, 16, 20, 23, 26, 30, 33},
            .stunThresholdRank = 5})},
      // tuning
      {"voidthread_mantle", "Voidthread Mantle", "Magic flows easier and pierces deeper.", S::body,
       R::common, 3, 7,
       passive<TagDefPenPassive>(
           "voidthread_passive",
           "Void Weave", "Magic abilities penetrate defense.", T::magic,
           {.penPerRank = {0.04, 0.08, 0.12, 0.16, 0.2, 0.24, 0.28, 0.32, 0.38, 0.45},
            .energyReduction = {1, 1, 2, 2, 3, 3, 4, 5, 6, 8}})},
      {"sanguine_fang", "Leech Fang", "Life stolen overflows into protective barriers.",
       S::secondary, R::epic, 3, 8,
       passive<LifestealModifierPassive>(
           "sanguine_passive", "Life Overflow", "Lifesteal bonus and overheal-to-shield.",
           T::lifesteal,
           {.lifestealBonusPerRank = {0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5},
            .overhealToShieldPerRank = {0.0, 0.0, 0.0, 0.0, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}})},
      {"clockwork_compass", "Clockwork Compass", "Exploiting weakness sharpens your instincts.",
       S::secondary, R::rare, 3, 9,
       passive<DebuffTriggerPassive>("clockwork_passive", "Exploit Weakness",
                                     "Gain stats when debuffing enemies.", T::debuff,
                                     {.atkBoostPerRank = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5},
                                      .spdBoostPerRank = {0, 0, 0, 1, 1, 2, 3, 4, 4, 5},
                                      .boostDurationPerRank = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}})},
      // 30
      {"chronoshard_pendant", "Chronoshard Pendant", "Explosions echo across moments.",
       S::secondary, R::epic, 3, 10,
       passive<GenericItemPassive>(
           "chronoshard_passive", "Temporal Echo", "Delayed effects deal more and may duplicate.",
           T::delayed,
           {.passiveType = "chronoshard",
            .param1 = {0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5, 0.6},
            .param2 = {0.0, 0.0, 5.0, 8.0, 15.0, 20.0, 25.0, 28.0, 32.0, 35.0},
            .param3 = {0.0, 0.0, 40.0, 45.0, 50.0, 55.0, 60.0, 65.0, 70.0, 75.0},
            .thresholdRank = 3})},
      {"rootweaver_seed", "Rootweaver Seed", "Recovery breeds retaliation.", S::secondary, R::rare,
       3, 11,
       passive<HealModifierPassive>("rootweaver_passive", "Thorn Growth",
                                    "Heal ticks create thorn charges.", T::heal,
                                    {.thornDamagePerRank = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12},
                                     .thornMaxChargesPerRank = {2, 2, 3, 3, 3, 4, 4, 4, 5, 5}})},
      {"echosteel_visor", "Echosteel Visor", "Critical strikes ring with devastating force.",
       S::head, R::epic, 3, 12,
       passive<CritModifierPassive>(
           "echosteel_passive", "Resonant Strike", "Crits deal bonus damage and may debuff/stun.",
           T::crit,
           {.critDamageBonusPerRank = {0.05, 0.07, 0.09, 0.11, 0.15, 0.18, 0.21, 0.24, 0.27, 0.3},
            .defDebuffPerRank = {0, 0, 0, 0, 3, 3, 4, 4, 5, 5},
            .debuffThresholdRank = 5,
            .stunThresholdRank = 10})},
      {"swarmkeeper_totem", "Swarmkeeper's Totem",
       "Fallen constructs rise again, diminished but persistent.", S::secondary, R::legendary, 3,
       13,
       passive<GenericItemPassive>(
           "swarmkeeper_passive", "Undying Swarm", "Expired summons may respawn.", T::summon,
           {.passiveType = "swarmkeeper",
            .param1 = {5.0, 8.0, 11.0, 14.0, 20.0, 24.0, 28.0, 32.0, 36.0, 40.0},
            .param2 = {50.0, 52.0, 54.0, 56.0, 60.0, 63.0, 66.0, 70.0, 72.0, 75.0},
            .param3 = {1.0, 1.0, 1.0, 2.0, 2.0, 2.0, 2.0, 3.0, 3.0, 3.0}})},
      {"stormvein_conduit", "Stormvein Conduit", "Lightning does not merely strike -- it lingers.",
       S::secondary, R::common, 3, 14,
       passive<ChainDamagePassive>("stormvein_passive", "Chain Lightning",
                                   "Electric damage chains a secondary shock.", T::electric,
                                   {.chainPercentPerRank = {8, 12, 16, 20, 25, 30, 35, 40, 45, 50},
                                    .stunChancePerRank = {0, 0, 0, 5, 8, 10, 12, 15, 18, 25}})},
      {"riftstone_anchor", "Riftstone Anchor", "Zones erupt on creation and collapse with force.",
       S::secondary, R::common, 3, 15,
       passive<TickModifierPassive>(
           "riftstone_passive", "Eruption & Collapse",
           "Zone first and last ticks deal bonus damage.", T::zone,
           {.modType = TickModType::zoneBookend,
            .valuePerRank = {2.0, 4.0, 6.0, 8.0, 10.0, 13.0, 16.0, 19.0, 22.0, 25.0}})},
      {"crimson_lace_wraps", "Leechhide Wraps", "Every feeding tick saps the foe's armour.",
       S::mainHand, R::common, 4, 0,
       passive<TickModifierPassive>(
           "crimson_lace_passive", "Sapping Grip", "Leech ticks reduce target DEF.", T::leech,
           {.modType = TickModType::leechDefShred,
            .valuePerRank = {0.3, 0.5, 0.7, 0.9, 1.0, 1.2, 1.4, 1.6, 1.8, 2.0}})},
      // tuning
      {"aetherweave_circlet", "Aetherweave Circlet", "Aether abilities return surplus aether.",
       S::head, R::rare, 4, 1,
       passive<EnergyRefundPassive>(
           "aetherweave_passive", "Aether Refund", "Aether abilities restore aether.", T::aether,
           {.refundPerRank = {2, 3, 4, 5, 6, 8, 9, 10, 12, 15},
            .chancePerRank = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100}})},
      // tuning
      {"ironbark_thorn", "Ironbark Thorn", "Those who stand firm strike harder.", S::mainHand,
       R::common, 4, 2,
       passive<TagDefScalingPassive>(
           "ironbark_passive", "Ironbark Fortitude", "Nature abilities scale with DEF.", T::nature,
           {.scalingPerRank = {0.03, 0.06, 0.09, 0.12, 0.15, 0.19, 0.23, 0.27, 0.31, 0.38}})},
      // tuning
      {"gearspring_dial", "Gearspring Dial", "Efficiency breeds efficiency.", S::secondary,
       R::common, 4, 3,
       passive<EnergyRefundPassive>("gearspring_passive", "Kinetic Recycling",
                                    "Tech abilities may refund aether.", T::tech,
                                    {.refundPerRank = {4, 5, 6, 7, 8, 10, 11, 12, 14, 16},
                                     .chancePerRank = {30, 35, 40, 45, 50, 55, 60, 65, 70, 80}})},
      // 40
      // tuning
      {"mirrorscale_aegis", "Mirrorscale Aegis", "Reflected violence weakens the attacker.",
       S::secondary, R::common, 4, 4,
       passive<ReflectDebuffPassive>("mirrorscale_passive", "Mirror Curse",
                                     "Reflected damage debuffs attacker ATK.", T::reflect,
                                     {.atkDebuffPerRank = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4},
                                      .debuffDurationPerRank = {1, 1, 1, 1, 2, 2, 2, 2, 2, 3}})},
      {"thunderjaw_crown", "Thunderjaw Crown", "Helpless prey invites the killing blow.", S::head,
       R::rare, 4, 5,
       passive<ConditionalDamageBonusPassive>(
           "thunderjaw_passive", "Predator Instinct", "Deal bonus damage to stunned targets.",
           T::stun,
           {.percentBonusPerRank = {0.05, 0.08, 0.11, 0.14, 0.18, 0.22, 0.26, 0.3, 0.35, 0.4},
            .condition = DamageCondition::targetStunned,
            .requiresTag = false})},
      // tuning
      {"phantomweave_sash", "Phantomweave Sash", "Dodge not to flee -- dodge to strike.", S::body,
       R::rare, 4, 6,
       passive<DodgeCounterPassive>("phantomweave_passive", "Phantom Counter",
                                    "Dodge triggers a counter-attack.", T::evasion,
                                    {.damagePerRank = {4, 5, 6, 8, 10, 11, 13, 15, 17, 20},
                                     .chancePerRank = {20, 25, 30, 35, 40, 45, 50, 55, 60, 70}})},
      {"tidebreaker_crest", "Tidebreaker Crest", "The tide builds slowly, but breaks everything.",
       S::secondary, R::rare, 4, 7,
       passive<GenericItemPassive>(
           "tidebreaker_passive", "Rising Tide", "Momentum effects build faster and burst.",
           T::momentum,
           {.passiveType = "tidebreaker",
            .param1 = {2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 12.0},
            .param2 = {5.0, 7.0, 9.0, 12.0, 15.0, 18.0, 22.0, 26.0, 30.0, 35.0}})},
      // tuning
      {"wardstone_pillar", "Wardstone Pillar", "Every enchantment carries protection.",
       S::secondary, R::common, 4, 8,
       passive<BuffShieldPassive>("wardstone_passive", "Ward Shield",
                                  "Buff abilities grant a small shield.", T::buff,
                                  {.shieldHpPerRank = {3, 4, 5, 7, 9, 11, 13, 15, 17, 20}})},
      {"ashveil_lantern", "Ashveil Lantern", "Enemies within the haze cannot see clearly.",
       S::secondary, R::rare, 4, 9,
       passive<TickModifierPassive>(
           "ashveil_passive", "Choking Ash", "Zone ticks may blind targets.", T::zone,
           {.modType = TickModType::zoneBlind,
            .valuePerRank = {8.0, 11.0, 14.0, 17.0, 20.0, 24.0, 28.0, 32.0, 36.0, 40.0}})},
      {"scourgebrand_manacle", "Scourgebrand Manacle",
       "The weaker the prey, the harder the leech feeds.", S::mainHand, R::epic, 4, 10,
       passive<TickModifierPassive>(
           "scourgebrand_passive", "Drain Dry", "Leech damage scales with missing HP.", T::leech,
           {.modType = TickModType::leechExecute,
            .valuePerRank = {0.1, 0.15, 0.2, 0.25, 0.3, 0.38, 0.46, 0.55, 0.65, 0.8}})},
      {"sparkcoil_gauntlet", "Sparkcoil Gauntlet", "Shocked muscles refuse to respond.",
       S::mainHand, R::epic, 4, 11,
       passive<StunExtensionPassive>("sparkcoil_passive", "Paralytic Shock",
                                     "Electric hits may extend stun.", T::electric,
                                     {.chancePerRank = {5, 7, 9, 11, 14, 17, 20, 23, 26, 30}})},
      {"veilshard_brooch", "Veilshard Brooch", "Aether energy finds its mark through illusions.",
       S::secondary, R::rare, 4, 12,
       passive<EvasionBypassPassive>("veilshard_passive", "Veil Pierce",
                                     "Aether abilities ignore evasion.", T::aether,
                                     {.bypassPerRank = {5, 8, 12, 16, 20, 25, 30, 35, 40, 50}})},
      // tuning
      {"deeproot_fetish", "Deeproot Fetish", "Every nature-blessed strike returns vitality.",
       S::secondary, R::common, 4, 13,
       passive<PostDamageProcPassive>(
           "deeproot_passive", "Root Drain", "Nature damage heals user.", T::nature,
           {.procType = PostDamageProcType::selfHealPercent,
            .chancePerRank = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
            .valuePerRank = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}})},
      // 50
      {"forgecog_wrench", "Forgecog Wrench", "Deployed machines run longer.", S::mainHand,
       R::common, 4, 14,
       passive<DurationExtensionPassive>(
           "forgecog_passive", "Overclocked", "Tech deploy entities last longer.", T::tech,
           {.bonusTurnsPerRank = {0, 0, 1, 1, 1, 1, 2, 2, 2, 3}, .requiredTags = {T::deploy}})},
      // tuning
      {"razortide_band", "Razortide Band", "Armor means nothing to a blade that cuts through.",
       S::mainHand, R::common, 4, 15,
       passive<TagDefPenPassive>(
           "razortide_passive", "Armor Pierce", "Melee attacks penetrate defense.", T::melee,
           {.penPerRank = {0.04, 0.08, 0.12, 0.16, 0.2, 0.24, 0.28, 0.33, 0.38, 0.45}})},
      // tuning
      {"wyrmscale_cuirass", "Wyrmscale Cuirass",
       "Every lingering harm grows worse beside the others.", S::body, R::legendary, 5, 0,
       passive<TickModifierPassive>(
           "wyrmscale_passive", "Festering Synergy", "DoT ticks deal bonus per other active DoTs.",
           T::dot,
           {.modType = TickModType::dotSynergy,
            .valuePerRank = {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}})},
      {"glintbarrel_scope", "Glintbarrel Scope", "Each shot refines the aim for the next.", S::head,
       R::rare, 5, 1,
       passive<GenericItemPassive>("glintbarrel_passive", "Lock-On",
                                   "Consecutive projectiles deal more damage.", T::projectile,
                                   {.passiveType = "glintbarrel",
                                    .param1 = {2.0, 2.0, 3.0, 3.0, 4.0, 4.0, 5.0, 5.0, 6.0, 6.0},
                                    .param2 = {2.0, 2.0, 2.0, 3.0, 3.0, 3.0, 3.0, 4.0, 4.0, 5.0}})},
      {"ashen_phylactery", "Ashen Phylactery", "Its dying curse weakens those it burns.",
       S::secondary, R::common, 5, 2,
       passive<PostDamageProcPassive>(
           "ashen_passive", "Ash Curse", "Fire hits apply ATK debuff.", T::fire,
           {.procType = PostDamageProcType::atkDebuff,
            .chancePerRank = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
            .valuePerRank = {1, 1, 1, 1, 2, 2, 2, 3, 3, 3},
            .durationPerRank = {1, 1, 1, 2, 2, 2, 2, 2, 2, 3}})},
      {"oathkeepers_seal", "Oathkeeper's Seal", "Those who guard themselves fight with conviction.",
       S::secondary, R::epic, 5, 3,
       passive<ConditionalDamageBonusPassive>(
           "oathkeeper_passive", "Conviction", "Attacks deal bonus damage while shielded.",
           T::shield,
           {.flatBonusPerRank = {2, 3, 4, 5, 7, 8, 10, 12, 14, 15},
            .condition = DamageCondition::ownerShielded,
            .requiresTag = false})},
      {"hollowlight_lantern", "Hollowlight Lantern", "Where healing flows, corruption recedes.",
       S::secondary, R::common, 5, 4,
       passive<HealModifierPassive>(
           "hollowlight_passive", "Purifying Light", "Heal ticks cleanse debuffs.", T::heal,
           {.cleanseChancePerRank = {10, 15, 20, 25, 30, 38, 46, 55, 70, 100}})},
      {"nightfang_choker", "Nightfang Choker", "They can sense the life fading from weakened prey.",
       S::secondary, R::rare, 5, 5,
       passive<ConditionalDamageBonusPassive>(
           "nightfang_passive", "Feeding Instinct",
           "Lifesteal attacks deal bonus vs low HP targets.", T::lifesteal,
           {.flatBonusPerRank = {3, 4, 5, 6, 8, 10, 12, 14, 16, 20},
            .condition = DamageCondition::targetLowHp})},
      {"runethread_loom", "Runethread Loom", "Constructs linked by threads fight in concert.",
       S::secondary, R::epic, 5, 6,
       passive<GenericItemPassive>("runethread_passive", "Thread Link",
                                   "Deploy entities deal bonus per other deploy.", T::deploy,
                                   {.passiveType = "runethread",
                                    .param1 = {1.0, 2.0, 3.0, 3.0, 4.0, 5.0, 5.0, 6.0, 7.0, 8.0}})},
      {"dustwalkers_greaves", "Dustwalker's Greaves", "After the killing blow, they vanish.",
       S::body, R::rare, 5, 7,
       passive<CritModifierPassive>(
           "dustwalker_passive", "Dust Fade", "Gain evasion after landing a crit.", T::crit,
           {.critDamageBonusPerRank = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
            .evasionBonusPerRank = {8, 10, 12, 14, 18, 20, 24, 28, 32, 35}})},
      // 60
      // tuning
      {"galewind_anklet", "Galewind Anklet", "The wind bends around you when you move.",
       S::secondary, R::common, 2, 4,
       passive<DodgeCounterPassive>("galewind_passive", "Tailwind",
                                    "Dodging grants a swift counter-strike.", T::evasion,
                                    {.damagePerRank = {3, 4, 5, 6, 8, 9, 10, 12, 14, 16},
                                     .chancePerRank = {15, 20, 25, 30, 35, 40, 45, 50, 55, 60}})},
      // tuning
      {"obsidian_whetstone", "Obsidian Whetstone", "Volcanic glass hones flames to a cutting edge.",
       S::mainHand, R::common, 2, 5,
       passive<TagDefPenPassive>(
           "obsidian_whet_passive", "Searing Edge", "Fire abilities penetrate defense.", T::fire,
           {.penPerRank = {0.05, 0.09, 0.13, 0.17, 0.21, 0.25, 0.29, 0.33, 0.38, 0.44}})},
      {"thornveil_bracer", "Thornveil Bracer", "Those who strike you feel the forest bite back.",
       S::secondary, R::rare, 2, 6,
       passive<ReflectDebuffPassive>("thornveil_passive", "Briar Curse",
                                     "Reflected damage debuffs attacker ATK.", T::reflect,
                                     {.atkDebuffPerRank = {1, 1, 2, 2, 3, 3, 3, 4, 4, 5},
                                      .debuffDurationPerRank = {1, 1, 1, 2, 2, 2, 2, 2, 2, 3}})},
      {"cinderspark_flask", "Cinderspark Flask", "One spark ignites a hundred embers.",
       S::secondary, R::common, 2, 7,
       passive<TickModifierPassive>(
           "cinderspark_passive", "Spreading Embers", "DoT ticks deal bonus per other active DoTs.",
           T::dot,
           {.modType = TickModType::dotSynergy,
            .valuePerRank = {0.5, 0.8, 1.0, 1.0, 2.0, 2.0, 3.0, 3.0, 4.0, 4.0}})},
      {"ironcrest_signet", "Ironcrest Signet", "Forged from the last bolt of a fortress gate.",
       S::secondary, R::rare, 2, 8,
       passive<TagDefScalingPassive>(
           "ironcrest_passive", "Ironclad Force", "Melee attacks scale with DEF.", T::melee,
           {.scalingPerRank = {0.04, 0.08, 0.12, 0.16, 0.2, 0.25, 0.3, 0.35, 0.4, 0.5}})},
      {"voltspine_capacitor", "Voltspine Capacitor",
       "Excess charge cycles back through the circuits.", S::secondary, R::rare, 2, 9,
       passive<EnergyRefundPassive>(
           "voltspine_passive", "Arc Recycle", "Electric abilities restore aether.", T::electric,
           {.refundPerRank = {3, 4, 5, 6, 8, 9, 10, 12, 14, 18},
            .chancePerRank = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100}})},
      {"mistwalkers_charm", "Mistwalker's Charm",
       "Between heartbeats, you step sideways through the mist.", S::secondary, R::epic, 2, 10,
       passive<DodgeCounterPassive>("mistwalker_passive", "Mist Step",
                                    "Dodge triggers a powerful counter-strike.", T::evasion,
                                    {.damagePerRank = {5, 6, 8, 10, 12, 14, 16, 18, 20, 25},
                                     .chancePerRank = {30, 35, 40, 50, 55, 65, 70, 80, 90, 100}})},
      // tuning
      {"bonescribe_fetish", "Bonescribe Fetish",
       "Ancient bone-carved runes that deepen every drain.", S::secondary, R::common, 2, 11,
       passive<TagDamageBonusPassive>(
           "bonescribe_passive", "Deep Drain", "Leech abilities deal bonus damage.", T::leech,
           {.bonusPerRank = {0.03, 0.06, 0.09, 0.12, 0.16, 0.2, 0.24, 0.28, 0.33, 0.4}})},
      {"gilded_runeclip", "Gilded Runeclip",
       "Every enchantment weaves a layer of golden protection.", S::head, R::rare, 2, 12,
       passive<BuffShieldPassive>("gilded_passive", "Golden Ward", "Buff abilities grant a shield.",
                                  T::buff,
                                  {.shieldHpPerRank = {4, 6, 8, 10, 13, 16, 18, 21, 24, 28}})},
      // tuning
      {"gravewardens_effigy", "Gravewarden's Effigy", "The dead serve longer than the living.",
       S::secondary, R::epic, 2, 13,
       passive<GenericItemPassive>(
           "gravewarden_passive", "Deathless Vigil", "Expired summons may respawn.", T::summon,
           {.passiveType = "swarmkeeper",
            .param1 = {4.0, 6.0, 8.0, 10.0, 14.0, 17.0, 20.0, 23.0, 26.0, 30.0},
            .param2 = {40.0, 42.0, 44.0, 46.0, 50.0, 52.0, 55.0, 58.0, 60.0, 62.0},
            .param3 = {1.0, 1.0, 1.0, 1.0, 2.0, 2.0, 2.0, 2.0, 3.0, 3.0}})},
      // 70
      // tuning
      {"pulsevein_coil", "Pulsevein Coil",
       "A conduit of ceaseless voltage that paralyzes all it touches.", S::secondary, R::legendary,
       2, 14,
       passive<ChainDamagePassive>("pulsevein_passive", "Overload Arc",
                                   "Electric damage chains a devastating shock.", T::electric,
                                   {.chainPercentPerRank = {15, 20, 25, 30, 36, 42, 48, 55, 62, 70},
                                    .stunChancePerRank = {5, 8, 10, 12, 15, 18, 20, 23, 26, 30}})},
      {"aetherium_prism", "Aetherium Prism",
       "Focuses raw aether into a beam that shatters all resistance.", S::head, R::legendary, 2, 15,
       passive<TagDefPenPassive>(
           "aetherium_passive", "Prismatic Pierce",
           "Magic abilities shatter defense and reduce cost.", T::magic,
           {.penPerRank = {0.06, 0.12, 0.18, 0.24, 0.3, 0.36, 0.42, 0.48, 0.55, 0.65},
            .energyReduction = {1, 2, 3, 4, 5, 6, 8, 10, 12, 15}})},
      {"shadeborn_wraps", "Shadeborn Wraps",
       "Dark-stained bandages that drink in the life of the struck.", S::mainHand, R::common, 5, 8,
       passive<PostDamageProcPassive>(
           "shadeborn_passive", "Shadow Siphon", "Melee damage heals user.", T::melee,
           {.procType = PostDamageProcType::selfHealPercent,
            .chancePerRank = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
            .valuePerRank = {3, 5, 7, 9, 12, 14, 16, 19, 22, 25}})},
      // tuning
      {"verdant_censer", "Verdant Censer",
       "Incense smoke blooms into barbed vines around the healed.", S::secondary, R::rare, 5, 9,
       passive<HealModifierPassive>("verdant_passive", "Incense Thorns",
                                    "Heal ticks create thorn charges.", T::heal,
                                    {.thornDamagePerRank = {2, 3, 3, 4, 5, 6, 7, 8, 9, 11},
                                     .thornMaxChargesPerRank = {1, 2, 2, 3, 3, 3, 4, 4, 4, 5}})},
      {"frostmarrow_shard", "Frostmarrow Shard",
       "A sliver of frozen marrow that numbs whatever it strikes.", S::secondary, R::epic, 5, 10,
       passive<PostDamageProcPassive>("frostmarrow_passive", "Marrow Chill",
                                      "Projectile hits may debuff targets.", T::projectile,
                                      {.procType = PostDamageProcType::randomStatDebuff,
                                       .chancePerRank = {8, 12, 16, 20, 25, 30, 35, 40, 48, 55},
                                       .valuePerRank = {2, 2, 3, 3, 4, 4, 5, 5, 6, 7},
                                       .durationPerRank = {1, 1, 1, 2, 2, 2, 2, 2, 3, 3}})},
      {"runeforged_aegis", "Runeforged Aegis",
       "Rune-branded iron that detonates when its wards shatter.", S::body, R::rare, 5, 11,
       passive<ShieldModifierPassive>(
           "runeforged_passive", "Rune Detonation", "Shield HP bonus and break explosion.",
           T::shield,
           {.shieldHpBonusPerRank = {0.06, 0.12, 0.15, 0.2, 0.28, 0.33, 0.38, 0.42, 0.48, 0.55},
            .breakDamagePerRank = {4, 7, 10, 14, 18, 22, 25, 28, 32, 35},
            .stunThresholdRank = 4})},
      // tuning
      {"dreadfang_idol", "Dreadfang Idol", "A serpent-carved fetish that magnifies every toxin.",
       S::secondary, R::epic, 5, 12,
       passive<TagDamageBonusPassive>(
           "dreadfang_passive", "Venom Amplifier", "Poison abilities deal bonus damage.", T::poison,
           {.bonusPerRank = {0.05, 0.1, 0.15, 0.2, 0.26, 0.32, 0.38, 0.45, 0.52, 0.6}})},
      // tuning
      {"skyreavers_crest", "Skyreaver's Crest",
       "The higher you strike, the harder you are to catch.", S::head, R::legendary, 5, 13,
       passive<CritModifierPassive>(
           "skyreaver_passive", "Skyreave", "Crits deal bonus damage and grant evasion.", T::crit,
           {.critDamageBonusPerRank = {0.06, 0.09, 0.12, 0.15, 0.2, 0.24, 0.28, 0.32, 0.36, 0.4},
            .evasionBonusPerRank = {5, 6, 8, 10, 12, 14, 16, 18, 20, 25}})},
      {"ironvow_gauntlet", "Ironvow Gauntlet",
       "An oath etched in iron: every blow carries conviction.", S::mainHand, R::common, 5, 14,
       passive<TagDamageBonusPassive>(
           "ironvow_passive", "Sworn Strike", "Melee abilities deal bonus damage.", T::melee,
           {.bonusPerRank = {0.04, 0.08, 0.12, 0.16, 0.22, 0.28, 0.34, 0.4, 0.48, 0.55}})},
      // tuning
      {"aetherwell_chalice", "Aetherwell Chalice", "Liquid aether purifies body and spirit alike.",
       S::secondary, R::legendary, 5, 15,
       passive<HealModifierPassive>(
           "aetherwell_passive", "Aether Purge", "Heal ticks cleanse debuffs.", T::heal,
           {.cleanseChancePerRank = {15, 22, 30, 38, 46, 55, 64, 74, 86, 100}})},
      // 80
      {"runesmiths_oil", "Runesmith's Oil", "Ancient lubricant that preserves runic bindings.",
       S::secondary, R::rare, 5, 8,
       passive<CooldownReductionPassive>("runesmiths_oil_passive", "Oiled Bindings",
                                         "All your ability cooldowns are 1 turn shorter.", T::buff,
                                         {.turns = 1})},
      {"eternal_whetstone", "Eternal Whetstone", "A sharpening stone that never wears down.",
       S::secondary, R::epic, 5, 9,
       passive<CooldownReductionPassive>("eternal_whetstone_passive", "Eternal Edge",
                                         "All your ability cooldowns are 2 turns shorter.", T::buff,
                                         {.turns = 2})},
  };
  std::vector<ItemPtr> v;
  // 20 stat rows plus 62 ranked rows. The number only sets the capacity, so a wrong value costs a
  // reallocation or some spare memory and does not change the result. Keep it in step with the
  // tables anyway, as it doubles as a statement of the expected size.
  v.reserve(82);
  // The stat items must be appended first. Their row number is then also their final position,
  // which the first 20 accessors rely on.
  for (const StatRow& row : statRows) v.push_back(statItem(row));
  // Ranked row i lands at position 20 + i: row 0 becomes item 20 and row 61 becomes item 81. One
  // more stat row would push each ranked item up by one, so all the accessors from 20 onwards
  // would return the neighbour of the item they name.
  for (const RankedRow& row : rankedRows) v.push_back(rankedItem(row));
  // The local vector is moved or built in place for the caller, so the Item objects are not
  // duplicated. The row tables end here, and the finished items do not refer back to them.
  return v;
}

}  // namespace

// Owns the one shared list that all the accessors below index into. It returns a reference, so
// callers neither copy the vector nor keep it alive, and repeated calls hand out the same Item
// objects. Two catalogue items can therefore be compared by pointer.
const std::vector<ItemPtr>& Item::allItems() {
  // Built on the first call and not at program start, so code that runs during the initialisation
  // of other globals can already use it. The language guarantees that concurrent first calls wait
  // for one single build. If build throws, the next call tries again.
  static const std::vector<ItemPtr> list = build();
  return list;
}

// The accessors from here on pair a name with a fixed position. Nothing compares the name with the
// id at that position, so inserting, removing or reordering a row silently makes them return other
// items. The first accessor called also pays for building the whole list.
const ItemPtr& Item::ironSword() {
  // Plain indexing without a range check. That holds because the index is a constant below 82 and
  // the list never changes size once it is built.
  return allItems()[0];
}
const ItemPtr& Item::runicFang() {
  return allItems()[1];
}
// The id is bear_claw_gauntlet, while players see Ursine Gauntlet. A search by display name would
// miss it, so use the id or this accessor.
const ItemPtr& Item::bearClawGauntlet() {
  return allItems()[2];
}
const ItemPtr& Item::voidBlade() {
  return allItems()[3];
}
// Shown to players as Storm-Caller, which is easy to confuse with the Stormcaller Lens at position
// 25. Its passive shares the display name Chain Lightning with the one on Stormvein Conduit, but
// the two have different ids and different effect types.
const ItemPtr& Item::thunderHammer() {
  return allItems()[4];
}
const ItemPtr& Item::woodenBuckler() {
  return allItems()[5];
}
// Shown as Ancient Shell. It is a rare item without a passive, so rarity does not tell whether the
// passive list is empty.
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
// Its passive carries a real number, healAmount = 5, and the card text repeats the 5 by hand. A
// balance change has to edit both, or the card no longer matches the effect.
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
// Three names meet here: the accessor, the id ring_regen and the display name Ring of Vitality. As
// with Druid Robes, the heal amount of 3 appears once as a value and once in the text.
const ItemPtr& Item::ringOfRegeneration() {
  return allItems()[18];
}
// Last of the stat items, and so the last one with a level cap of 5. The next accessor crosses
// into the ranked table.
const ItemPtr& Item::chronosPendant() {
  return allItems()[19];
}
// First row of the ranked table. Its two columns work together: read as percentages, the first
// entries give a 10% chance of a hit worth 30%, about 3% extra on average, and the last entries
// give a certain second hit at full strength.
const ItemPtr& Item::ironbloomGauntlet() {
  return allItems()[20];
}
// The bonus table holds fractions, so 0.03 to 0.42 means 3% to 42%. Chance tables such as the one
// on Ironbloom Gauntlet hold whole percentages from 10 to 100. Copying numbers from one kind of
// table to the other is off by a factor of 100.
const ItemPtr& Item::emberheartTalisman() {
  return allItems()[21];
}
// A generic passive is told apart by its passiveType text, and param1 to param3 have no meaning of
// their own without it. The compiler cannot check that text, so a misspelled one still builds.
const ItemPtr& Item::sporeweaveCharm() {
  return allItems()[22];
}
// Its passiveType is deploy_lifesteal, which resembles neither the item id nor the passive id. The
// three strings are independent of each other and have to be kept apart when searching.
const ItemPtr& Item::hollowboneRing() {
  return allItems()[23];
}
// Displayed as Lingerkeep Blade. The table starts with two zeros, so the first extra turn arrives
// with the third entry and the top entry gives three.
const ItemPtr& Item::woundkeeperBlade() {
  return allItems()[24];
}
// The three tables are read side by side, one column per rank. The fifth column gives a chance of
// 19, a value of 3 and a duration of 2, so an edit to one table should be judged together with the
// other two.
const ItemPtr& Item::stormcallerLens() {
  return allItems()[25];
}
const ItemPtr& Item::runewallBuckler() {
  return allItems()[26];
}
// Uses the defence penetration passive with its optional second table, energyReduction. Razortide
// Band and Obsidian Whetstone use the same type without that table and so set penetration only.
const ItemPtr& Item::voidthreadMantle() {
  return allItems()[27];
}
// Shown as Leech Fang. The lifesteal bonus grows from the first entry, but the overheal table is
// zero for four entries and then starts at 0.5, so the second half of the effect first appears
// with the fifth.
const ItemPtr& Item::sanguineFang() {
  return allItems()[28];
}
const ItemPtr& Item::clockworkCompass() {
  return allItems()[29];
}
// The threshold rank of 3 agrees with the two leading zeros in param2 and param3. Moving the point
// where the second effect starts means changing the threshold and both tables together.
const ItemPtr& Item::chronoshardPendant() {
  return allItems()[30];
}
const ItemPtr& Item::rootweaverSeed() {
  return allItems()[31];
}
// Two thresholds apply. The debuff threshold of 5 agrees with four leading zeros in the defence
// table, and the stun threshold of 10 equals the level cap, so only a fully levelled item reaches
// it.
const ItemPtr& Item::echosteelVisor() {
  return allItems()[32];
}
// Its passiveType text is also used by Gravewarden's Effigy, with other numbers. Renaming the text
// here alone would separate two items that are meant to be handled alike.
const ItemPtr& Item::swarmkeeperTotem() {
  return allItems()[33];
}
const ItemPtr& Item::stormveinConduit() {
  return allItems()[34];
}
// A tick passive has one value table whose unit depends on modType. The 2 to 25 used here for zone
// bookends cannot be compared with the 0.1 to 0.8 of Scourgebrand Manacle, although both use the
// same effect type.
const ItemPtr& Item::riftstoneAnchor() {
  return allItems()[35];
}
// Displayed as Leechhide Wraps. The id and the passive id keep the other wording, so changing the
// display text does not disturb the key.
const ItemPtr& Item::crimsonLaceWraps() {
  return allItems()[36];
}
// All the chances are 100, so only the refund amount grows with rank. The table is still written
// out in full because the same passive type is used with real chances by Gearspring Dial.
const ItemPtr& Item::aetherweaveCirclet() {
  return allItems()[37];
}
const ItemPtr& Item::ironbarkThorn() {
  return allItems()[38];
}
// Chance and amount both rise, so the average refund grows faster than either table suggests: 30%
// of 4 is 1.2 at the start, and 80% of 16 is 12.8 at the end.
const ItemPtr& Item::gearspringDial() {
  return allItems()[39];
}
const ItemPtr& Item::mirrorscaleAegis() {
  return allItems()[40];
}
// Sets requiresTag to false beside the stun tag, so the condition on the target is meant to decide
// and not the tag of the ability used. The bonus is a fraction table, while Oathkeeper's Seal and
// Nightfang Choker fill the flat table of the same type.
const ItemPtr& Item::thunderjawCrown() {
  return allItems()[41];
}
// One of three dodge counters that differ in numbers only. Chance times damage gives the average
// per dodge: 20% of 4 is 0.8 at the first entry, and 70% of 20 is 14 at the last.
const ItemPtr& Item::phantomweaveSash() {
  return allItems()[42];
}
// A generic passive that fills two parameters and leaves param3 at its default. How many
// parameters are needed depends on the passiveType, so do not treat the missing one as a gap to be
// filled.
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
// The proc type makes the value table a percentage of the damage: at the last entry, a hit for 50
// returns 10. No duration table is given, unlike in the debuff rows of the same passive type.
const ItemPtr& Item::deeprootFetish() {
  return allItems()[49];
}
// Needs a second tag besides tech: requiredTags lists deploy, which narrows the extension to
// abilities that carry both. Lingerkeep Blade uses the same passive type without that list.
const ItemPtr& Item::forgecogWrench() {
  return allItems()[50];
}
const ItemPtr& Item::razortideBand() {
  return allItems()[51];
}
// The value counts once per other active effect. With three running, each tick has two others, so
// the top entry of 8 adds 16. Cinderspark Flask uses the same mode with a top entry of 4 and would
// add 8.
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
// Leaves requiresTag at its default, whereas the other two conditional damage items set it to
// false. Its text limits the bonus to lifesteal attacks, so check that default before copying this
// row for an item without such a limit.
const ItemPtr& Item::nightfangChoker() {
  return allItems()[57];
}
// Neighbouring entries can be equal: the third and fourth are both 3, and the sixth and seventh
// are both 5. Those level steps bring no gain from this table.
const ItemPtr& Item::runethreadLoom() {
  return allItems()[58];
}
// The crit damage table is written out as ten zeros, so this item gives evasion only. Skyreaver's
// Crest fills both tables of the same passive type.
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
// Scales with the wearer's own defence, so its worth depends on the other equipment. At the last
// entry of 0.5, a defence of 40 contributes 20, while at the first entry of 0.04 it contributes
// 1.6.
const ItemPtr& Item::ironcrestSignet() {
  return allItems()[64];
}
const ItemPtr& Item::voltspineCapacitor() {
  return allItems()[65];
}
// Strongest of the three dodge counters. Its chance reaches 100 at the last entry, where each
// dodge is worth the full 25, against an average of 9.6 for Galewind Anklet at the same rank.
const ItemPtr& Item::mistwalkersCharm() {
  return allItems()[66];
}
const ItemPtr& Item::bonescribeFetish() {
  return allItems()[67];
}
const ItemPtr& Item::gildedRuneclip() {
  return allItems()[68];
}
// Reuses the swarmkeeper passiveType under its own passive id and display name. The behaviour is
// chosen by the type text, and the id tells the two passives apart.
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
// Same passive type as Runewall Buckler, but its stun threshold is 4 and not 5, so the stun
// becomes available one rank earlier.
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
// The passive holds a single turns value and no per-rank table. The item still gets the level cap
// of 10 from rankedItem, but no number in its row changes with the level.
const ItemPtr& Item::runesmithsOil() {
  return allItems()[80];
}
// Last position in the list. A new item is added after this row in the ranked table, with an
// accessor for index 82 and a larger reserve, so that the existing positions stay as they are.
const ItemPtr& Item::eternalWhetstone() {
  return allItems()[81];
}

}  // namespace grivvet
