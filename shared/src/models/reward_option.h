#pragma once
// RewardOption: one reward the player may choose (item, gold, stat, ability, experience or
// species), as the server sends it.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/item.h"
#include "models/species.h"
#include "simulation/battle_action.h"
#include "simulation/stats.h"

namespace grivvet {

enum class RewardType { item, gold, stat, action, xp, character };
// Distinct from ItemRarity: it has "uncommon".
enum class RewardRarity { common, uncommon, rare, epic, legendary };

std::string_view nameOf(RewardType v);
std::string_view nameOf(RewardRarity v);
std::string toString(RewardType v);    // "RewardType.gold"
std::string toString(RewardRarity v);  // "RewardRarity.uncommon"

struct RewardOption {
  std::string id{};
  std::string title{};
  std::string description{};
  RewardType type = RewardType::gold;
  RewardRarity rarity = RewardRarity::common;
  bool isUpgrade = false;
  std::optional<std::string> iconPath{};
  std::optional<std::int64_t> goldValue{};
  std::optional<std::int64_t> xpValue{};
  std::optional<Stats> stats{};
  ItemPtr item{};
  std::optional<Species> characterSpecies{};
  std::optional<std::string> sheetId{};
  std::optional<std::int64_t> sheetIndex{};
  std::optional<std::int64_t> color{};  // 32-bit ARGB; none means the rarity's colour
  ActionPtr action{};

  // All sixteen keys in declaration order, absent values as null.
  nlohmann::ordered_json toJson() const;
  // Throws DecodeError on missing texts, wrong types, an unknown type or species name, or an
  // unknown item or ability id. An unknown rarity reads as common.
  static RewardOption fromJson(const nlohmann::ordered_json& json);
  std::string toString() const;
};

}  // namespace grivvet
