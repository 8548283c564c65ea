/*
 * Names the JSON keys of an event once, next to its members, and lets writeRecord and readRecord
 * each run a visitor over that list, so reading and writing share the same names.
 */
#include "protocol/analytics_event.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

// A member left out of this list still compiles but is neither written nor read.
template <class R, class V>
void analyticsEventFields(R& r, V& v) {
  v("id", r.id);
  v("eventType", r.eventType);
  v("userInfoId", r.userInfoId);
  v("fighterId", r.fighterId);
  v("data", r.data);
  v("timestamp", r.timestamp);
}

}  // namespace

Json AnalyticsEvent::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { analyticsEventFields(r, v); });
}

AnalyticsEvent AnalyticsEvent::fromJson(const Json& json) {
  return detail::readRecord<AnalyticsEvent>(json,
                                            [](auto& r, auto& v) { analyticsEventFields(r, v); });
}

}  // namespace grivvet::protocol
