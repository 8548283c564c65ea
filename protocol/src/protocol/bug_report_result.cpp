/*
 * Converts the answer to a bug report to JSON and back, with one key list shared by the writing
 * and the reading visitor.
 */
#include "protocol/bug_report_result.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void bugReportResultFields(R& r, V& v) {
  // The two flags have the same type, so crossing them with their keys would compile.
  v("success", r.success);
  v("issueUrl", r.issueUrl);
  v("screenshotFailed", r.screenshotFailed);
  v("message", r.message);
}

}  // namespace

Json BugReportResult::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { bugReportResultFields(r, v); });
}

BugReportResult BugReportResult::fromJson(const Json& json) {
  return detail::readRecord<BugReportResult>(json,
                                             [](auto& r, auto& v) { bugReportResultFields(r, v); });
}

}  // namespace grivvet::protocol
