/*
 * Converts the summary to and from JSON, with the battles and their totals in one field list.
 */
#include "protocol/offline_battle_summary.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void offlineBattleSummaryFields(R& r, V& v) {
  v("results", r.results);
  // The totals are carried as stored, not summed from results: two results of 10 gold each do not
  // make this 20 unless the caller sets it.
  v("totalGoldEarned", r.totalGoldEarned);
  v("totalXpEarned", r.totalXpEarned);
  v("wins", r.wins);
  v("losses", r.losses);
}

}  // namespace

Json OfflineBattleSummary::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { offlineBattleSummaryFields(r, v); });
}

OfflineBattleSummary OfflineBattleSummary::fromJson(const Json& json) {
  return detail::readRecord<OfflineBattleSummary>(
      json, [](auto& r, auto& v) { offlineBattleSummaryFields(r, v); });
}

}  // namespace grivvet::protocol
