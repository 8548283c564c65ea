/*
 * Looks items up by id in a map built once from allItems, and stores them as id and level alone.
 * Reading fetches the catalogue item and copies it only when the stored level differs, so the
 * other fields come from the catalogue.
 */
#include "models/item.h"

#include <nlohmann/json.hpp>

#include "models/json_read.h"

namespace grivvet {

ItemPtr Item::copyWith(std::int64_t newLevel) const {
  auto copy = std::make_shared<Item>(*this);
  copy->level = newLevel;
  return copy;
}

nlohmann::ordered_json Item::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = id;
  j["level"] = level;
  return j;
}

ItemPtr Item::fromJson(const nlohmann::ordered_json& json) {
  const std::string id = json_read::requiredString(json, "id");
  const std::int64_t level = json_read::optionalInt(json, "level").value_or(1);
  ItemPtr item = getById(id);
  if (!item) throw DecodeError("Item with id " + id + " not found in registry");
  if (item->level == level) return item;
  return item->copyWith(level);
}

const std::unordered_map<std::string, ItemPtr>& Item::registry() {
  static const std::unordered_map<std::string, ItemPtr> map = [] {
    std::unordered_map<std::string, ItemPtr> m;
    // The map copies pointers, not items; emplace keeps the first item if an id repeats.
    for (const ItemPtr& item : allItems()) m.emplace(item->id, item);
    return m;
  }();
  return map;
}

ItemPtr Item::getById(std::string_view id) {
  const auto& reg = registry();
  const auto it = reg.find(std::string(id));
  return it == reg.end() ? nullptr : it->second;
}

}  // namespace grivvet
