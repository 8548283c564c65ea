/*
 * Lists the ids of a reward without repeats, formats a short summary of the changes, and converts
 * name-update rejections to and from text. The conversions share one table whose rows stand in the
 * order of the NameUpdateRejection enumerators: codeOf and toString index it by the enum value,
 * and nameUpdateRejectionFromCode searches it and turns the row number back into the enum.
 */
#include "models/reward_animation_data.h"

#include <algorithm>
#include <array>

namespace grivvet {

std::vector<std::string> RewardAnimationData::allRewardIds() const {
  std::vector<std::string> ids;
  auto add = [&ids](const std::string& id) {
    // A linear search keeps the order of first appearance, which a sorted set would lose. With
    // rewardIds a, b, a and rewardedId b the result is a, b.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  for (const std::string& id : rewardIds) add(id);
  // Tests only whether an id is present, so an empty text held in rewardedId would still be added.
  if (rewardedId) add(*rewardedId);
  return ids;
}

// Covers the three before and after pairs only. Battle and reward amounts, stat changes and ids do
// not appear in the text.
std::string RewardAnimationData::toString() const {
  return "RewardAnim(Gold: " + std::to_string(goldBefore) + "->" + std::to_string(goldAfter) +
         ", XP: " + std::to_string(xpBefore) + "->" + std::to_string(xpAfter) +
         ", Lvl: " + std::to_string(levelBefore) + "->" + std::to_string(levelAfter) + ")";
}

namespace {
struct Rejection {
  std::string_view name;
  std::string_view code;
};
// Row i must describe the enumerator with value i. A new enumerator needs its row at the same
// position and a larger array size, or the lookups below would pair the wrong texts.
constexpr std::array<Rejection, 5> kRejections{{{"nameTaken", "name_taken"},
                                                {"emptyName", "empty_name"},
                                                {"missingFighterId", "missing_fighter_id"},
                                                {"fighterNotFound", "fighter_not_found"},
                                                {"serverError", "server_error"}}};
}  // namespace

// The enum value is used as an index without a range check, so v must be one of the declared
// enumerators.
std::string_view codeOf(NameUpdateRejection v) {
  return kRejections[static_cast<std::size_t>(v)].code;
}

std::string toString(NameUpdateRejection v) {
  return "NameUpdateRejection." + std::string(kRejections[static_cast<std::size_t>(v)].name);
}

std::optional<NameUpdateRejection> nameUpdateRejectionFromCode(std::string_view code) {
  // The comparison is case-sensitive and looks at the code column only: "empty_name" matches row 1
  // and gives emptyName, while the text "emptyName" gives none.
  for (std::size_t i = 0; i < kRejections.size(); ++i)
    if (kRejections[i].code == code) return static_cast<NameUpdateRejection>(i);
  return std::nullopt;
}

}  // namespace grivvet
