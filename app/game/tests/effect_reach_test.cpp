// Every catalogue ability played through the real scene: while its entry plays, the effect that
// its route and its effect family send it to must show on the stage. A playback whose effect call
// lands in an empty body still lands its entry, so only the stage tells the two apart.

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "components/deployed_entity_component.h"
#include "fx/ability/ability_palette.h"
#include "fx/timeline/fx_timeline.h"
#include "fx/timeline/timeline_player.h"
#include "scene_test_support.h"

namespace grivvet::game {
namespace {
using namespace testing;

// What an ability's entry must put on the stage: the class name of a scene component (without
// its namespace), "timeline:<id>" for a timeline player or "entity:<ability id>" for a deployed
// entity (which may show after its entry's turn); a trailing '*' matches any rest and "A|B" takes
// either.
// Every mark of a row must show at some frame between the entry's start and its end.
struct Reach {
  const char* id;
  std::vector<const char*> marks;
};

// Marks that many rows share.
// The element's procedural impact: the hit sprite timeline, else the impact burst.
constexpr const char* kReachHit = "timeline:hit_sprite_timeline|ImpactBurstComponent";
// The floor burst under a physical impact.
constexpr const char* kReachFloor = "timeline:floor_physical_timeline";
// The element's impact strip (the elements without a procedural impact).
constexpr const char* kReachStrip = "ElementImpactStrip";
// The icon that pops over a heal or buff caster.
constexpr const char* kReachIcon = "IconComponent";
constexpr const char* kReachBarrier = "BarrierWall";
constexpr const char* kReachProp = "PropStrikeComponent";

// Each ability's entry and what its route (the cast flow's routing, the strike it is handed to,
// its contact) and its effect family put on the stage.
const std::vector<Reach>& reachTable() {
  static const std::vector<Reach> table = {
      // The catalogue, in its order.
      {"punch", {kReachHit, kReachFloor}},
      {"kick", {kReachHit, kReachFloor}},
      {"scratch", {"timeline:leech_claw_timeline"}},
      {"bite", {"timeline:aether_snap_jaws_timeline", "timeline:aether_cinema_rare_timeline"}},
      {"heal", {kReachIcon}},
      {"quick_punch", {kReachHit, kReachFloor}},
      {"power_kick", {kReachHit, kReachFloor}},
      {"meditate", {kReachIcon}},
      {"hyper_beam",
       {"timeline:prism_lance_beam_timeline", "timeline:prism_lance_cinema_timeline"}},
      {"fireball", {"ProceduralFireball", "timeline:fire_explosion_timeline"}},
      {"kunai", {"timeline:shadow_slash_timeline"}},
      {"blade_aura", {kReachIcon, kReachBarrier}},
      {"forcefield", {kReachIcon, kReachBarrier}},
      {"molotov", {"MagmaUrnThrow", "LavaPool", "entity:molotov"}},
      {"lightning_emitter", {"LightningBolt"}},
      {"drill_shot",
       {"timeline:aether_talon_sigil_timeline", "timeline:aether_spiral_core_timeline",
        "timeline:aether_talon_hit_rune_timeline"}},
      {"boomerang", {kReachHit, kReachFloor}},
      {"brick", {"TalonslateRock"}},
      {"soccer_ball", {kReachStrip, "timeline:floor_aether_timeline"}},
      {"durian", {"timeline:aether_cinema_rare_timeline", "timeline:aether_mark_timeline"}},
      {"sharkmaw",
       {kReachProp, "timeline:aether_maw_claw_timeline", "timeline:aether_cinema_rare_timeline"}},
      {"ion_beam", {kReachStrip, "timeline:floor_aether_timeline"}},
      {"missile_bit",
       {"entity:missile_bit", "timeline:aether_cinema_epic_timeline",
        "timeline:aether_talon_burst_timeline"}},
      {"proximity_mine", {"entity:proximity_mine", "timeline:tech_cast_timeline"}},
      {"vacuum_wave", {"entity:vacuum_wave"}},
      {"divine_barrier", {kReachIcon, kReachBarrier}},
      {"power_gauntlet", {kReachIcon, "timeline:floor_wind_timeline"}},
      {"sniper_shot", {kReachProp, "SniperReticleFx", "SniperRifleFx"}},
      {"type_a_drone",
       {"entity:type_a_drone", "timeline:tech_cast_timeline", "timeline:tech_drone_form_timeline"}},
      {"modular_mine", {"entity:modular_mine", "timeline:floor_tech_timeline"}},
      {"kings_aegis", {kReachIcon, kReachBarrier}},
      {"hi_power_bullet", {kReachIcon, "timeline:floor_wind_timeline"}},
      {"ammo_thruster", {kReachIcon, "timeline:floor_wind_timeline"}},
      {"ronin_oyoroi", {kReachIcon, "timeline:floor_wind_timeline"}},
      {"fitness_guide", {kReachIcon, "AscensionSpiral"}},
      {"he_fuel", {kReachIcon, "timeline:floor_wind_timeline", "BuffEmberEmitter"}},
      {"katana", {kReachProp, kReachHit}},
      {"baseball_bat", {kReachProp, kReachHit}},
      {"revolver",
       {"timeline:aether_talon_sigil_timeline", "timeline:aether_bolt_timeline",
        "timeline:aether_talon_burst_timeline"}},
      {"broadsword", {kReachProp, kReachHit}},
      {"gatling", {"timeline:tech_cast_timeline", "timeline:tech_burst_timeline"}},
      {"shotgun", {"timeline:tech_cast_timeline", "timeline:tech_burst_timeline"}},
      {"void_power", {kReachIcon, "timeline:floor_wind_timeline", "timeline:shadow_*"}},
      {"lightchaser", {kReachHit, kReachFloor}},
      {"eternal_suit", {kReachIcon, "timeline:floor_wind_timeline"}},
      {"moonshade", {"timeline:shadow_slash_timeline", "ShadowAfterimages"}},
      {"arrow", {kReachHit, kReachFloor}},
      {"void_waker", {"ShadowBolt", "timeline:shadow_slash_timeline"}},
      {"fire_punch",
       {"timeline:floor_fire_video_timeline", "ProceduralFireball",
        "timeline:fire_explosion_timeline"}},
      {"vine_trap", {"entity:vine_trap", "VineLashWrap"}},
      {"paw_strike", {kReachHit, kReachFloor}},
      {"shield_bash", {kReachProp, kReachHit}},
      {"quick_slash", {kReachProp, kReachHit}},
      {"fox_multi", {kReachHit, kReachFloor}},
      {"tail_whip", {kReachHit, kReachFloor}},
      {"horn_strike", {kReachProp, kReachHit}},
      {"tusk_gore", {"timeline:leech_tusk_timeline"}},
      {"tongue_lash", {kReachHit, kReachFloor}},
      {"wind_slash", {"timeline:floor_wind_timeline"}},
      {"focus", {kReachIcon, "timeline:floor_wind_timeline"}},
      {"exo_bracer", {kReachIcon, kReachBarrier}},
      {"oil_bond",
       {kReachIcon, "timeline:floor_aether_timeline", "BuffEmberEmitter",
        "timeline:aether_mark_timeline"}},
      {"energy_cube", {kReachIcon, "timeline:floor_aether_timeline"}},
      {"chaos_belt", {kReachIcon, "timeline:floor_aether_timeline"}},
      {"army_belt", {kReachIcon, "timeline:floor_wind_timeline"}},
      {"roar", {kReachIcon}},
      {"stone_skin", {kReachIcon, kReachBarrier, "StoneSkinPlating"}},
      {"illusion",
       {kReachIcon, "timeline:floor_wind_timeline", "EvasionEchoes", "timeline:shadow_*"}},
      {"magnet",
       {"entity:magnet", "timeline:aether_cinema_epic_timeline",
        "timeline:aether_talon_burst_timeline"}},
      {"pendant", {kReachIcon, "timeline:shadow_*"}},
      {"tremor", {kReachHit, kReachFloor}},
      {"venom_fang",
       {"timeline:poison_vortex_timeline", "VenomGlob", "timeline:poison_ribbon_smoke_timeline"}},
      {"phantom_strike", {"timeline:shadow_slash_timeline", "ShadowAfterimages"}},
      {"crushing_blow", {kReachHit, kReachFloor}},
      {"night_fang", {"timeline:leech_eclipse_timeline"}},
      {"rampage", {kReachHit, kReachFloor}},
      {"blood_frenzy", {"timeline:leech_frenzy_timeline"}},
      {"toxic_snap", {"VenomGlob", "timeline:poison_ribbon_smoke_timeline"}},
      {"iron_slam",
       {"timeline:tech_cast_timeline", "timeline:tech_burst_timeline",
        "timeline:aether_cinema_rare_timeline"}},
      {"earth_shatter", {"timeline:aether_cinema_epic_timeline", "TalonslateRock"}},
      {"fury_rush", {kReachIcon, "timeline:fire_explosion_timeline", "BurnFloorFlames"}},
      {"thorn_guard", {kReachIcon, kReachBarrier, "VineCastBackVines", "VineLashWrap"}},
      {"shadow_cloak", {kReachIcon, "EvasionEchoes", "timeline:shadow_cloak_timeline"}},
      {"inner_calm", {kReachIcon, kReachBarrier, "BuffEmberEmitter"}},
      {"counter_plating",
       {kReachIcon, kReachBarrier, "timeline:tech_plating_timeline",
        "timeline:aether_cinema_epic_timeline"}},
      {"war_cry", {kReachIcon, "timeline:floor_wind_timeline"}},
      {"moonlit_aura", {kReachIcon, "timeline:floor_shadow_timeline", "EvasionEchoes"}},
      {"miasma", {"PoisonLob", "PoisonPool", "entity:miasma"}},
      {"sigil_mine", {"entity:sigil_mine", "timeline:tech_cast_timeline"}},
      {"repair_unit",
       {"entity:repair_unit", "timeline:tech_cast_timeline",
        "timeline:aether_cinema_epic_timeline"}},
      {"wrath_sigil", {"WrathSigilFx", "WrathSparkStorm"}},
      {"cinder_volley", {"timeline:floor_fire_video_timeline", "ProceduralFireball"}},
      {"pyre_burst", {"ProceduralFireball", "timeline:fire_explosion_timeline"}},
      {"phoenix_rite", {kReachIcon, "WrathSigilFx"}},
      {"venom_spit", {"VenomGlob", "timeline:poison_explosion_timeline"}},
      {"corrosive_bite", {"VenomGlob", "timeline:poison_explosion_timeline"}},
      {"spore_cloud", {"PoisonLob", "PoisonPool", "entity:spore_cloud"}},
      {"molt", {kReachIcon, "timeline:poison_explosion_timeline"}},
      {"antivenom_skin",
       {kReachIcon, kReachBarrier, "BubbleSwarmComponent", "SpiralSmokeComponent"}},
      {"slow_death",
       {kReachIcon, "timeline:poison_explosion_timeline", "SpiralSmokeComponent",
        "timeline:slow_death_sigil_timeline"}},
      {"paralysis", {"ParalysisAbility", "timeline:paralysis_timeline"}},
      {"thorn_seed", {"ThornSeedSprout", "ThornSeed"}},
      {"heartwood_rite", {kReachIcon, "LegendaryLetterbox", "OvergrowthConjure"}},
      {"aegis_oath", {kReachIcon, kReachBarrier}},
      {"phantom_veil", {kReachIcon, "VeilBeam", "VeilGroundEmitter"}},
      {"siphon_rune", {"LegendaryLetterbox", kReachHit, kReachFloor}},
      {"leyline_anchor", {"LegendaryLetterbox", "entity:leyline_anchor"}},
      {"mend_arts", {kReachIcon}},
      // The core moves.
      {"bear_paw", {kReachHit, kReachFloor}},
      {"bear_firepaw", {"ProceduralFireball", "timeline:fire_explosion_timeline", "IgniteZone"}},
      {"frog_club", {kReachProp, kReachHit}},
      {"frog_toxic", {"PoisonLob", "PoisonPool", "entity:frog_toxic"}},
      {"fox_cheap", {kReachHit, kReachFloor}},
      {"fox_reflex", {"timeline:spiked_reflexes_*", "EvasionEchoes"}},
      {"raccoon_smack", {kReachProp, "timeline:tech_burst_timeline"}},
      {"raccoon_sentry", {"entity:raccoon_sentry", "timeline:tech_cast_timeline"}},
      {"wolf_bite", {"timeline:leech_bite_timeline"}},
      {"wolf_howl", {"timeline:floor_wind_timeline"}},
      {"lizard_lash", {"VineCastBackVines", "VineLashWrap"}},
      {"lizard_guard", {kReachIcon, kReachBarrier, "BuffEmberEmitter"}},
      {"bat_screech", {"timeline:shadow_rings_timeline"}},
      {"bat_dive", {"timeline:shadow_slash_timeline"}},
      {"boar_rush", {kReachHit, kReachFloor}},
      {"boar_surge", {"SpiralSquares"}},
      {"beetle_snap", {"timeline:tech_cast_timeline", "timeline:tech_burst_timeline"}},
      {"beetle_shell", {kReachIcon, kReachBarrier, "timeline:tech_plating_timeline"}},
      {"badger_palm", {kReachHit, kReachFloor}},
      {"badger_zen", {kReachIcon, kReachBarrier}},
      {"owl_talon",
       {"timeline:aether_talon_charge_timeline", "timeline:aether_talon_print_timeline",
        "timeline:aether_talon_claw_timeline"}},
      {"owl_omen",
       {"entity:owl_omen", "timeline:aether_talon_sigil_timeline",
        "timeline:aether_talon_hit_rune_timeline"}},
      {"hawk_dive", {kReachHit, kReachFloor}},
      {"hawk_tailwind", {kReachIcon, "timeline:floor_wind_timeline"}},
      {"otter_crack", {kReachHit, "timeline:shell_crack_timeline"}},
      {"otter_mend", {kReachIcon, "timeline:tidal_mend_pool_timeline"}},
      {"scorpion_sting", {"VenomGlob", "timeline:poison_explosion_timeline"}},
      {"scorpion_lash", {"VenomGlob", "timeline:poison_explosion_timeline"}},
      {"crane_sweep", {kReachHit, kReachFloor}},
      {"crane_counter", {kReachIcon, kReachBarrier}},
      {"pangolin_slam", {kReachHit, "timeline:floor_tech_timeline"}},
      {"pangolin_curl", {kReachIcon, kReachBarrier}},
      {"chameleon_snap", {"TongueSnap"}},
      {"chameleon_fade", {kReachIcon, "EvasionEchoes", "timeline:shadow_*"}},
      {"ram_headbutt", {kReachHit, kReachFloor}},
      {"ram_tempo", {kReachIcon, "timeline:floor_wind_timeline"}},
      {"moth_dust",
       {"timeline:aether_talon_sigil_timeline", "timeline:aether_dust_wave_timeline",
        "timeline:aether_talon_burst_timeline"}},
      {"moth_siphon",
       {"timeline:aether_talon_sigil_timeline", "timeline:aether_siphon_vortex_timeline",
        "LifeOrb"}},
      {"salamander_bite", {"ProceduralFireball", "timeline:fire_explosion_timeline"}},
      {"salamander_coat", {kReachIcon, kReachBarrier, "timeline:floor_fire_video_timeline"}},
  };
  return table;
}

std::string reachClassName(const Component& c) {
  static std::map<std::type_index, std::string> names;
  const std::type_index type(typeid(c));
  auto it = names.find(type);
  if (it != names.end()) return it->second;
  int status = 0;
  char* raw = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && raw ? raw : type.name();
  std::free(raw);
  if (const auto colons = name.rfind("::"); colons != std::string::npos)
    name = name.substr(colons + 2);
  return names.emplace(type, name).first->second;
}

// What is on the stage: every component is filed under the entry that was playing when it first
// showed, so what an earlier entry left behind never counts for a later one.
class ReachWatch {
 public:
  // Entry `index` starts now: everything on the stage already belongs to earlier entries.
  void startEntry(const Component& root, std::size_t index) {
    entry_ = index;
    look(root);
  }
  void look(const Component& root) {
    std::unordered_map<const Component*, std::type_index> alive;
    walk(root, alive);
    known_.swap(alive);
  }
  const std::set<std::string>& seen(std::size_t index) { return seen_[index]; }
  // True when any of the mark's alternatives ("A|B") showed for the entry.
  bool shows(std::size_t index, const std::string& mark) {
    // An entity is told by its ability, so it may come after its own entry's turn.
    if (mark.rfind("entity:", 0) == 0) {
      const auto it = entities_.find(mark.substr(7));
      return it != entities_.end() && it->second >= index;
    }
    std::size_t from = 0;
    while (from <= mark.size()) {
      const std::size_t bar = std::min(mark.find('|', from), mark.size());
      if (showsOne(seen_[index], mark.substr(from, bar - from))) return true;
      from = bar + 1;
    }
    return false;
  }

 private:
  static bool showsOne(const std::set<std::string>& seen, const std::string& mark) {
    const bool prefix = !mark.empty() && mark.back() == '*';
    const std::string stem = prefix ? mark.substr(0, mark.size() - 1) : mark;
    if (!prefix) return seen.count(stem) > 0;
    const auto it = seen.lower_bound(stem);
    return it != seen.end() && it->rfind(stem, 0) == 0;
  }
  void walk(const Component& c, std::unordered_map<const Component*, std::type_index>& alive) {
    for (const auto* list : {&c.children(), &c.pendingChildren()})
      for (const auto& child : *list) {
        const std::type_index type(typeid(*child));
        alive.emplace(child.get(), type);
        // New: not on the stage at the last look (an address can be reused by another type).
        const auto it = known_.find(child.get());
        if (entry_ != kNone && (it == known_.end() || it->second != type)) {
          auto& seen = seen_[entry_];
          seen.insert(reachClassName(*child));
          if (const auto* t = dynamic_cast<const fx::TimelinePlayer*>(child.get()))
            seen.insert("timeline:" + t->timeline().id);
          if (const auto* e = dynamic_cast<const DeployedEntityComponent*>(child.get());
              e && e->ability())
            entities_.emplace(e->ability()->id, entry_);
        }
        walk(*child, alive);
      }
  }
  static constexpr std::size_t kNone = std::size_t(-1);
  std::size_t entry_ = kNone;
  std::unordered_map<const Component*, std::type_index> known_;
  std::map<std::size_t, std::set<std::string>> seen_;
  std::map<std::string, std::size_t> entities_;  // ability id -> the entry it first showed in
};

// The ability's own entry, cast by the left and the right fighter in turn; hits of 1 keep both
// standing through the whole catalogue.
BattleLog reachEntryOf(const BattleAction& a, std::size_t index) {
  BattleLog l;
  l.fighterId = index % 2 == 0 ? "left" : "right";
  l.actionName = a.name;
  l.actionType = a.type;
  l.damageDealt = a.type == ActionType::heal ? -5 : a.type == ActionType::attack ? 1 : 0;
  l.actionIndex = 0;
  l.turn = std::int64_t(index) + 1;
  l.attackerRemainingEnergy = 50;
  l.defenderRemainingEnergy = 50;
  return l;
}

// One battle of the given abilities' entries in turn, played to a little after the
// last turn; what each entry put on the stage.
ReachWatch reachPlayCatalogue(const std::vector<ActionPtr>& all) {
  BattleResult r;
  for (std::size_t i = 0; i < all.size(); ++i) r.logs.push_back(reachEntryOf(*all[i], i));
  r.winnerId = "left";
  // Each fighter holds what it casts, as in a real battle (the battle loads its art by them).
  auto left = fighterOf(Species::bear, "left");
  auto right = fighterOf(Species::fox, "right");
  for (std::size_t i = 0; i < all.size(); ++i) {
    auto& slots = (i % 2 == 0 ? left : right)->slots;
    slots.push_back(EntrySlot{SlotType::loop, std::int64_t(slots.size()), {}, all[i]});
  }
  SceneRig rig(left, right, r);
  BattleGame& g = *rig.game;
  ReachWatch watch;
  std::size_t taken = 0;
  double after = 0;
  for (std::size_t frame = 0; frame < all.size() * 60 * 20; ++frame) {
    if (g.logIndex() != taken) {
      taken = g.logIndex();
      watch.startEntry(g, taken - 1);
    } else {
      watch.look(g);
    }
    if (taken == all.size() && !g.isProcessingTurn() && (after += 1.0 / 60) > 1.5) break;
    rig.frame();
    QCoreApplication::processEvents();
  }
  return watch;
}

std::string reachList(const std::set<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

TEST(EffectReach, TheTableHoldsEveryCatalogueAbilityOnce) {
  std::map<std::string, int> rows;
  for (const Reach& r : reachTable()) ++rows[r.id];
  for (const ActionPtr& a : BattleAction::allActionsList()) {
    EXPECT_EQ(rows[a->id], 1) << a->id;
    rows.erase(a->id);
  }
  for (const auto& [id, n] : rows) ADD_FAILURE() << "no catalogue ability " << id;
}

TEST(EffectReach, EveryAbilityShowsTheEffectItIsRoutedTo) {
  // GRIVVET_REACH_LIST=1 prints what each entry put on the stage.
  const bool list = !qEnvironmentVariableIsEmpty("GRIVVET_REACH_LIST");
  std::map<std::string, const Reach*> byId;
  for (const Reach& r : reachTable()) byId[r.id] = &r;
  // The heartwood rite plays last: its playback holds the turn through its camera tour (about 12 s
  // of game time), so the turn clock's surplus then starts the next entries back to back, and a
  // melee strike, which lands after its playback ends, would land in the next entry.
  std::vector<ActionPtr> all = BattleAction::allActionsList();
  std::stable_partition(all.begin(), all.end(),
                        [](const ActionPtr& a) { return a->id != "heartwood_rite"; });
  ReachWatch watch = reachPlayCatalogue(all);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const BattleAction& a = *all[i];
    if (list)
      std::cout << a.id << " [" << fx::ability::elementFor(a) << "]: " << reachList(watch.seen(i))
                << std::endl;
    const auto it = byId.find(a.id);
    if (it == byId.end()) continue;  // the table test names it
    for (const char* mark : it->second->marks)
      EXPECT_TRUE(watch.shows(i, mark))
          << a.id << " never showed " << mark << "\n  seen: " << reachList(watch.seen(i));
  }
}

}  // namespace
}  // namespace grivvet::game
