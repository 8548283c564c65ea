/*
 * Converts a reward option to and from JSON and supplies the texts for its type and rarity. Both
 * directions use the same name tables, indexed by enum value when writing and searched when
 * reading, so a name written by toJson is one that fromJson accepts. Absent optional fields are
 * written as null, and the json_read helpers read null back as absent. Nested stats, items and
 * actions are left to the toJson and fromJson of their own types.
 */
#include "models/reward_option.h"

#include <nlohmann/json.hpp>

#include <array>

#include "models/json_read.h"

namespace grivvet {
namespace {
// The order must follow the RewardType enumerators, since nameOf indexes the table and fromJson
// casts the position back. These texts are also the JSON form, so renaming one changes what can be
// read.
constexpr std::array<std::string_view, 6> kRewardTypes{"item",   "gold", "stat",
                                                       "action", "xp",   "character"};
// Follows the order of RewardRarity. This table has five entries, with "uncommon" at index 1, so
// its positions cannot be swapped with those of ItemRarity.
constexpr std::array<std::string_view, 5> kRewardRarities{"common", "uncommon", "rare", "epic",
                                                          "legendary"};
}  // namespace

std::string_view nameOf(RewardType v) {
  return kRewardTypes[static_cast<std::size_t>(v)];
}
std::string_view nameOf(RewardRarity v) {
  return kRewardRarities[static_cast<std::size_t>(v)];
}
std::string toString(RewardType v) {
  return "RewardType." + std::string(nameOf(v));
}
std::string toString(RewardRarity v) {
  return "RewardRarity." + std::string(nameOf(v));
}

// ordered_json keeps keys in the order they are inserted, so the order of these statements is the
// order of the output.
nlohmann::ordered_json RewardOption::toJson() const {
  using J = nlohmann::ordered_json;
  J j = J::object();
  j["id"] = id;
  j["title"] = title;
  j["description"] = description;
  j["type"] = nameOf(type);
  j["rarity"] = nameOf(rarity);
  j["isUpgrade"] = isUpgrade;
  // Both branches are wrapped in J because the conditional operator needs one common type, and a
  // plain text and nullptr have none that would yield a JSON null.
  j["iconPath"] = iconPath ? J(*iconPath) : J(nullptr);
  j["goldValue"] = goldValue ? J(*goldValue) : J(nullptr);
  j["xpValue"] = xpValue ? J(*xpValue) : J(nullptr);
  j["stats"] = stats ? stats->toJson() : J(nullptr);
  j["item"] = item ? item->toJson() : J(nullptr);
  j["sheetId"] = sheetId ? J(*sheetId) : J(nullptr);
  j["sheetIndex"] = sheetIndex ? J(*sheetIndex) : J(nullptr);
  j["color"] = color ? J(*color) : J(nullptr);
  j["action"] = action ? action->toJson() : J(nullptr);
  // Written as the lower-case name from nameOf, which is the exact spelling that fromJson demands.
  j["characterSpecies"] = characterSpecies ? J(nameOf(*characterSpecies)) : J(nullptr);
  return j;
}

// Fields are read one after another into a local object, and the first bad one throws, so a caller
// never receives a half-filled option.
RewardOption RewardOption::fromJson(const nlohmann::ordered_json& json) {
  using namespace json_read;
  requireObject(json, "reward option");
  RewardOption o;
  o.id = requiredString(json, "id");
  o.title = requiredString(json, "title");
  o.description = requiredString(json, "description");

  const std::string typeName = requiredString(json, "type");
  // The flag is needed because o.type already holds gold by default. Without it an unknown type
  // name would pass as a gold reward.
  bool typeFound = false;
  for (std::size_t i = 0; i < kRewardTypes.size(); ++i)
    if (kRewardTypes[i] == typeName) {
      o.type = static_cast<RewardType>(i);
      typeFound = true;
    }
  if (!typeFound) throw DecodeError("unknown reward type " + typeName);

  // An unknown or absent rarity, whatever its JSON type, is common.
  if (const Json* r = find(json, "rarity"); r && r->is_string()) {
    const std::string rarityName = r->get<std::string>();
    // A name that matches no entry leaves the default in place: "Rare" with a capital differs from
    // "rare" and so reads as common.
    for (std::size_t i = 0; i < kRewardRarities.size(); ++i)
      if (kRewardRarities[i] == rarityName) o.rarity = static_cast<RewardRarity>(i);
  }

  // Only an absent or null flag becomes false. A number or a text here throws a DecodeError.
  o.isUpgrade = optionalBool(json, "isUpgrade").value_or(false);
  o.iconPath = optionalString(json, "iconPath");
  o.goldValue = optionalInt(json, "goldValue");
  o.xpValue = optionalInt(json, "xpValue");
  // With stats absent or null the optional stays empty, which is different from stats that are
  // present with zero values.
  if (const Json* s = find(json, "stats")) o.stats = Stats::fromJson(*s);
  if (const Json* item = find(json, "item")) o.item = Item::fromJson(*item);
  o.sheetId = optionalString(json, "sheetId");
  o.sheetIndex = optionalInt(json, "sheetIndex");
  o.color = optionalInt(json, "color");
  if (const Json* a = find(json, "action")) {
    // Checked before BattleAction sees the value, so a wrong type is reported under the key
    // "action".
    requireObject(*a, "action");
    o.action = BattleAction::fromJson(*a);
  }
  if (const auto speciesName = optionalString(json, "characterSpecies")) {
    // The text "Fox" shows why two tests follow: the lookup finds fox, but nameOf gives "fox",
    // which differs from the input, so the option is refused.
    const auto species = speciesFromString(*speciesName);
    // Species names are compared exactly here; speciesFromString lower-cases, so recheck.
    if (!species || nameOf(*species) != *speciesName)
      throw DecodeError("unknown species " + *speciesName);
    o.characterSpecies = species;
  }
  return o;
}

std::string RewardOption::toString() const {
  // The qualified calls are required. Inside the class an unqualified toString would find this
  // member, which takes no argument, and never reach the free functions for the enums.
  return "RewardOption(id: " + id + ", title: " + title + ", type: " + grivvet::toString(type) +
         ", rarity: " + grivvet::toString(rarity) + ")";
}

}  // namespace grivvet
