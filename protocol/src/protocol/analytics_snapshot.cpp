/*
 * Converts a snapshot to JSON and back by running one function, analyticsSnapshotFields, with a
 * writing visitor in toJson and a reading one in fromJson.
 */
#include "protocol/analytics_snapshot.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void analyticsSnapshotFields(R& r, V& v) {
  v("id", r.id);
  v("bucket", r.bucket);
  // The time members share one type, so pairing a key with the wrong one would compile and still
  // survive a round trip.
  v("bucketStart", r.bucketStart);
  v("bucketEnd", r.bucketEnd);
  v("statsJson", r.statsJson);
  v("createdAt", r.createdAt);
  v("updatedAt", r.updatedAt);
}

}  // namespace

Json AnalyticsSnapshot::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { analyticsSnapshotFields(r, v); });
}

AnalyticsSnapshot AnalyticsSnapshot::fromJson(const Json& json) {
  return detail::readRecord<AnalyticsSnapshot>(
      json, [](auto& r, auto& v) { analyticsSnapshotFields(r, v); });
}

}  // namespace grivvet::protocol
