/*
 * Reports whether a bug report went through and, separately, whether its screenshot failed; the
 * type allows both flags to be true.
 */
#pragma once
// Answer to a bug report.

#include "protocol/json_fwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct BugReportResult {
  static constexpr const char* kClassName = "BugReportResult";

  bool success{false};
  // Test it even when success is true, since the type does not link them.
  std::optional<std::string> issueUrl;
  bool screenshotFailed{false};
  std::string message;

  Json toJson() const;
  static BugReportResult fromJson(const Json& json);
};

}  // namespace grivvet::protocol
