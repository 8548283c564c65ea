#pragma once
// RewardAnimationData: gold, experience and level before and after rewards, for the dashboard's
// reward animation; NameUpdateRejection: why the server refused a new fighter name.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grivvet {

struct RewardAnimationData {
  std::int64_t goldBefore = 0;
  std::int64_t goldAfter = 0;
  std::int64_t xpBefore = 0;
  std::int64_t xpAfter = 0;
  std::int64_t levelBefore = 0;
  std::int64_t levelAfter = 0;
  std::int64_t battleGold = 0;
  std::int64_t battleXp = 0;
  std::int64_t rewardGold = 0;
  std::int64_t rewardXp = 0;
  std::map<std::string, std::int64_t> statChanges{};  // "attack", "defense", ... to amount
  std::optional<std::string> rewardedId{};
  std::vector<std::string> rewardIds{};
  bool isUpgrade = false;

  // rewardIds in order, then rewardedId; each id once (insertion-ordered set).
  std::vector<std::string> allRewardIds() const;
  // "RewardAnim(Gold: 10->60, XP: 5->25, Lvl: 1->1)"
  std::string toString() const;
};

enum class NameUpdateRejection {
  nameTaken,
  emptyName,
  missingFighterId,
  fighterNotFound,
  serverError
};

std::string_view codeOf(NameUpdateRejection v);
std::string toString(NameUpdateRejection v);  // "NameUpdateRejection.nameTaken"
// Exact match of the server's code text; none for anything else (including "ok").
std::optional<NameUpdateRejection> nameUpdateRejectionFromCode(std::string_view code);

}  // namespace grivvet
