/*
 * Moves a RecruitSummary to and from JSON. Both directions walk one field list: toJson hands it a
 * writer and fromJson a reader, so a key cannot differ between them.
 */
#include "protocol/recruit_summary.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

// R is const RecruitSummary when writing and plain RecruitSummary when reading. No field is
// optional, so a missing or null key makes reading throw TypeError.
template <class R, class V>
void recruitSummaryFields(R& r, V& v) {
  v("recruitAccountId", r.recruitAccountId);
  v("recruitName", r.recruitName);
  v("recruitSpecies", r.recruitSpecies);
  v("tier", r.tier);
  v("battlesPlayed", r.battlesPlayed);
  v("levelReached", r.levelReached);
  v("daysActive", r.daysActive);
  v("createdOwnChallenge", r.createdOwnChallenge);
  v("fighterNamed", r.fighterNamed);
  v("googleLinked", r.googleLinked);
  v("firstWin", r.firstWin);
  v("milestonesCompleted", r.milestonesCompleted);
  v("totalMilestones", r.totalMilestones);
  v("completedMilestones", r.completedMilestones);
}

}  // namespace

Json RecruitSummary::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { recruitSummaryFields(r, v); });
}

RecruitSummary RecruitSummary::fromJson(const Json& json) {
  return detail::readRecord<RecruitSummary>(json,
                                            [](auto& r, auto& v) { recruitSummaryFields(r, v); });
}

}  // namespace grivvet::protocol
