#pragma once
// Icon keys of abilities and the sheet cell that shows each. A listed key overrides an ability's
// own iconSheet/iconIndex. Sheets 1..10 are "special_moves_0N.png", 11 and up "core_moves_0N.png".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grivvet {

struct AbilityIconInfo {
  std::int64_t sheet = 1;
  std::int64_t index = 0;
  bool operator==(const AbilityIconInfo&) const = default;
};

class AbilityIconRegistry {
 public:
  // The row of the key lower-cased; none for a missing key or one without a row.
  static std::optional<AbilityIconInfo> get(const std::optional<std::string>& key);
  static std::optional<AbilityIconInfo> get(std::string_view key);
  static std::optional<AbilityIconInfo> get(const char* key) { return get(std::string_view(key)); }
  // Every row in table order.
  static const std::vector<std::pair<std::string, AbilityIconInfo>>& rows();
};

}  // namespace grivvet
