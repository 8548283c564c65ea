/*
 * Defines the process-wide report identifiers, empty until assigned, and the hash that stands in
 * for the device id.
 */
#include "core/services/report_identifiers.h"

#include <openssl/sha.h>

namespace grivvet::app {

std::optional<QString> ReportIdentifiers::deviceId;
std::optional<QString> ReportIdentifiers::accountId;
std::optional<std::int64_t> ReportIdentifiers::userInfoId;

QString ReportIdentifiers::hashDeviceId(const QString& deviceId) {
  // Changing this text changes the hash of every device, so older and newer reports could no
  // longer be matched.
  static constexpr char kSalt[] = "grivvet-league/analytics-device/v1:";
  const QByteArray input = QByteArray(kSalt) + deviceId.toUtf8();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(input.constData()),
         static_cast<size_t>(input.size()), digest);
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH).toHex());
}

}  // namespace grivvet::app
