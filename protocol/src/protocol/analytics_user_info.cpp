/*
 * Converts a player's analytics row to JSON and back over one shared list of keys. writeRecord and
 * readRecord each bring a visitor, and analyticsUserInfoFields calls it once per member, in the
 * order written.
 */
#include "protocol/analytics_user_info.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void analyticsUserInfoFields(R& r, V& v) {
  v("id", r.id);
  v("email", r.email);
  v("userName", r.userName);
  v("userIdentifier", r.userIdentifier);
  v("created", r.created);
  v("lastActive", r.lastActive);
  v("isRegistered", r.isRegistered);
  v("fighterCount", r.fighterCount);
  // The fighterCount, totalBattles and totalWins members have the same type, so a swapped pair
  // here would compile and pass a round trip unnoticed.
  v("totalBattles", r.totalBattles);
  v("totalWins", r.totalWins);
  v("lastIp", r.lastIp);
  v("countryCode", r.countryCode);
  v("fighterUuid", r.fighterUuid);
}

}  // namespace

Json AnalyticsUserInfo::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { analyticsUserInfoFields(r, v); });
}

AnalyticsUserInfo AnalyticsUserInfo::fromJson(const Json& json) {
  return detail::readRecord<AnalyticsUserInfo>(
      json, [](auto& r, auto& v) { analyticsUserInfoFields(r, v); });
}

}  // namespace grivvet::protocol
