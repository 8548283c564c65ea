#pragma once
// ReportIdentifiers: the identifiers that crash, error and analytics payloads carry, set by
// sign-in. The device id is never sent or logged as it is: payloads carry hashedDeviceId().

#include <QString>

#include <cstdint>
#include <optional>

namespace grivvet::app {

struct ReportIdentifiers {
  static std::optional<QString> deviceId;
  static std::optional<QString> accountId;
  static std::optional<std::int64_t> userInfoId;

  // Lower-case hex SHA-256 of a fixed app salt followed by the id: stable per device, not
  // reversible to the id the server signs in with.
  static QString hashDeviceId(const QString& deviceId);
};

}  // namespace grivvet::app
