/*
 * Turns an incoming link into a challenge code and keeps the newest code until someone takes it.
 * After bind(), initialize() reads the launch link and hooks the source's onLink; both lead to
 * handleUri(), which has parseDeepLink() extract the code, stores it in pendingCode and then calls
 * onChallengeCode if one is set. consumePendingChallenge() empties that slot, while
 * resolveChallenge() asks the server about a code without touching the service's state.
 */
#include "core/services/challenge_deep_link_service.h"

#include "core/config/app_config.h"
#include "core/services/api_service.h"
#include "core/utils/logging.h"
#include "services/deep_links.h"

#include <QUrlQuery>

#include <stdexcept>

namespace grivvet::app {
namespace {

const QString kDeepLinkLog = QStringLiteral("DeepLink");

QStringList segmentsOf(const QUrl& url) {
  // Empty parts are dropped, so "/fight//AB12/" gives just "fight" and "AB12", and a trailing
  // slash adds no segment.
  return url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace

ChallengeLinkConfig ChallengeLinkConfig::defaults() {
  // host() is empty for an address without a scheme, and an empty siteDomain turns off the site
  // forms in parseDeepLink().
  return {QUrl(AppConfig::defaults().siteBaseUrl).host(), QStringLiteral(GRIVVET_URL_SCHEME)};
}

ChallengeDeepLinkService& ChallengeDeepLinkService::instance() {
  static ChallengeDeepLinkService service;
  return service;
}

void ChallengeDeepLinkService::bind(DeepLinkSource* source, ChallengeLinkConfig config) {
  source_ = source;
  config_ = std::move(config);
}

void ChallengeDeepLinkService::resetForTests() {
  if (source_) source_->onLink = nullptr;
  source_ = nullptr;
  config_ = ChallengeLinkConfig::defaults();
  subscribed_ = false;
  pendingCode.reset();
  onChallengeCode = nullptr;
}

std::optional<QString> ChallengeDeepLinkService::parseDeepLink(const QString& link) const {
  try {
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) throw std::invalid_argument("not a URI");
    const bool onSite = !config_.siteDomain.isEmpty() &&
                        url.host().contains(config_.siteDomain, Qt::CaseInsensitive);
    const QUrlQuery query(url);
    // When both names are present "challenge" wins, even if empty: "?challenge=&c=AB12" reads the
    // empty value and goes on to the path.
    const QString key = query.hasQueryItem(QStringLiteral("challenge"))
                            ? QStringLiteral("challenge")
                            : QStringLiteral("c");
    const QString value = query.queryItemValue(key, QUrl::FullyDecoded);
    if (query.hasQueryItem(key) && !value.isEmpty() && onSite) return value;
    const QStringList segments = segmentsOf(url);
    if (onSite && segments.size() >= 2 && segments[0] == QLatin1String("fight")) return segments[1];
    if (!config_.appScheme.isEmpty() &&
        url.scheme().compare(config_.appScheme, Qt::CaseInsensitive) == 0 &&
        url.host() == QLatin1String("fight") && !segments.isEmpty())
      return segments[0];
    return std::nullopt;
  } catch (const std::exception& e) {
    Debug::error(QStringLiteral("Failed to parse deep link: ") + link, describeError(e));
    return std::nullopt;
  }
}

void ChallengeDeepLinkService::handleUri(const QUrl& uri) {
  const auto code = parseDeepLink(uri.toString(QUrl::FullyEncoded));
  if (!code) return;
  Debug::log(QStringLiteral("ChallengeDeepLink: Received challenge code: ") + *code, kDeepLinkLog);
  pendingCode = *code;
  // The code is stored first, so a receiver can already take it with consumePendingChallenge(); if
  // it does not, the code stays pending.
  if (onChallengeCode) onChallengeCode(*code);
}

QCoro::Task<void> ChallengeDeepLinkService::initialize() {
  try {
    // The launch link is read and later links are subscribed to once per process: a repeated
    // start-up attempt must neither bring an old launch link back over a newer link nor hand
    // each later link over once per attempt.
    if (!subscribed_ && source_) {
      // Without a source the flag stays false, so a later call after bind() still does this work.
      subscribed_ = true;
      if (auto launch = source_->launchLink()) handleUri(*launch);
      source_->onLink = [this](const QUrl& url) {
        // Links arrive after initialize() has returned, when its outer try no longer covers this
        // handler.
        try {
          handleUri(url);
        } catch (const std::exception& e) {
          Debug::error(QStringLiteral("Deep link stream error"), describeError(e));
        }
      };
    }
    Debug::log(QStringLiteral("ChallengeDeepLink: Initialized"), kDeepLinkLog);
  } catch (const std::exception& e) {
    Debug::error(QStringLiteral("Failed to initialize deep links"), describeError(e));
  }
  co_return;
}

QCoro::Task<std::optional<protocol::ChallengeResolution>>
ChallengeDeepLinkService::resolveChallenge(std::shared_ptr<ApiService> api, QString code) {
  // Stays none if the call throws. An answer with valid false is still returned, so the caller can
  // tell a refused code from a failed call.
  std::optional<protocol::ChallengeResolution> out;
  try {
    protocol::ChallengeResolution resolution = co_await api->resolveChallenge(code.toStdString());
    if (resolution.valid) {
      Debug::log(QStringLiteral("ChallengeDeepLink: Challenge resolved - ") +
                     QString::fromStdString(resolution.challengerName.value_or("null")),
                 kDeepLinkLog);
    } else {
      Debug::log(QStringLiteral("ChallengeDeepLink: Challenge invalid - ") +
                     QString::fromStdString(resolution.errorMessage.value_or("null")),
                 kDeepLinkLog);
    }
    out = std::move(resolution);
  } catch (const std::exception& e) {
    Debug::error(QStringLiteral("Failed to resolve challenge: ") + code, describeError(e));
  }
  co_return out;
}

std::optional<QString> ChallengeDeepLinkService::consumePendingChallenge() {
  return std::exchange(pendingCode, std::nullopt);
}

}  // namespace grivvet::app
