#pragma once
// AppConfig: where the client finds its server, the geolocation service and the game's site, and
// the links it builds to the site. defaults() holds the values this build was configured with;
// tests build one with the stand-in's address.

#include <QString>

namespace grivvet::app {

struct AppConfig {
  QString serverBaseUrl;     // the configured server base address
  QString productionApiUrl;  // the API host used when the base address is not a local machine
  QString geolocationUrl;    // GET answers the caller's two-letter country code
  QString siteBaseUrl;       // the game's web site, without a trailing "/"

  static AppConfig defaults();
  // One address for everything, as the stand-in serves all of it ("http://127.0.0.1:<port>").
  static AppConfig forServer(const QString& baseUrl);

  // <site>/fight/<code>
  QString buildChallengeUrl(const QString& challengeCode) const;
  // <site>/replay/<share code>
  QString buildReplayUrl(const QString& shareCode) const;
};

}  // namespace grivvet::app
