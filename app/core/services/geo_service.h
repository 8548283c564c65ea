#pragma once
// GeoService: the player's two-letter country code from the geolocation endpoint, asked once per
// process after a valid answer.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>

#include <optional>

namespace grivvet {
class HttpClient;
}

namespace grivvet::app {

class GeoService {
 public:
  // The remembered code, else one GET with a 5 s limit. Null on any other status or body (not
  // remembered), or on an error or the limit (logged). The client must outlive the call.
  static QCoro::Task<std::optional<QString>> detectCountryCode(HttpClient& http, QUrl endpoint);
  static std::optional<QString> detectedCountryCode();
  static void forgetForTests();
};

}  // namespace grivvet::app
