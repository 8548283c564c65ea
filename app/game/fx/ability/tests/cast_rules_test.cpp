/*
 * Checks the rules that turn a battle log entry and its action into a way of playing it: the
 * route, a dedicated playback, the hold time, the letterbox bars and the cast name. Entries are
 * built by hand, either as an ability's own cast or as something an entity or zone logged. The
 * dedicated playback is asked for first, and the route matters only when there is none.
 */
#include <gtest/gtest.h>

#include <map>

#include "fx/ability/cast_rules.h"
#include "simulation/battle_action.h"

namespace grivvet::fx::ability {
namespace {

const BattleAction& castById(const char* id) {
  return *BattleAction::registry().at(id);
}

// Builds the entry an ability would log for its own cast. The name matches the action and the
// index gives it a loop position; without that index, a zone's damage-free entry would read as a
// destroyed summon.
BattleLog ownEntry(const BattleAction& a) {
  BattleLog log;
  log.actionName = a.name;
  log.actionType = a.type;
  log.actionIndex = 0;
  log.damageDealt = a.type == ActionType::attack ? 12 : 0;
  return log;
}

// The route group of a catalogue ability's own entry, as the playback chooses it.
std::string groupOf(const BattleAction& a, bool tongueArt) {
  const BattleLog log = ownEntry(a);
  // Must come before the route, because routeForEntry still returns some route for these abilities
  // and they would then be counted in another group.
  if (uniquePlaybackFor(&a, log.actionType) != UniquePlayback::none) return "dedicated";
  switch (routeForEntry(log, &a, {.tongueArtLoaded = tongueArt})) {
    case AbilityRoute::melee:
      return "melee";
    case AbilityRoute::projectile:
      return "projectile";
    case AbilityRoute::propStrike:
      return "prop";
    case AbilityRoute::talonslate:
    case AbilityRoute::prismLance:
    case AbilityRoute::tongueSnap:
    case AbilityRoute::vineLash:
    case AbilityRoute::thornSeed:
    case AbilityRoute::earthShatter:
      return "signature";
    case AbilityRoute::healBuff:
      return "healBuff";
    case AbilityRoute::deployZone:
      return "deployZone";
    // The expected counts have no "other" group, so a catalogue ability that reaches an unlisted
    // route fails the comparison.
    default:
      return "other";
  }
}

TEST(CastRules, EveryCatalogueAbilityRoutesItsOwnEntry) {
  std::map<std::string, int> counts;
  for (const ActionPtr& a : BattleAction::allActionsList()) ++counts[groupOf(*a, true)];
  // The groups add up to 148 abilities. Adding, removing or retyping a catalogue entry changes a
  // count here, which prompts a look at how the new entry is routed.
  EXPECT_EQ(counts, (std::map<std::string, int>{{"melee", 44},
                                                {"projectile", 15},
                                                {"prop", 12},
                                                {"signature", 6},
                                                {"healBuff", 53},
                                                {"deployZone", 16},
                                                {"dedicated", 2}}));
  // Without its tongue art the snap flies as a projectile.
  EXPECT_EQ(groupOf(castById("chameleon_snap"), false), "projectile");
  EXPECT_EQ(routeForEntry(ownEntry(castById("brick")), &castById("brick"), {}),
            AbilityRoute::talonslate);
}

TEST(CastRules, EntityEntriesAndSummonDestroyed) {
  // A zone's tick (named after its effect, logged as an attack) that no entity claims.
  BattleLog tick;
  tick.actionName = "Magma Field";
  tick.actionType = ActionType::attack;
  // The action passed in is punch, but the entry carries another name, so it must not play as a
  // punch. The entityTriggered flag alone moves the same entry to the other entity route.
  EXPECT_EQ(routeForEntry(tick, &castById("punch"), {}), AbilityRoute::entityOwned);
  EXPECT_EQ(routeForEntry(tick, &castById("punch"), {.entityTriggered = true}),
            AbilityRoute::entityTrigger);
  // An entity's projectile strike still flies.
  BattleLog shot = tick;
  shot.actionName = "Sentry Gun";
  shot.actionType = ActionType::deploy;
  // Same name and action, different logged type: the deploy entry is routed as a placement, the
  // attack entry as a flying shot.
  EXPECT_EQ(routeForEntry(shot, &castById("raccoon_sentry"), {}), AbilityRoute::deployZone);
  shot.actionType = ActionType::attack;
  EXPECT_EQ(routeForEntry(shot, &castById("raccoon_sentry"), {}), AbilityRoute::projectile);

  // Destroyed by a zone: no loop position, no damage; named after the zone or its effect.
  for (const char* name : {"Spore Cloud", "Magma Field", "Toxic Pool"}) {
    SCOPED_TRACE(name);
    BattleLog destroyed;
    destroyed.actionName = name;
    destroyed.actionType = ActionType::zone;
    EXPECT_TRUE(isSummonDestroyedEntry(destroyed));
    EXPECT_EQ(routeForEntry(destroyed, &castById("punch"), {}), AbilityRoute::summonDestroyed);
    // Only the loop position changes, and that alone turns the entry back into an ordinary cast.
    destroyed.actionIndex = 2;  // the zone's own cast
    EXPECT_FALSE(isSummonDestroyedEntry(destroyed));
  }
}

TEST(CastRules, DedicatedPlaybacks) {
  EXPECT_EQ(uniquePlaybackFor(&castById("lightning_emitter"), ActionType::attack),
            UniquePlayback::lightningEmitter);
  EXPECT_EQ(uniquePlaybackFor(&castById("paralysis"), ActionType::buff), UniquePlayback::paralysis);
  // The logged type counts as well as the id: an attack entry for paralysis gets no dedicated
  // playback. A null action gets none either, so callers can ask before they have resolved one.
  EXPECT_EQ(uniquePlaybackFor(&castById("paralysis"), ActionType::attack), UniquePlayback::none);
  EXPECT_EQ(uniquePlaybackFor(nullptr, ActionType::attack), UniquePlayback::none);
}

// Brick and vine_trap hold for just 0.35 s although they are marked standard, so the id can
// shorten the hold. A hold is given in seconds.
TEST(CastRules, HoldsBarsAndCastNames) {
  struct Hold {
    const char* id;
    bool standard;
    double seconds;
  } holds[] = {
      {"punch", true, 0.6},         {"fireball", true, 0.95},
      {"hyper_beam", true, 1.35},   {"heartwood_rite", true, 1.8},
      {"brick", true, 0.35},        {"vine_trap", true, 0.35},
      {"lizard_lash", false, 0.95}, {"lightning_emitter", false, 0.6},
  };
  for (const auto& h : holds) {
    SCOPED_TRACE(h.id);
    EXPECT_DOUBLE_EQ(castHoldSeconds(h.id, h.standard), h.seconds);
  }
  EXPECT_FALSE(opensLegendaryBars(castById("hyper_beam")));
  EXPECT_FALSE(opensLegendaryBars(castById("phoenix_rite")));
  EXPECT_FALSE(opensLegendaryBars(castById("paralysis")));
  EXPECT_TRUE(opensLegendaryBars(castById("sniper_shot")));
  EXPECT_FALSE(opensLegendaryBars(castById("fireball")));
  EXPECT_EQ(castNameFor(&castById("sniper_shot")), CastName::legendaryRows);
  EXPECT_EQ(castNameFor(&castById("phoenix_rite")), CastName::none);
  // A missing action still gets a cast name, the plain word, whereas phoenix_rite deliberately
  // maps to none.
  EXPECT_EQ(castNameFor(nullptr), CastName::word);
  // With no action to go by, the entry's name decides.
  EXPECT_TRUE(castIsImmediate(nullptr, "Phoenix Rebirth"));
  EXPECT_FALSE(castIsImmediate(&castById("punch"), "Rune-Strike"));
  EXPECT_DOUBLE_EQ(letterboxCloseDelay(0.6), 0.3);
  // A zero hold closes at once; the delay does not go negative.
  EXPECT_DOUBLE_EQ(letterboxCloseDelay(0.0), 0.0);
}

}  // namespace
}  // namespace grivvet::fx::ability
