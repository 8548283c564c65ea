/*
 * Holds the figures, flags and milestone texts of one recruit as plain values, with conversion to
 * and from JSON.
 */
#pragma once
// Progress of one recruit.

#include "protocol/json_fwd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace grivvet::protocol {

struct RecruitSummary {
  static constexpr const char* kClassName = "RecruitSummary";

  std::string recruitAccountId;
  std::string recruitName;
  std::string recruitSpecies;
  std::int64_t tier{0};
  std::int64_t battlesPlayed{0};
  std::int64_t levelReached{0};
  std::int64_t daysActive{0};
  bool createdOwnChallenge{false};
  bool fighterNamed{false};
  bool googleLinked{false};
  bool firstWin{false};
  // Read independently of completedMilestones; nothing here checks that the count equals the
  // list's size.
  std::int64_t milestonesCompleted{0};
  std::int64_t totalMilestones{0};
  std::vector<std::string> completedMilestones;

  Json toJson() const;
  static RecruitSummary fromJson(const Json& json);
};

}  // namespace grivvet::protocol
