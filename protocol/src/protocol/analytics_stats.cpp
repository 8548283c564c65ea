/*
 * Maps the whole statistics record to JSON and back with a single function that pairs keys with
 * members. toJson and fromJson hand that function to writeRecord and readRecord, which supply the
 * visitor, so a key changed here changes in both directions at once. The list holds no defaults or
 * calculations; initial values and the choice between plain and optional sit with the members in
 * the header.
 */
#include "protocol/analytics_stats.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

// R is left open so that the list accepts a const record as well as one being filled. A new
// statistic needs two edits, the member and its line here. Without the line the value is dropped
// in both directions, and comparing texts after a round trip would not show it.
template <class R, class V>
void analyticsStatsFields(R& r, V& v) {
  v("activeUsers24h", r.activeUsers24h);
  v("serverVersion", r.serverVersion);
  v("battles24h", r.battles24h);
  v("totalBattles", r.totalBattles);
  v("retentionD1", r.retentionD1);
  v("retentionD7", r.retentionD7);
  v("retentionD30", r.retentionD30);
  v("retentionD90", r.retentionD90);
  // Containers go through the same call as single values: a map from text to number here, and a
  // map from text to a list of numbers on the next line.
  v("retentionHistory", r.retentionHistory);
  v("timeSeries", r.timeSeries);
  v("averageSessionLengthMinutes", r.averageSessionLengthMinutes);
  v("averageBattlesPerSession", r.averageBattlesPerSession);
  v("winRate", r.winRate);
  v("errorRate", r.errorRate);
  v("popularItems", r.popularItems);
  v("levelDistribution", r.levelDistribution);
  v("eventsLast24h", r.eventsLast24h);
  // Not the same as eventsWindow below. They are separate keys whose members have the same type,
  // so crossing them would compile.
  v("eventsInWindow", r.eventsInWindow);
  v("activeUsers", r.activeUsers);
  v("activeUsersWindow", r.activeUsersWindow);
  v("battlesWindow", r.battlesWindow);
  v("battleStartsWindow", r.battleStartsWindow);
  v("battleEndsWindow", r.battleEndsWindow);
  v("eventsWindow", r.eventsWindow);
  v("newRegisteredUsersWindow", r.newRegisteredUsersWindow);
  v("newGuestUsersWindow", r.newGuestUsersWindow);
  v("activeGuestUsersWindow", r.activeGuestUsersWindow);
  v("activeRegisteredUsersWindow", r.activeRegisteredUsersWindow);
  v("uniqueIpsWindow", r.uniqueIpsWindow);
  v("totalUsers", r.totalUsers);
  v("totalGuestUsers", r.totalGuestUsers);
  v("totalFighters", r.totalFighters);
  v("newUsers24h", r.newUsers24h);
  v("newGuestUsers24h", r.newGuestUsers24h);
  v("guestUsers24h", r.guestUsers24h);
  v("registeredUsers24h", r.registeredUsers24h);
  v("returningUsers24h", r.returningUsers24h);
  v("registrationRate", r.registrationRate);
  v("dauMauStickiness", r.dauMauStickiness);
  v("battleCompletionRate", r.battleCompletionRate);
  v("battleStarts", r.battleStarts);
  v("battleEnds", r.battleEnds);
  v("survivalRate", r.survivalRate);
  v("crashRate", r.crashRate);
  v("crashCount", r.crashCount);
  v("attributedCrashUsers", r.attributedCrashUsers);
  v("unattributedCrashCount", r.unattributedCrashCount);
  v("crashSignatureCounts", r.crashSignatureCounts);
  v("avgLatencyMs", r.avgLatencyMs);
  v("avgGold", r.avgGold);
  // Distinct from goldSpentTotal below, which is optional; one does not stand in for the other.
  v("totalGoldSpent", r.totalGoldSpent);
  v("goldSinks", r.goldSinks);
  v("goldSources", r.goldSources);
  v("goldEarnedTotal", r.goldEarnedTotal);
  v("goldSpentTotal", r.goldSpentTotal);
  // Carried as it is, not worked out from the two totals above: with 100 earned and 60 spent,
  // nothing here sets it to 40.
  v("netGoldFlow", r.netGoldFlow);
  v("avgGoldEarnedPerDay", r.avgGoldEarnedPerDay);
  v("avgGoldSpentPerDay", r.avgGoldSpentPerDay);
  v("mostUsedCharacters", r.mostUsedCharacters);
  v("mostEffectiveAbilities", r.mostEffectiveAbilities);
  v("winRateByClass", r.winRateByClass);
  v("winRateByAbility", r.winRateByAbility);
  v("abilityMatchCounts", r.abilityMatchCounts);
  v("winRateByWeapon", r.winRateByWeapon);
  v("weaponMatchCounts", r.weaponMatchCounts);
  v("modeWinRates", r.modeWinRates);
  v("modeMatchCounts", r.modeMatchCounts);
  v("recentCrashErrors", r.recentCrashErrors);
  v("recentCrashes", r.recentCrashes);
  v("recentUserInfos", r.recentUserInfos);
  v("recentUserRowsReturned", r.recentUserRowsReturned);
  v("dauEventCount", r.dauEventCount);
  v("dauBattleStarts", r.dauBattleStarts);
  v("dauBattleEnds", r.dauBattleEnds);
  v("dauCrashCount", r.dauCrashCount);
  // A separate key from ftueStepCounts at the end of the list, though the members have the same
  // type.
  v("ftueLatestStepCounts", r.ftueLatestStepCounts);
  v("firstSessionAvgLengthMinutes", r.firstSessionAvgLengthMinutes);
  v("firstSessionAvgLevel", r.firstSessionAvgLevel);
  v("firstSessionNameGiverRate", r.firstSessionNameGiverRate);
  v("firstSessionBattleRate", r.firstSessionBattleRate);
  v("firstSessionReturnRate", r.firstSessionReturnRate);
  v("totalChallengesCreated", r.totalChallengesCreated);
  v("totalChallengesAccepted", r.totalChallengesAccepted);
  v("totalReferrals", r.totalReferrals);
  v("challengeConversionRate", r.challengeConversionRate);
  v("referralRewardsClaimed", r.referralRewardsClaimed);
  v("topReferrerName", r.topReferrerName);
  v("topReferrerRecruits", r.topReferrerRecruits);
  v("firstSessionDurationDistribution", r.firstSessionDurationDistribution);
  v("firstSessionLevelDistribution", r.firstSessionLevelDistribution);
  v("firstSessionDropoutStep", r.firstSessionDropoutStep);
  v("recentCustomNames", r.recentCustomNames);
  v("countryDistribution", r.countryDistribution);
  v("countryActiveUsers24h", r.countryActiveUsers24h);
  v("platformDistribution", r.platformDistribution);
  v("uniqueIps24h", r.uniqueIps24h);
  v("totalUniqueIps", r.totalUniqueIps);
  v("topCountries", r.topCountries);
  v("retentionRawCohorts", r.retentionRawCohorts);
  v("retentionRawReturned", r.retentionRawReturned);
  v("retentionRawRecent", r.retentionRawRecent);
  v("retentionRawHistory", r.retentionRawHistory);
  // Travels as a string value, so the JSON inside it is not parsed or checked while the record is
  // read.
  v("speciesMatchupJson", r.speciesMatchupJson);
  v("ftueStepCounts", r.ftueStepCounts);
  v("ftueStepCountsAvailable", r.ftueStepCountsAvailable);
}

}  // namespace

Json AnalyticsStats::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { analyticsStatsFields(r, v); });
}

// Names the record type explicitly because it cannot be deduced from the JSON argument.
AnalyticsStats AnalyticsStats::fromJson(const Json& json) {
  return detail::readRecord<AnalyticsStats>(json,
                                            [](auto& r, auto& v) { analyticsStatsFields(r, v); });
}

}  // namespace grivvet::protocol
