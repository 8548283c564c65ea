/*
 * Fills the address set from build-time macros or from a single server address, and joins the site
 * address and a code into a link.
 */
#include "core/config/app_config.h"

namespace grivvet::app {

namespace {

// Strips every trailing slash, so "a//" becomes "a"; an empty string comes back unchanged.
QString withoutTrailingSlash(QString s) {
  while (s.endsWith('/')) s.chop(1);
  return s;
}

}  // namespace

AppConfig AppConfig::defaults() {
  return {QStringLiteral(GRIVVET_SERVER_BASE_URL), QStringLiteral(GRIVVET_PRODUCTION_API_URL),
          QStringLiteral(GRIVVET_GEOLOCATION_URL),
          withoutTrailingSlash(QStringLiteral(GRIVVET_SITE_URL))};
}

AppConfig AppConfig::forServer(const QString& baseUrl) {
  const QString base = withoutTrailingSlash(baseUrl);
  return {base, base, base + "/country_code/", base};
}

QString AppConfig::buildChallengeUrl(const QString& challengeCode) const {
  return withoutTrailingSlash(siteBaseUrl) + "/fight/" + challengeCode;
}

QString AppConfig::buildReplayUrl(const QString& shareCode) const {
  return withoutTrailingSlash(siteBaseUrl) + "/replay/" + shareCode;
}

}  // namespace grivvet::app
