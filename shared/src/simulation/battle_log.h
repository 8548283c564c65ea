#pragma once
// BattleLog: one event of a battle (an ability used, an effect ticking, a stun, a revival) as the
// battle scene, the HUD and the combat log replay it. Plain data with its JSON form.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulation/ability_enums.h"

namespace grivvet {

struct BattleLog {
  std::string fighterId{};
  std::string actionName{};
  int64_t damageDealt = 0;  // negative: a heal of that size
  int64_t turn = 0;
  std::string message{};
  bool isDefend = false;  // kept in the format; never set by the engine
  bool isDodge = false;
  bool isCrit = false;
  int64_t attackerRemainingEnergy = 0;
  int64_t defenderRemainingEnergy = 0;
  bool success = true;
  ActionType actionType = ActionType::attack;
  int64_t missingEnergy = 0;  // kept in the format; always 0
  int64_t energyGain = 0;
  std::vector<std::string> appliedEffects{};
  std::vector<std::string> attackerStatusEffectIds{};
  std::vector<std::string> defenderStatusEffectIds{};
  bool isCooldownSkip = false;
  std::optional<int64_t> actionIndex{};
  std::optional<std::string> comboId{};
  std::optional<std::string> comboFxId{};
  std::optional<int64_t> comboStep{};
  std::optional<int64_t> comboSize{};
  int64_t energyDrained = 0;
  int64_t energyStolen = 0;
  std::optional<std::string> energyDrainedFromId{};
  int64_t maxEnergyGrowth = 0;
  std::optional<std::string> maxEnergyGrowthForId{};
  std::optional<int64_t> attackerMaxEnergy{};
  std::optional<int64_t> defenderMaxEnergy{};
  int64_t tickHeal = 0;
  int64_t lifestealHeal = 0;

  bool operator==(const BattleLog&) const = default;

  // The seventeen fixed keys, then the optional ones only when set.
  nlohmann::ordered_json toJson() const;
  // Throws DecodeError on a missing required key, a value of another JSON type or an unknown
  // action type name. Keys outside the format are ignored.
  static BattleLog fromJson(const nlohmann::ordered_json& json);
};

}  // namespace grivvet
