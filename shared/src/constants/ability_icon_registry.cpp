#include "constants/ability_icon_registry.h"

#include <cctype>
#include <unordered_map>

namespace grivvet {
namespace {

struct IconRow {
  const char* key;
  std::int64_t sheet;
  std::int64_t index;
};

// Art data: sheets 1..3 follow the drawn icon sheets. The rows after "runic_lantern" (the scroll,
// the mend arts icon and the core moves on sheets 11, 12 and 7) are our own layout of the art and
// may be re-cut by the artists without touching the rules.
constexpr IconRow kRows[] = {
    // sheet 1
    {"runic_gauntlet", 1, 0},
    {"void_armor", 1, 1},
    {"dual_blades", 1, 2},
    {"healing_potion", 1, 3},
    {"mystic_eye", 1, 4},
    {"fireball", 1, 5},
    {"tornado", 1, 6},
    {"rune_tablet", 1, 7},
    {"ice_sword", 1, 8},
    {"iron_sword", 1, 9},
    {"golden_ring", 1, 10},
    {"ancient_key", 1, 11},
    {"lotus_shield", 1, 12},
    {"fire_ring", 1, 13},
    {"spiked_club", 1, 14},
    {"runic_pillar", 1, 15},
    // sheet 2
    {"dark_blade", 2, 0},
    {"spinning_blades", 2, 1},
    {"hexagon_shield", 2, 2},
    {"lava_pot", 2, 3},
    {"lightning_totem", 2, 4},
    {"spiral_shell", 2, 5},
    {"moon_blade", 2, 6},
    {"rune_cards", 2, 7},
    {"mechanical_eye", 2, 8},
    {"void_orb", 2, 9},
    {"beast_skull", 2, 10},
    {"crystal_beam", 2, 11},
    {"sentry_drones", 2, 12},
    {"runic_wheel", 2, 13},
    {"void_portal", 2, 14},
    {"golden_orb", 2, 15},
    // sheet 3
    {"lightning_vial", 3, 0},
    {"compass", 3, 1},
    {"steam_golem", 3, 2},
    {"magnetic_horseshoe", 3, 3},
    {"rune_shield", 3, 4},
    {"runic_gauntlet_2", 3, 5},
    {"crystal_shard", 3, 6},
    {"signal_tower", 3, 7},
    {"spectral_snake", 3, 8},
    {"runic_lantern", 3, 9},
    {"ancient_scroll", 3, 10},
    // the mend arts icon keeps its own cell
    {"mend_arts", 6, 15},
    // core moves: sheet 11 ("core_moves_01.png"), in core-move order
    {"bear_paw", 11, 0},
    {"firepaw", 11, 1},
    {"club_wallop", 11, 2},
    {"toxic_belch", 11, 3},
    {"cheap_shot", 11, 4},
    {"spiked_reflexes", 11, 5},
    {"wrench_smack", 11, 6},
    {"sentry_gun", 11, 7},
    {"rending_bite", 11, 8},
    {"pack_howl", 11, 9},
    {"vine_lash", 11, 10},
    {"verdant_guard", 11, 11},
    {"sonic_screech", 11, 12},
    {"leech_dive", 11, 13},
    {"knuckle_rush", 11, 14},
    {"adrenaline_surge", 11, 15},
    // sheet 12 ("core_moves_02.png")
    {"pincer_snap", 12, 0},
    {"iron_shell", 12, 1},
    {"earth_palm", 12, 2},
    {"zen_dig_in", 12, 3},
    {"owl_talon", 12, 4},
    {"owl_omen", 12, 5},
    {"hawk_dive", 12, 6},
    {"hawk_tailwind", 12, 7},
    {"otter_crack", 12, 8},
    {"otter_mend", 12, 9},
    {"scorpion_sting", 12, 10},
    {"scorpion_lash", 12, 11},
    {"crane_sweep", 12, 12},
    {"crane_counter", 12, 13},
    {"pangolin_slam", 12, 14},
    {"pangolin_curl", 12, 15},
    // the last eight share the special-moves sheet 7 with the phoenix rite (cells 1..8): the
    // drawn art holds two core-move sheets
    {"chameleon_snap", 7, 1},
    {"chameleon_fade", 7, 2},
    {"ram_headbutt", 7, 3},
    {"ram_tempo", 7, 4},
    {"moth_dust", 7, 5},
    {"moth_siphon", 7, 6},
    {"salamander_bite", 7, 7},
    {"salamander_coat", 7, 8},
};

const std::unordered_map<std::string, AbilityIconInfo>& table() {
  static const std::unordered_map<std::string, AbilityIconInfo> map = [] {
    std::unordered_map<std::string, AbilityIconInfo> m;
    for (const IconRow& r : kRows) m.emplace(r.key, AbilityIconInfo{r.sheet, r.index});
    return m;
  }();
  return map;
}

}  // namespace

std::optional<AbilityIconInfo> AbilityIconRegistry::get(std::string_view key) {
  std::string lower(key);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto& t = table();
  const auto it = t.find(lower);
  if (it == t.end()) return std::nullopt;
  return it->second;
}

std::optional<AbilityIconInfo> AbilityIconRegistry::get(const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  return get(std::string_view(*key));
}

const std::vector<std::pair<std::string, AbilityIconInfo>>& AbilityIconRegistry::rows() {
  static const std::vector<std::pair<std::string, AbilityIconInfo>> all = [] {
    std::vector<std::pair<std::string, AbilityIconInfo>> v;
    for (const IconRow& r : kRows) v.emplace_back(r.key, AbilityIconInfo{r.sheet, r.index});
    return v;
  }();
  return all;
}

}  // namespace grivvet
