// The ability catalogue and the core moves: counts, order, ids, members and the rows whose every
// value is fixed by the rules.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "constants/ability_icon_registry.h"
#include "simulation/battle_action.h"
#include "simulation/core_abilities.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet {
namespace {

const std::vector<ActionPtr>& list() {
  return BattleAction::allActionsList();
}
// Looks an ability up by id. A failed lookup is reported with the id, because the callers use the
// result inline and the test output would otherwise not say which row was meant.
ActionPtr byId(const char* id) {
  ActionPtr a = BattleAction::getById(id);
  EXPECT_TRUE(a) << id;
  return a;
}

// Reduces a name to its lower-case letters and digits, so that names differing just in case,
// spaces or punctuation compare equal: "Draining Claws" becomes "drainingclaws".
std::string normalised(const std::string& name) {
  std::string out;
  for (char c : name) {
    // tolower is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char first.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// Pins the layout of the catalogue: indices 0 to 107 are the ordinary abilities and 108 to 147 the
// forty core moves, 148 in total. Inserting or moving a row shifts the fixed indices checked here.
TEST(AbilityCatalogue, OrderAndIdentity) {
  ASSERT_EQ(list().size(), 148u);
  EXPECT_EQ(list()[0]->id, "punch");
  EXPECT_EQ(list()[106]->id, "leyline_anchor");
  EXPECT_EQ(list()[107]->id, "mend_arts");
  EXPECT_EQ(list()[108]->id, "bear_paw");
  EXPECT_EQ(list()[147]->id, "salamander_coat");
  // Comparing addresses shows that repeated calls return the same list rather than a rebuilt copy.
  EXPECT_EQ(&BattleAction::allActionsList(), &list());
  EXPECT_EQ(BattleAction::leylineAnchor().get(), list()[106].get());
  // The accessor names and the ids differ for these abilities, so the pairs are spelled out; an id
  // cannot be derived from its accessor.
  EXPECT_EQ(BattleAction::magmaUrn()->id, "molotov");
  EXPECT_EQ(BattleAction::spiralCorePulse()->id, "drill_shot");
  EXPECT_EQ(BattleAction::ascensionRites()->id, "fitness_guide");
  EXPECT_EQ(BattleAction::scratch().get(), list()[2].get());
  EXPECT_EQ(BattleAction::thornSeed().get(), list()[101].get());
  EXPECT_EQ(BattleAction::registry().size(), 148u);
  // Looking each id up must lead back to the very object in the list, which would fail for the
  // later of two rows with the same id. The loop also fixes the starting level at 1, the maximum
  // at 5 and the core flag by position.
  for (std::size_t i = 0; i < list().size(); ++i) {
    EXPECT_EQ(BattleAction::getById(list()[i]->id).get(), list()[i].get());
    EXPECT_EQ(list()[i]->level, 1);
    EXPECT_EQ(list()[i]->maxLevel, 5);
    EXPECT_EQ(list()[i]->isCore, i >= 108) << list()[i]->id;
  }
}

// insert().second is false when the value was already in the set, so a duplicate is reported at
// its second appearance, together with the id or name concerned.
TEST(AbilityCatalogue, IdsAndNormalisedNamesAreUnique) {
  std::set<std::string> ids, names;
  for (const ActionPtr& a : list()) {
    EXPECT_TRUE(ids.insert(a->id).second) << a->id;
    EXPECT_TRUE(names.insert(normalised(a->name)).second) << a->name;
    EXPECT_FALSE(a->description.empty()) << a->id;
  }
}

// Tallies the ordinary abilities, leaving out the core moves that start at index 108, and compares
// the tallies with fixed numbers. Adding, removing or reclassifying a row means updating the
// matching counts.
TEST(AbilityCatalogue, CountsOfTheFirst108) {
  std::map<ItemRarity, int> rarity;
  std::map<ActionType, int> type;
  std::map<ActionVisual, int> visual;
  std::map<DamageType, int> damage;
  int visualKeys = 0, withEffects = 0, templates = 0;
  // The bool in the key is true for an effect on the user and false for one on the target, so
  // StatMod is counted separately on each side.
  std::map<std::pair<bool, EffectKind>, int> kinds;
  std::set<std::pair<std::int64_t, std::int64_t>> cells;
  for (std::size_t i = 0; i < 108; ++i) {
    const BattleAction& a = *list()[i];
    ++rarity[a.rarity];
    ++type[a.type];
    ++visual[a.visual];
    ++damage[a.damageType];
    visualKeys += a.visualKey ? 1 : 0;
    // Counts an ability once however many effects it has, while templates on the next line counts
    // the effects themselves. That is why 79 abilities account for 103 templates.
    withEffects += (a.selfEffects.size() + a.targetEffects.size()) > 0 ? 1 : 0;
    templates += static_cast<int>(a.selfEffects.size() + a.targetEffects.size());
    for (const auto& e : a.selfEffects) ++kinds[{true, e->kind()}];
    for (const auto& e : a.targetEffects) ++kinds[{false, e->kind()}];
    // Abilities drawn from the same sheet and cell count once in the set: the 108 abilities use 97
    // different cells.
    cells.insert({a.iconSheet, a.iconIndex});
  }
  // The counts by rarity, type, visual and damage type each add up to 108, for example 23 + 52 +
  // 25 + 8, so moving an ability from one group to another changes two numbers.
  EXPECT_EQ(rarity[ItemRarity::common], 23);
  EXPECT_EQ(rarity[ItemRarity::rare], 52);
  EXPECT_EQ(rarity[ItemRarity::epic], 25);
  EXPECT_EQ(rarity[ItemRarity::legendary], 8);
  EXPECT_EQ(type[ActionType::attack], 54);
  EXPECT_EQ(type[ActionType::buff], 38);
  EXPECT_EQ(type[ActionType::zone], 10);
  EXPECT_EQ(type[ActionType::heal], 3);
  EXPECT_EQ(type[ActionType::deploy], 3);
  EXPECT_EQ(visual[ActionVisual::melee], 64);
  EXPECT_EQ(visual[ActionVisual::projectile], 20);
  EXPECT_EQ(visual[ActionVisual::cast], 18);
  EXPECT_EQ(visual[ActionVisual::area], 6);
  EXPECT_EQ(damage[DamageType::melee], 79);
  EXPECT_EQ(damage[DamageType::magic], 16);
  EXPECT_EQ(damage[DamageType::projectile], 13);
  EXPECT_EQ(visualKeys, 38);
  EXPECT_EQ(withEffects, 79);
  EXPECT_EQ(templates, 103);
  EXPECT_EQ(cells.size(), 6u * 16u + 1u);  // sheets 1..6 in full plus the phoenix cell

  // The self rows add up to 56 and the target rows to 47, together the 103 templates counted
  // above. A template of a kind not listed here would therefore upset one of the totals.
  const std::pair<std::pair<bool, EffectKind>, int> expected[] = {
      {{true, EffectKind::DamageBuff}, 8},  {{true, EffectKind::StatMod}, 16},
      {{true, EffectKind::Evasion}, 6},     {{true, EffectKind::HealOverTime}, 6},
      {{true, EffectKind::Reflect}, 4},     {{true, EffectKind::Shield}, 4},
      {{true, EffectKind::Accuracy}, 3},    {{true, EffectKind::DamageMitigation}, 3},
      {{true, EffectKind::AutoAttack}, 2},  {{true, EffectKind::Invulnerability}, 2},
      {{true, EffectKind::DotImmunity}, 1}, {{true, EffectKind::Revive}, 1},
      {{false, EffectKind::StatMod}, 17},   {{false, EffectKind::DoT}, 10},
      {{false, EffectKind::Zone}, 7},       {{false, EffectKind::DelayedTrigger}, 6},
      {{false, EffectKind::Stun}, 5},       {{false, EffectKind::DamageBuff}, 1},
      {{false, EffectKind::Overgrowth}, 1},
  };
  for (const auto& [key, count] : expected)
    EXPECT_EQ(kinds[key], count) << (key.first ? "self " : "target ")
                                 << static_cast<int>(key.second);
}

// Checks two rules over the whole catalogue, core moves included: a stat change aimed at the
// target is a debuff, and effect templates leave their icon sheet unset, with type_a_drone as the
// one exception.
TEST(AbilityCatalogue, TargetStatModsAreDebuffsAndNoEffectSetsItsIcon) {
  for (const ActionPtr& a : list()) {
    for (const auto& e : a->targetEffects) {
      if (e->kind() == EffectKind::StatMod) {
        EXPECT_TRUE(e->isDebuff()) << a->id;
      }
    }
    for (const auto* effects : {&a->selfEffects, &a->targetEffects}) {
      for (const auto& e : *effects) {
        if (a->id != "type_a_drone") {
          EXPECT_FALSE(e->iconSheet) << a->id;
        }
      }
    }
  }
  // The debuff rule covers StatMod alone. This effect also lands on the target, but it is a
  // DamageBuff and is not flagged as a debuff.
  const auto& suppressed = byId("gatling")->targetEffects.at(0);
  EXPECT_EQ(suppressed->kind(), EffectKind::DamageBuff);
  EXPECT_FALSE(suppressed->isDebuff());
}

// Spot checks of fields that few rows set. The fractions are compared exactly, so the stored value
// must be the same double as the literal written here.
TEST(AbilityCatalogue, NonDefaultFields) {
  EXPECT_EQ(byId("mend_arts")->iconKey, "mend_arts");
  EXPECT_EQ(byId("meditate")->energyGain, 50);
  EXPECT_EQ(byId("energy_cube")->energyGain, 30);
  EXPECT_EQ(byId("focus")->speed, -10);
  EXPECT_EQ(byId("power_kick")->speed, 20);
  EXPECT_EQ(byId("iron_slam")->defenseScaling, 0.6);
  EXPECT_EQ(byId("tremor")->recoil, 8);
  EXPECT_EQ(byId("siphon_rune")->lifesteal, 0.4);
  for (const char* id : {"quick_punch", "lightchaser", "quick_slash", "fox_multi"})
    EXPECT_EQ(byId(id)->priority, 1) << id;
  EXPECT_EQ(byId("wrath_sigil")->selfDamage, 10);
  EXPECT_EQ(byId("pyre_burst")->damagePerBurn, 15);
  EXPECT_TRUE(byId("molt")->cleansesSelf);
  EXPECT_EQ(byId("slow_death")->poisonDurationBonus, 2);
  EXPECT_EQ(byId("slow_death")->poisonDamageMultiplier, 2);
  EXPECT_EQ(byId("hyper_beam")->poolDamagePercent, 100);
  EXPECT_EQ(byId("bite")->energyDrain, 12);
  EXPECT_TRUE(byId("bite")->stealsEnergy);
  EXPECT_EQ(byId("sharkmaw")->energyDrain, 20);
  EXPECT_EQ(byId("revolver")->energyOnHit, 15);
  // Of the three "once per battle" texts only one ability carries the flag.
  EXPECT_TRUE(byId("heartwood_rite")->oncePerBattle);
  EXPECT_FALSE(byId("phoenix_rite")->oncePerBattle);
  EXPECT_FALSE(byId("paralysis")->oncePerBattle);
  // These two do without the flag and carry the cooldown kNeverAgain instead. For phoenix_rite the
  // stored field is read, for paralysis the computed effectiveCooldown().
  EXPECT_EQ(byId("phoenix_rite")->cooldown, BattleAction::kNeverAgain);
  EXPECT_EQ(byId("paralysis")->effectiveCooldown(), BattleAction::kNeverAgain);
}

// Checks whole rows through their concrete effect classes. as<>() is an unchecked static_cast, so
// the position given to at() must hold an effect of exactly the class named; reordering the
// effects of an ability means changing the index here too.
TEST(AbilityCatalogue, RowsGivenInFull) {
  const ActionPtr scratch = byId("scratch");
  EXPECT_EQ(scratch->name, "Draining Claws");
  EXPECT_EQ(scratch->energyCost, 50);
  EXPECT_EQ(scratch->tags, (std::vector<AbilityTag>{AbilityTag::melee, AbilityTag::lifesteal,
                                                    AbilityTag::leech, AbilityTag::dot}));
  const auto& drain = scratch->targetEffects.at(0)->as<DoTEffect>();
  EXPECT_EQ(drain.id, "bleed");
  EXPECT_EQ(drain.name, "Life Drain");
  EXPECT_EQ(drain.duration(), 2);
  EXPECT_EQ(drain.damagePerTurn, 20);
  EXPECT_EQ(drain.tickHealPercent, 0.25);

  const auto& zone = byId("molotov")->targetEffects.at(0)->as<ZoneEffect>();
  EXPECT_EQ(zone.id, "burn");
  EXPECT_EQ(zone.zoneName, "Magma");
  EXPECT_EQ(zone.damage, 10);
  // The ability has two effects on the target: the zone comes first and the speed loss second.
  const auto& mire = byId("molotov")->targetEffects.at(1)->as<StatModEffect>();
  EXPECT_EQ(mire.speedMod, -5);

  const auto& drone = byId("type_a_drone")->selfEffects.at(0)->as<AutoAttackEffect>();
  EXPECT_EQ(drone.id, "missile_bit");
  EXPECT_EQ(drone.attackName, "Mini-Missile");
  EXPECT_EQ(drone.maxHp, 25);
  EXPECT_EQ(drone.iconSheet, "assets/images/ui/special_moves_02.png");
  EXPECT_EQ(drone.iconIndex, 12);
  // Ids and names cross over here. The ability with id missile_bit is called "Aether-Wasps", while
  // "Missile Bit" is the name of type_a_drone, whose summon in turn has the id missile_bit.
  EXPECT_EQ(byId("missile_bit")->name, "Aether-Wasps");
  EXPECT_EQ(byId("type_a_drone")->name, "Missile Bit");

  const auto& wasps = byId("missile_bit")->selfEffects.at(0)->as<AutoAttackEffect>();
  EXPECT_EQ(wasps.atkScaling, 0.3);
  EXPECT_EQ(wasps.maxHp, 15);
  EXPECT_EQ(wasps.energyDrainPerHit, 5);

  const auto& spores = byId("spore_cloud")->targetEffects.at(0)->as<ZoneEffect>();
  EXPECT_TRUE(spores.blocksHealing);
  // ASSERT rather than EXPECT, since the lines below dereference the pointer and the test has to
  // stop if it is null.
  ASSERT_TRUE(spores.spawnPerTurn);
  EXPECT_EQ(spores.spawnPerTurn->name, "Poisoned");
  EXPECT_EQ(spores.spawnPerTurn->growthPerTurn, 3);
  EXPECT_TRUE(containsTag(spores.spawnPerTurn->sourceTags, AbilityTag::poison));

  const auto& skin = byId("antivenom_skin")->selfEffects.at(0)->as<DotImmunityEffect>();
  ASSERT_TRUE(skin.retaliation);
  EXPECT_EQ(skin.retaliation->id, "antivenom");

  const auto& revive = byId("phoenix_rite")->selfEffects.at(0)->as<ReviveEffect>();
  EXPECT_EQ(revive.revivePercent, 30);
  EXPECT_EQ(revive.burnDamage, 5);

  const auto& aegis = byId("aegis_oath")->selfEffects.at(0)->as<ShieldEffect>();
  // The template stores 0 shield points and a scaling of 0.2, so the scaling is its one source of
  // strength.
  EXPECT_EQ(aegis.shieldHealth, 0);
  EXPECT_EQ(aegis.hpScaling, 0.2);

  // The accuracy effect is the second effect on the user, hence index 1.
  const auto& veil = byId("phantom_veil")->selfEffects.at(1)->as<AccuracyEffect>();
  EXPECT_EQ(veil.accuracyBonus, 25);
  EXPECT_EQ(veil.critChanceBonus, 25);

  EXPECT_EQ(byId("heartwood_rite")->name, "Overgrowth");
  EXPECT_EQ(byId("heartwood_rite")->targetEffects.at(0)->name, "Overgrowth");
  EXPECT_EQ(byId("cinder_volley")->hits, 3);
  EXPECT_EQ(byId("cinder_volley")->effectChance, 25);
}

// Several abilities may apply effects of the same name, and the expected ids depend on catalogue
// order. Moving a row ahead of one named here can change the answer.
TEST(AbilityCatalogue, RepeatedEffectNamesResolveToTheEarliestAbility) {
  // Walks the catalogue in order and, within an ability, the target effects before the self
  // effects. Effects nested inside others, such as a zone's spawnPerTurn, are not searched. An
  // unknown name gives an empty string.
  auto firstWithName = [](const std::string& name) -> std::string {
    for (const ActionPtr& a : BattleAction::allActionsList()) {
      for (const auto& e : a->targetEffects)
        if (e->name == name) return a->id;
      for (const auto& e : a->selfEffects)
        if (e->name == name) return a->id;
    }
    return {};
  };
  EXPECT_EQ(firstWithName("Poisoned"), "venom_fang");
  EXPECT_EQ(firstWithName("Ignited"), "fireball");
  EXPECT_EQ(firstWithName("Intimidated"), "roar");
  EXPECT_EQ(firstWithName("Drained"), "magnet");
  EXPECT_EQ(firstWithName("Aegis"), "kings_aegis");
}

// Raises a copy to another level and checks both the scaled numbers and the original, because the
// catalogue objects are shared and a change to them would reach later lookups.
TEST(AbilityCatalogue, LevelScalingLeavesTheTemplatesAlone) {
  const ActionPtr volley = byId("cinder_volley");
  const ActionPtr l3 = volley->copyWithLevel(3)->scaledForLevel();
  EXPECT_EQ(l3->power, 12);  // 10 x 1.16 = 11.6
  EXPECT_EQ(l3->hits, 5);
  EXPECT_EQ(l3->targetEffects.at(0)->as<DoTEffect>().damagePerTurn, 6);  // 5 x 1.16 = 5.8
  // Read after the scaling: the catalogue's own effect still deals 5, so the 6 above belongs to a
  // separate effect object.
  EXPECT_EQ(volley->targetEffects.at(0)->as<DoTEffect>().damagePerTurn, 5);
  // At level 5 both cooldowns are one turn shorter than at level 1: 3 becomes 2 and 4 becomes 3.
  EXPECT_EQ(byId("fireball")->effectiveCooldown(), 3);
  EXPECT_EQ(byId("fireball")->copyWithLevel(5)->effectiveCooldown(), 2);
  EXPECT_EQ(byId("quick_slash")->effectiveCooldown(), 4);
  EXPECT_EQ(byId("quick_slash")->copyWithLevel(5)->effectiveCooldown(), 3);
  // The level reduction must not touch kNeverAgain, or the ability would become usable again at a
  // high level.
  for (std::int64_t level = 1; level <= 5; ++level)
    EXPECT_EQ(byId("mend_arts")->copyWithLevel(level)->effectiveCooldown(),
              BattleAction::kNeverAgain);
}

// Checks what the forty core moves have in common and that their list holds the same objects as
// the catalogue, where bear_paw sits at index 108.
TEST(CoreAbilities, FortyMovesTwoPerSpecies) {
  const auto& all = CoreAbilities::all();
  ASSERT_EQ(all.size(), 40u);
  EXPECT_EQ(all[0]->id, "bear_paw");
  EXPECT_EQ(all[2]->id, "frog_club");
  EXPECT_EQ(all[39]->id, "salamander_coat");
  EXPECT_EQ(CoreAbilities::salamanderCoat().get(), all[39].get());
  EXPECT_EQ(CoreAbilities::bearPaw().get(), BattleAction::allActionsList()[108].get());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const BattleAction& a = *all[i];
    EXPECT_TRUE(a.isCore);
    EXPECT_EQ(a.rarity, ItemRarity::common);
    // Core moves share the same sheet and index values, so the pair does not tell them apart; the
    // icon key required below does.
    EXPECT_EQ(a.iconSheet, 1);
    EXPECT_EQ(a.iconIndex, 0);
    EXPECT_TRUE(a.iconKey);
    EXPECT_FALSE(a.cooldown);
    EXPECT_EQ(BattleAction::getById(a.id).get(), &a);
    // With no cooldown set, the effective value is 1 at each level, so the reduction seen at level
    // 5 elsewhere does not bring it down to 0.
    for (std::int64_t level = 1; level <= 5; ++level)
      EXPECT_EQ(a.copyWithLevel(level)->effectiveCooldown(), 1) << a.id;
    // The moves come in pairs, and the even index is the first of its pair: an attack that costs
    // no energy. Nothing is required of the second move's type or cost.
    if (i % 2 == 0) {
      EXPECT_EQ(a.type, ActionType::attack) << a.id;
      EXPECT_EQ(a.energyCost, 0) << a.id;
    }
  }
  int withEffects = 0, templates = 0;
  for (const ActionPtr& a : all) {
    withEffects += (a->selfEffects.size() + a->targetEffects.size()) > 0;
    templates += static_cast<int>(a->selfEffects.size() + a->targetEffects.size());
  }
  EXPECT_EQ(withEffects, 26);
  EXPECT_EQ(templates, 36);
}

// Uses the resolved asset path and index, not the raw iconSheet and iconIndex fields, since those
// are identical for the core moves.
TEST(CoreAbilities, IconsLieOnDrawnSheetsInCellsOfTheirOwn) {
  std::set<std::pair<std::string, std::int64_t>> used;
  // Collects the cells of the ordinary abilities first. The result of insert is ignored here, so
  // repeats among them are no failure; mend_arts is left out and its sheet is checked at the end.
  for (const ActionPtr& a : BattleAction::allActionsList())
    if (!a->isCore && a->id != "mend_arts") used.insert({a->assetPath(), a->assetIndex()});
  for (const ActionPtr& a : CoreAbilities::all()) {
    ASSERT_TRUE(AbilityIconRegistry::get(a->iconKey)) << a->id;
    const std::string path = a->assetPath();
    EXPECT_TRUE(path == "assets/images/ui/core_moves_01.png" ||
                path == "assets/images/ui/core_moves_02.png" ||
                path == "assets/images/ui/special_moves_07.png")
        << a->id << " " << path;
    // Fails if the cell belongs to an ordinary ability collected above or to a core move handled
    // earlier in this loop.
    EXPECT_TRUE(used.insert({path, a->assetIndex()}).second) << a->id;
  }
  EXPECT_EQ(BattleAction::getById("mend_arts")->assetPath(),
            "assets/images/ui/special_moves_06.png");
}

// Spot checks of single core moves, mainly fields that the common checks do not reach.
TEST(CoreAbilities, RowsAndEffects) {
  EXPECT_EQ(CoreAbilities::owlTalon()->aetherPoolBonusPercent(), 2);
  EXPECT_EQ(CoreAbilities::bearPaw()->aetherPoolBonusPercent(), 0);
  const ActionPtr siphon = CoreAbilities::mothSiphon();
  EXPECT_EQ(siphon->energyCost, 0);
  EXPECT_EQ(siphon->energyGain, 10);
  EXPECT_EQ(siphon->energyDrain, 10);
  EXPECT_TRUE(siphon->stealsEnergy);
  EXPECT_EQ(CoreAbilities::badgerPalm()->missingHpScaling, 0.6);
  EXPECT_EQ(CoreAbilities::boarSurge()->selfDamage, 10);

  // Both effects show the name "Exposed" but have ids of their own, and they lower defense through
  // different fields: defenseModPercent of -0.15 for one, defenseMod of -2 for the other.
  const auto& confuse = CoreAbilities::batScreech()->targetEffects.at(0)->as<StatModEffect>();
  const auto& shred = CoreAbilities::batDive()->targetEffects.at(0)->as<StatModEffect>();
  EXPECT_EQ(confuse.name, "Exposed");
  EXPECT_EQ(shred.name, "Exposed");
  EXPECT_EQ(confuse.id, "bat_confuse");
  EXPECT_EQ(shred.id, "bat_shred");
  EXPECT_EQ(confuse.defenseModPercent, -0.15);
  EXPECT_EQ(shred.defenseMod, -2);

  // The shield is the second effect on the user. Its template holds 0 points and a scaling of 0.3.
  const auto& barrier = CoreAbilities::badgerZen()->selfEffects.at(1)->as<ShieldEffect>();
  EXPECT_EQ(barrier.shieldHealth, 0);
  EXPECT_EQ(barrier.hpScaling, 0.3);

  const auto& predator = CoreAbilities::wolfHowl()->selfEffects.at(0)->as<AccuracyEffect>();
  EXPECT_EQ(predator.critChanceBonus, 100);
  EXPECT_EQ(predator.accuracyBonus, 30);

  // The trigger carries 30 damage for the target along with a growth and a refill for the caster,
  // so one effect serves both sides.
  const auto& omen = CoreAbilities::owlOmen()->targetEffects.at(0)->as<DelayedTriggerEffect>();
  EXPECT_EQ(omen.damage, 30);
  EXPECT_EQ(omen.casterMaxEnergyGrowthPercent, 10);
  EXPECT_EQ(omen.casterEnergyRefill, 15);
  EXPECT_EQ(CoreAbilities::lizardGuard()->selfEffects.size(), 3u);
}

}  // namespace
}  // namespace grivvet
