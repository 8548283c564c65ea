/*
 * Holds the statistics as one flat record of numbers, lists and text-keyed maps, converted as a
 * whole by toJson and fromJson. Plain members have a value from construction on, while optional
 * ones can also say that a figure is absent. Related figures are stored side by side and not kept
 * consistent by the type, so changing one leaves the others as they were.
 */
#pragma once
// The server's aggregated statistics; carried, never read by the client.

#include "protocol/json_fwd.h"
#include "protocol/text_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::protocol {

struct AnalyticsStats {
  static constexpr const char* kClassName = "AnalyticsStats";

  // Plain numbers start at 0, so a 0 here may be a real count or one that was never set. Where
  // that difference matters, the member is to be optional.
  std::int64_t activeUsers24h{0};
  std::optional<std::string> serverVersion;
  std::int64_t battles24h{0};
  std::int64_t totalBattles{0};
  double retentionD1{0.0};
  double retentionD7{0.0};
  double retentionD30{0.0};
  // Optional, unlike the shorter retention figures above, so test it before use.
  std::optional<double> retentionD90;
  // Three states are possible: no map, an empty map, and a map with entries. Code that treats the
  // first two alike has to do so on purpose.
  std::optional<TextMap<double>> retentionHistory;
  std::optional<TextMap<std::vector<double>>> timeSeries;
  double averageSessionLengthMinutes{0.0};
  double averageBattlesPerSession{0.0};
  double winRate{0.0};
  double errorRate{0.0};
  std::vector<std::string> popularItems;
  TextMap<std::int64_t> levelDistribution;
  std::int64_t eventsLast24h{0};
  // From here to uniqueIpsWindow the members are optional. Using value_or(0) on them turns an
  // absent figure into a real-looking zero.
  std::optional<std::int64_t> eventsInWindow;
  std::optional<std::int64_t> activeUsers;
  std::optional<std::int64_t> activeUsersWindow;
  std::optional<std::int64_t> battlesWindow;
  std::optional<std::int64_t> battleStartsWindow;
  std::optional<std::int64_t> battleEndsWindow;
  std::optional<std::int64_t> eventsWindow;
  std::optional<std::int64_t> newRegisteredUsersWindow;
  std::optional<std::int64_t> newGuestUsersWindow;
  std::optional<std::int64_t> activeGuestUsersWindow;
  std::optional<std::int64_t> activeRegisteredUsersWindow;
  std::optional<std::int64_t> uniqueIpsWindow;
  std::int64_t totalUsers{0};
  std::int64_t totalGuestUsers{0};
  std::int64_t totalFighters{0};
  std::int64_t newUsers24h{0};
  // Optional although the 24h counts around it are plain.
  std::optional<std::int64_t> newGuestUsers24h;
  std::int64_t guestUsers24h{0};
  std::int64_t registeredUsers24h{0};
  std::int64_t returningUsers24h{0};
  double registrationRate{0.0};
  double dauMauStickiness{0.0};
  double battleCompletionRate{0.0};
  std::optional<std::int64_t> battleStarts;
  std::optional<std::int64_t> battleEnds;
  double survivalRate{0.0};
  double crashRate{0.0};
  std::optional<std::int64_t> crashCount;
  std::optional<std::int64_t> attributedCrashUsers;
  std::optional<std::int64_t> unattributedCrashCount;
  std::optional<TextMap<std::int64_t>> crashSignatureCounts;
  // A whole number, unlike the other averages in this record, which are doubles; assigning a
  // fraction such as 12.7 would cut it to 12.
  std::int64_t avgLatencyMs{0};
  // A double that JSON cannot carry, such as NaN or infinity, makes encoding fail with
  // EncodingError, so guard divisions by zero before storing a result in any of the doubles.
  double avgGold{0.0};
  double totalGoldSpent{0.0};
  std::optional<TextMap<double>> goldSinks;
  std::optional<TextMap<double>> goldSources;
  std::optional<double> goldEarnedTotal;
  std::optional<double> goldSpentTotal;
  std::optional<double> netGoldFlow;
  std::optional<double> avgGoldEarnedPerDay;
  std::optional<double> avgGoldSpentPerDay;
  TextMap<std::int64_t> mostUsedCharacters;
  TextMap<double> mostEffectiveAbilities;
  TextMap<double> winRateByClass;
  std::optional<TextMap<double>> winRateByAbility;
  std::optional<TextMap<std::int64_t>> abilityMatchCounts;
  std::optional<TextMap<double>> winRateByWeapon;
  std::optional<TextMap<std::int64_t>> weaponMatchCounts;
  std::optional<TextMap<double>> modeWinRates;
  std::optional<TextMap<std::int64_t>> modeMatchCounts;
  // A plain list, so no entries and no information look the same; recentCrashes on the next line
  // can tell them apart.
  std::vector<std::string> recentCrashErrors;
  std::optional<std::vector<std::string>> recentCrashes;
  std::optional<std::vector<std::string>> recentUserInfos;
  std::optional<std::int64_t> recentUserRowsReturned;
  std::optional<std::int64_t> dauEventCount;
  std::optional<std::int64_t> dauBattleStarts;
  std::optional<std::int64_t> dauBattleEnds;
  std::optional<std::int64_t> dauCrashCount;
  std::optional<TextMap<std::int64_t>> ftueLatestStepCounts;
  std::optional<double> firstSessionAvgLengthMinutes;
  std::optional<double> firstSessionAvgLevel;
  std::optional<double> firstSessionNameGiverRate;
  std::optional<double> firstSessionBattleRate;
  std::optional<double> firstSessionReturnRate;
  std::optional<std::int64_t> totalChallengesCreated;
  std::optional<std::int64_t> totalChallengesAccepted;
  std::optional<std::int64_t> totalReferrals;
  std::optional<double> challengeConversionRate;
  std::optional<std::int64_t> referralRewardsClaimed;
  std::optional<std::string> topReferrerName;
  std::optional<std::int64_t> topReferrerRecruits;
  std::optional<TextMap<std::int64_t>> firstSessionDurationDistribution;
  std::optional<TextMap<std::int64_t>> firstSessionLevelDistribution;
  std::optional<std::string> firstSessionDropoutStep;
  std::optional<std::vector<std::string>> recentCustomNames;
  std::optional<TextMap<std::int64_t>> countryDistribution;
  std::optional<TextMap<std::int64_t>> countryActiveUsers24h;
  std::optional<TextMap<std::int64_t>> platformDistribution;
  std::optional<std::int64_t> uniqueIps24h;
  std::optional<std::int64_t> totalUniqueIps;
  std::optional<std::vector<std::string>> topCountries;
  std::optional<TextMap<std::int64_t>> retentionRawCohorts;
  std::optional<TextMap<std::int64_t>> retentionRawReturned;
  std::optional<TextMap<std::int64_t>> retentionRawRecent;
  // Its values are text, while the three raw retention maps above hold integers.
  std::optional<TextMap<std::string>> retentionRawHistory;
  std::optional<std::string> speciesMatchupJson;
  std::optional<TextMap<std::int64_t>> ftueStepCounts;
  // Has three states. Testing the optional itself only asks whether a value is present, so if
  // (ftueStepCountsAvailable) is true even when it holds false; compare the contained value
  // instead.
  std::optional<bool> ftueStepCountsAvailable;

  Json toJson() const;
  static AnalyticsStats fromJson(const Json& json);
};

}  // namespace grivvet::protocol
