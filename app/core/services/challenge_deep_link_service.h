#pragma once
// ChallengeDeepLinkService: the one intake of challenge links. It takes the challenge code out of
// the link that launched the program and of every later link, keeps it as pending until start-up
// or the home page uses it, hands it at once to a mounted home page (warm start), and asks the
// server whether a code is valid.

#include "protocol/challenge_resolution.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace grivvet {
class DeepLinkSource;
}

namespace grivvet::app {

class ApiService;

// Which links are ours: hosts that contain the site domain, and the app's own scheme.
struct ChallengeLinkConfig {
  QString siteDomain;
  QString appScheme;
  // The site's host (from the configured site address) and the scheme this build registers.
  static ChallengeLinkConfig defaults();
};

class ChallengeDeepLinkService {
 public:
  ChallengeDeepLinkService() = default;
  ChallengeDeepLinkService(const ChallengeDeepLinkService&) = delete;
  ChallengeDeepLinkService& operator=(const ChallengeDeepLinkService&) = delete;

  static ChallengeDeepLinkService& instance();

  // The link source and the link shapes; set once at program entry, before initialize(). The
  // source is not owned and must outlive the service's use of it.
  void bind(DeepLinkSource* source, ChallengeLinkConfig config = ChallengeLinkConfig::defaults());

  // Handles the launch link and subscribes to later links the first time; later calls (one per
  // start-up attempt) find both done. Never throws.
  QCoro::Task<void> initialize();
  void handleUri(const QUrl& uri);
  // The challenge code a link carries, or none. Never throws.
  std::optional<QString> parseDeepLink(const QString& link) const;
  // The server's answer for the code, or none when the call failed.
  static QCoro::Task<std::optional<protocol::ChallengeResolution>> resolveChallenge(
      std::shared_ptr<ApiService> api, QString code);
  // The pending code, which is cleared.
  std::optional<QString> consumePendingChallenge();

  std::optional<QString> pendingCode;
  // The warm-start receiver: set by the mounted home page.
  std::function<void(const QString& code)> onChallengeCode;

  bool subscribed() const { return subscribed_; }
  // Back to a fresh, unbound service (tests).
  void resetForTests();

 private:
  DeepLinkSource* source_ = nullptr;
  ChallengeLinkConfig config_ = ChallengeLinkConfig::defaults();
  bool subscribed_ = false;
};

}  // namespace grivvet::app
