/*
 * Asks an endpoint for a two-letter country code and keeps a valid answer in a function-local
 * static that the methods here share. A failed attempt leaves the static empty, so the next call
 * sends a new request.
 */
#include "core/services/geo_service.h"

#include "core/utils/logging.h"
#include "services/http_get.h"

#include <chrono>

namespace grivvet::app {

namespace {

std::optional<QString>& detected() {
  static std::optional<QString> code;
  return code;
}

}  // namespace

std::optional<QString> GeoService::detectedCountryCode() {
  return detected();
}
void GeoService::forgetForTests() {
  detected().reset();
}

QCoro::Task<std::optional<QString>> GeoService::detectCountryCode(HttpClient& http, QUrl endpoint) {
  if (detected()) {
    std::optional<QString> known = detected();  // a copy: a task moves from an lvalue it returns
    co_return known;
  }
  try {
    auto get = http.get(endpoint, std::chrono::milliseconds(5'000));
    const HttpResponse response = co_await std::move(get);
    const QString body = QString::fromUtf8(response.body).trimmed();
    // The length is taken after trimming, so "de" with a trailing newline passes and is stored as
    // "DE", while an empty body or an error page gives null.
    if (response.status != 200 || body.size() != 2) co_return std::nullopt;
    const QString code = body.toUpper();
    detected() = code;
    Debug::log("Detected country: " + code, QStringLiteral("GeoService"));
    co_return code;
  } catch (const std::exception& e) {
    Debug::log(QStringLiteral("Geo detection failed: ") + QString::fromUtf8(e.what()),
               QStringLiteral("GeoService"));
  }
  co_return std::nullopt;
}

}  // namespace grivvet::app
