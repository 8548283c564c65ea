/*
 * Looks up tech strike tuning by exact ability id in one table, built on first use and not changed
 * afterwards, so the pointers and references handed out stay valid.
 */
#include "fx/ability/tech_kits.h"

#include <map>

namespace grivvet::fx::ability {

namespace {
const std::map<std::string, TechKit, std::less<>>& kits() {
  static const std::map<std::string, TechKit, std::less<>> table = {
      {"raccoon_smack", {0.6, 0.6, 1, 14, 0, 0, 0, std::nullopt, false}},
      {"beetle_snap", {0.6, 0.6, 1, 14, 0, 0, 0, std::nullopt, false}},
      {"shotgun", {0.6, 0.7, 1, 18, 0, 0, 0, std::nullopt, true}},
      {"gatling", {0.5, 0.5, 1, 10, 0, 0, 0, std::nullopt, true}},
      {"iron_slam", {0.85, 1.0, 1, 30, 0, 0.35, 2.0, "aether_cinema_rare_timeline", false}},
  };
  return table;
}
}  // namespace

const TechKit* techStrikeKitFor(std::string_view abilityId) {
  const auto it = kits().find(abilityId);
  return it != kits().end() ? &it->second : nullptr;
}

const TechKit& defaultTechKit() {
  // at() throws without this row, so the fallback depends on raccoon_smack staying in the table.
  return kits().at("raccoon_smack");
}

}  // namespace grivvet::fx::ability
