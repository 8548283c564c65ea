/*
 * Gathers the record headers and names the record types in one compile-time list. The serializer
 * unpacks that list into its table from class name to reader, taking each key from the type's
 * kClassName. A record that is included here but left out of the list can still be read as a
 * requested type, yet is not found by its class name.
 */
#pragma once
// Every record of the server API, for code that handles them all alike (tests, fuzzing).

#include "protocol/account.h"
#include "protocol/analytics_event.h"
#include "protocol/analytics_snapshot.h"
#include "protocol/analytics_stats.h"
#include "protocol/analytics_user_info.h"
#include "protocol/battle_idempotency.h"
#include "protocol/battle_record.h"
#include "protocol/battle_response.h"
#include "protocol/bug_report_result.h"
#include "protocol/challenge_resolution.h"
#include "protocol/challenge_response.h"
#include "protocol/claimable_reward.h"
#include "protocol/entry_slot.h"
#include "protocol/fight_me_challenge.h"
#include "protocol/fighter.h"
#include "protocol/fighter_audit_log.h"
#include "protocol/fighter_update_response.h"
#include "protocol/friend_entry.h"
#include "protocol/friendship.h"
#include "protocol/greetings/greeting.h"
#include "protocol/leaderboard_entry.h"
#include "protocol/login_event.h"
#include "protocol/match_history_entry.h"
#include "protocol/match_record.h"
#include "protocol/offline_battle_result.h"
#include "protocol/offline_battle_summary.h"
#include "protocol/rank_change.h"
#include "protocol/recruit_summary.h"
#include "protocol/referral_reward.h"
#include "protocol/referral_stats.h"
#include "protocol/referral_tracking.h"
#include "protocol/species.h"

namespace grivvet::protocol {

// Carries types only and no data: a function taking TypeList<R...> deduces the pack from an empty
// object such as AllRecordTypes{}. Order matters only if two types share a kClassName, as the
// serializer's table keeps the first.
template <class... T>
struct TypeList {};

using AllRecordTypes =
    TypeList<Account, Fighter, EntrySlot, Friendship, FighterUpdateResponse, BattleResponse,
             BattleRecord, MatchRecord, MatchHistoryEntry, OfflineBattleSummary,
             OfflineBattleResult, FriendEntry, FightMeChallenge, ChallengeInfo, ChallengeResolution,
             ReferralTracking, ReferralReward, ReferralStats, RecruitSummary, ClaimableReward,
             LeaderboardEntry, RankChange, BugReportResult, AnalyticsEvent, AnalyticsUserInfo,
             AnalyticsSnapshot, FighterAuditLog, LoginEvent, Greeting, BattleIdempotency,
             AnalyticsStats>;

}  // namespace grivvet::protocol
