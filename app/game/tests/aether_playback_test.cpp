// Aether abilities played from a battle log through the scene: each cast, dash, flight and hit
// puts its own art on the stage, and the omen's detonation ends the sigil its cast lodged.

#include <gtest/gtest.h>

#include <set>

#include "components/fighter_component.h"
#include "fx/aether/aether_wave_a_fx.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/timeline/timeline_player.h"
#include "scene_test_support.h"

namespace grivvet::game {
namespace {
using namespace testing;

// Logs carry the ability's catalogue name, not its id. The id must exist in the catalogue, because
// the lookup is dereferenced unchecked.
BattleLog entry(const char* id, const std::string& who, ActionType type, long long damage,
                int turn) {
  BattleLog l;
  l.fighterId = who;
  l.actionType = type;
  l.actionName = BattleAction::getById(id)->name;
  l.damageDealt = damage;
  l.actionIndex = 0;
  l.turn = turn;
  return l;
}
// The caster is the left fighter, which whereIs reports as "caster". Attacks log 7 damage and
// other types 0.
BattleLog castOf(const char* id, int turn = 1) {
  const ActionPtr a = BattleAction::getById(id);
  return entry(id, "left", a->type, a->type == ActionType::attack ? 7 : 0, turn);
}

// A battle of the given entries; every frame notes which timelines play and on whom.
struct AetherLogScene : LoggedScene {
  using LoggedScene::LoggedScene;
  // Filled over the whole run and never cleared, so a timeline that has already finished still
  // counts as seen.
  std::set<std::string> seen;  // "<timeline id>@caster|target|flight|floor|other"

  // A host that is neither fighter nor an anchor, null included, becomes "other".
  std::string whereIs(const PositionComponent* host) {
    if (host == g().p1View()) return "caster";
    if (host == g().p2View()) return "target";
    // Flights and floor marks can both hang from this anchor type, so the priority tells them
    // apart: 100 reads as a flight, any other value as the floor.
    if (dynamic_cast<const fx::FloorBurstAnchor*>(host))
      return host->priority() == 100 ? "flight" : "floor";
    return "other";
  }
  // Walks the whole tree, pending children included, so a player added during the frame is noted
  // before it is mounted.
  void note(const Component& root) {
    for (const auto* list : {&root.children(), &root.pendingChildren()})
      for (const auto& c : *list) {
        if (auto* p = dynamic_cast<const fx::TimelinePlayer*>(c.get()))
          seen.insert(p->timeline().id + "@" + whereIs(p->host()));
        note(*c);
      }
  }
  // Steps 60 frames per second and scans after each one, so short timelines are not missed. 6.9 s
  // gives 414 frames, and 1.0 / 60 gives exactly one; rounding keeps a product just under a whole
  // number from losing a frame.
  void seconds(double s) {
    for (int i = 0; i < int(std::lround(s * 60)); ++i) {
      rig->frame();
      note(g());
    }
  }
  bool saw(const std::string& what) const { return seen.count(what) > 0; }
};

TEST(AetherPlayback, EachAbilityShowsItsFamilyArt) {
  struct Case {
    const char* name;
    std::vector<BattleLog> logs;
    std::vector<const char*> shown;  // "<timeline id>@<where>"
  };
  // Same ability name as the cast, but on turn 2, so it plays as the second entry of its case.
  const BattleLog waspShot =
      entry("missile_bit", "left", ActionType::attack, 5, 2);  // the swarm's own shot
  for (const Case& c : {
           Case{"talon dash leaves footprints",
                {castOf("owl_talon")},
                {"aether_talon_print_timeline@floor"}},
           Case{"maw charges, then claws before contact",
                {castOf("sharkmaw")},
                {"aether_talon_charge_timeline@caster", "aether_maw_claw_timeline@target"}},
           Case{"dust wave flies", {castOf("moth_dust")}, {"aether_dust_wave_timeline@flight"}},
           Case{"bolt flies", {castOf("revolver")}, {"aether_bolt_timeline@flight"}},
           Case{
               "spiral core flies", {castOf("drill_shot")}, {"aether_spiral_core_timeline@flight"}},
           Case{"omen charges and lodges a sigil",
                {castOf("owl_omen")},
                {"aether_talon_charge_timeline@caster", "aether_talon_held_timeline@caster",
                 "aether_talon_sigil_timeline@target", "aether_talon_hit_rune_timeline@target"}},
           Case{"wasps cast bursts at the caster",
                {castOf("missile_bit")},
                {"aether_talon_charge_timeline@caster", "aether_talon_burst_timeline@caster"}},
           Case{"wasp shot stings the target",
                {castOf("missile_bit"), waspShot},
                {"aether_talon_burst_timeline@target"}},
           Case{"lodestone bursts at the target",
                {castOf("magnet")},
                {"aether_talon_charge_timeline@caster", "aether_talon_burst_timeline@target",
                 "aether_mark_timeline@target"}},
       }) {
    SCOPED_TRACE(c.name);
    AetherLogScene s(c.logs);
    // Entries start after 2.9 s and each of these plays within 4 s.
    s.seconds(2.9 + 4.0 * double(c.logs.size()));
    // Only the listed art is required; other timelines playing alongside do not fail a case.
    for (const char* shown : c.shown) EXPECT_TRUE(s.saw(shown)) << shown;
  }
}

// The hit slot's sound proves that the shot arrived; without that check the test would also pass
// if nothing had been played.
TEST(AetherPlayback, AWaspShotAtADodgingTargetStingsNothing) {
  BattleLog shot = entry("missile_bit", "left", ActionType::attack, 0, 2);
  shot.isDodge = true;
  AetherLogScene s({castOf("missile_bit"), shot});
  bool hit = false;
  s.g().onAbilitySlotSfx = [&hit](const QString& id, const QString& slot, const QString&, double) {
    // Latches: later slots of the same shot cannot reset it.
    hit = hit || (id == "missile_bit" && slot == "hit");
  };
  s.seconds(2.9 + 8);
  EXPECT_TRUE(hit) << "the wasp never arrived";
  // The cast's own burst is recorded under "@caster", so it does not disturb this check.
  EXPECT_FALSE(s.saw("aether_talon_burst_timeline@target"));
}

// The omen's status tick on its bearer detonates the sigil that the cast lodged, well before the
// sigil's own hold runs out.
TEST(AetherPlayback, TheOmenTickDetonatesTheSigilItsCastLodged) {
  // The tick belongs to the bearer, not the caster: it is logged for the right fighter as a buff
  // carrying 30 damage, under the status's name.
  BattleLog tick;
  tick.fighterId = "right";
  tick.actionType = ActionType::buff;
  tick.actionName = "Omen";
  tick.damageDealt = 30;
  tick.turn = 2;
  AetherLogScene s({castOf("owl_omen"), tick});
  FighterComponent* bearer = s.g().p2View();
  // Must be a Ref: it empties when the player is destroyed, which the last check relies on, where
  // a raw pointer would dangle.
  Component::Ref<fx::TimelinePlayer> sigil;
  double t = 0;
  // Advances one frame per pass, so t is accurate to a frame when the sigil turns up among the
  // bearer's mounted children. Gives up after 8 s.
  for (; t < 8 && !sigil; t += 1.0 / 60) {
    s.seconds(1.0 / 60);
    for (const auto& c : bearer->children())
      if (auto* p = dynamic_cast<fx::TimelinePlayer*>(c.get());
          p && p->timeline().id == "aether_talon_sigil_timeline")
        sigil = p;
  }
  ASSERT_TRUE(sigil.get());
  EXPECT_EQ(fx::aetherLodgedCount(bearer), 1);
  const double lodgedAt = t;
  // Carries on with the same t, so t - lodgedAt is the time from lodging to detonation.
  for (; t < 20 && !s.saw("aether_omen_detonation_timeline@target"); t += 1.0 / 60)
    s.seconds(1.0 / 60);
  ASSERT_TRUE(s.saw("aether_omen_detonation_timeline@target"));
  // An empty count alone could also mean that the sigil had run out by itself; the limit of 5.5 s,
  // about 330 frames, rules that out.
  EXPECT_LT(t - lodgedAt, 5.5);
  // The sigil stops counting as lodged once detonated, though its player may still be showing the
  // exit; hence the extra second before the Ref is checked.
  EXPECT_EQ(fx::aetherLodgedCount(bearer), 0);
  s.seconds(1.0);  // the sigil's exit
  EXPECT_FALSE(sigil.get());
}

}  // namespace
}  // namespace grivvet::game
