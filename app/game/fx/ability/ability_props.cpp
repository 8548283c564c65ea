/*
 * Holds the rows that say how an ability's prop moves, in one ordered list from which the lookup
 * map, the id order and the motion showcase are derived. The cue functions turn a row's motion
 * into sound cue names and give a cue its fallback file and label. The static tables are built on
 * first use and not changed afterwards, so returned pointers and references stay valid while the
 * program runs.
 */
#include "fx/ability/ability_props.h"

#include <utility>

#include "simulation/battle_action.h"

namespace grivvet::fx::ability {

namespace {

// Fills the shared shape of a row: the flight time is fixed at 0.4 s and fields not set here keep
// their defaults, so callers adjust the returned copy for spin, arc, return or art. Without an
// element, propPaletteFor falls back to the ability's own palette.
AbilityProp iconRow(PropMotion motion, double size, double strike, double follow, double tilt,
                    PropCasterMotion caster, std::optional<std::string> element = std::nullopt) {
  AbilityProp p;
  p.motion = motion;
  p.size = size;
  p.strikeSeconds = strike;
  p.flightSeconds = 0.4;
  p.followSeconds = follow;
  p.tiltDegrees = tilt;
  p.casterMotion = caster;
  p.element = std::move(element);
  return p;
}

using Row = std::pair<std::string, AbilityProp>;

// A list and not a map, because the order counts: abilityPropOrder repeats it, and
// propMotionShowcase takes the first row of each motion. Ids must be unique, or the order would
// hold more entries than the map.
const std::vector<Row>& rows() {
  using enum PropMotion;
  using enum PropCasterMotion;
  static const std::vector<Row> table = [] {
    std::vector<Row> t;
    t.emplace_back("broadsword", iconRow(swing, 230, 0.34, 0.32, 45, lunge, "aether"));
    AbilityProp sniper = iconRow(lockOn, 210, 0.75, 0.45, 0, stay, "tech");
    // usesSniperReticle looks for this exact value together with the ability id.
    sniper.art.special = "sniper_reticle";
    t.emplace_back("sniper_shot", sniper);
    t.emplace_back("katana", iconRow(swing, 210, 0.26, 0.26, 0, lunge));
    t.emplace_back("quick_slash", iconRow(swing, 185, 0.2, 0.22, 0, lunge));
    t.emplace_back("baseball_bat", iconRow(swing, 225, 0.4, 0.36, 0, lunge));
    t.emplace_back("frog_club", iconRow(swing, 200, 0.34, 0.3, 0, lunge));
    t.emplace_back("raccoon_smack", iconRow(swing, 195, 0.3, 0.28, 0, lunge));
    t.emplace_back("horn_strike", iconRow(thrust, 185, 0.28, 0.24, 80, lunge));
    t.emplace_back("sharkmaw", iconRow(thrust, 200, 0.3, 0.26, 0, lunge));
    t.emplace_back("shield_bash", iconRow(thrust, 205, 0.3, 0.26, 0, lunge));
    // A two-handed hammer brought down from above the head.
    t.emplace_back("crushing_blow", iconRow(slam, 230, 0.42, 0.34, 0, lunge));
    // The scythe spins out from home and back into the paw; the follow time is its way back.
    AbilityProp scythe = iconRow(thrown, 170, 0.25, 0.45, 0, stay);
    scythe.spinsPerSecond = 3;
    scythe.arcHeight = 50;
    // Also makes propCues add the catch cue.
    scythe.returns = true;
    t.emplace_back("boomerang", scythe);
    // The talonslate rock: conjured at the fist, thrown from home; its follow time is the wait
    // after the shatter before the caster settles.
    AbilityProp brick = iconRow(thrown, 190, 0.5, 0.45, 0, stay);
    brick.arcHeight = 60;
    t.emplace_back("brick", brick);
    return t;
  }();
  return table;
}

}  // namespace

const std::map<std::string, AbilityProp, std::less<>>& abilityPropTable() {
  static const std::map<std::string, AbilityProp, std::less<>> table(rows().begin(), rows().end());
  return table;
}

const std::vector<std::string>& abilityPropOrder() {
  static const std::vector<std::string> order = [] {
    std::vector<std::string> ids;
    for (const auto& r : rows()) ids.push_back(r.first);
    return ids;
  }();
  return order;
}

const AbilityProp* abilityPropFor(std::string_view abilityId) {
  const auto& table = abilityPropTable();
  const auto it = table.find(abilityId);
  return it != table.end() ? &it->second : nullptr;
}

// The sentry's prop is kept apart from the ability rows, so it shows up in neither the order nor
// the showcase.
const AbilityProp* entityPropFor(std::string_view entityId) {
  static const AbilityProp sentry = [] {
    AbilityProp p = iconRow(PropMotion::lockOn, 170, 0.34, 0.24, 0, PropCasterMotion::stay, "tech");
    p.art.sheet = "crosshair_lock";
    return p;
  }();
  return entityId == "raccoon_sentry" ? &sentry : nullptr;
}

std::vector<std::string> propCues(const AbilityProp& prop) {
  switch (prop.motion) {
    case PropMotion::swing:
      return {"ready", "swing", "hit"};
    case PropMotion::thrust:
      return {"ready", "thrust", "hit"};
    case PropMotion::slam:
      return {"ready", "drop", "hit"};
    case PropMotion::lockOn:
      return {"lock", "shot", "hit"};
    case PropMotion::thrown:
      if (prop.returns) return {"throw", "hit", "catch"};
      return {"throw", "hit"};
  }
  // A motion without a case above gets just the hit cue.
  return {"hit"};
}

bool usesSniperReticle(std::string_view abilityId, const AbilityProp& prop) {
  return abilityId == "sniper_shot" && prop.art.special == "sniper_reticle";
}

std::string propCueFallback(std::string_view cue) {
  if (cue == "ready" || cue == "lock") return "cast_buff.mp3";
  if (cue == "swing" || cue == "thrust" || cue == "drop" || cue == "throw") return "cast_melee.mp3";
  if (cue == "shot") return "cast_projectile.mp3";
  if (cue == "catch") return "combat_block.mp3";
  // The hit cue has no test of its own and shares this return with unknown names, so a misspelt
  // cue sounds like a hit.
  return "hit_heavy.mp3";
}

std::string propCueLabel(std::string_view cue) {
  static const std::pair<const char*, const char*> labels[] = {
      {"ready", "Raise"}, {"lock", "Lock-on"}, {"swing", "Swing"}, {"thrust", "Thrust"},
      {"drop", "Drop"},   {"throw", "Throw"},  {"shot", "Shot"},   {"catch", "Catch"},
  };
  for (const auto& [c, label] : labels)
    if (cue == c) return label;
  return "Hit";
}

std::map<PropMotion, std::string> propMotionShowcase() {
  std::map<PropMotion, std::string> out;
  // emplace leaves an existing key alone, so the first row of a motion stays: swing gives
  // broadsword, thrust gives horn_strike and thrown gives boomerang.
  for (const auto& [id, prop] : rows()) out.emplace(prop.motion, id);
  return out;
}

PaletteRef propPaletteFor(const AbilityProp& prop, const BattleAction& ability) {
  if (usesSniperReticle(ability.id, prop)) return abilityPalette("tech");
  // The row's element wins over the ability's own: broadsword paints with aether whatever its tags
  // say.
  if (prop.element) return abilityPalette(*prop.element);
  return paletteFor(ability);
}

}  // namespace grivvet::fx::ability
