#pragma once
// Deep links: the link that launched the program and links that arrive while it runs. A second
// launch of the program does not start a second game: it hands its link (or a request to raise
// the window) to the running instance over a per-user local socket, then exits.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

namespace grivvet {

// The links that belong to this program: its own URL scheme, or an http(s) link whose host
// contains the site's domain.
struct LinkShape {
  QString scheme;      // e.g. "grivvet"
  QString siteDomain;  // e.g. "grivvet.example"
  bool matches(const QUrl& url) const;
};

// The first program argument (after the program's own path) that is one of our links.
std::optional<QUrl> findLaunchLink(const QStringList& arguments, const LinkShape& shape);

class DeepLinkSource {
 public:
  virtual ~DeepLinkSource() = default;
  // The link the program was started with, if any.
  virtual std::optional<QUrl> launchLink() const = 0;
  // Called for every later link.
  std::function<void(const QUrl&)> onLink;
};

class FakeDeepLinkSource final : public DeepLinkSource {
 public:
  std::optional<QUrl> launchLink() const override { return launch; }
  void deliver(const QUrl& url) {
    if (onLink) onLink(url);
  }
  std::optional<QUrl> launch;
};

// The real source: launch link from the arguments, later links from later launches.
class SingleInstanceLinks final : public DeepLinkSource {
 public:
  enum class Role {
    Primary,    // this process runs the game and now listens for later launches
    Secondary,  // another instance runs: the link or raise request went there; exit now
  };

  // socketName: socketNameFor(appId) in the product; a temporary name or path in tests.
  SingleInstanceLinks(QString socketName, LinkShape shape, std::optional<QUrl> launchLink);
  ~SingleInstanceLinks() override;

  // A name private to this user (the local socket namespace is shared between users): a socket
  // in XDG_RUNTIME_DIR where it exists, else in a folder of the user's own (0700, checked to be
  // theirs) in the temporary folder; empty when there is no such folder. Elsewhere a name
  // carrying a hash of the user's name.
  static QString socketNameFor(const QString& appId);

  // Hands over to a running instance, or becomes the one that runs (removing a socket left
  // behind by a crashed instance).
  Role start();

  std::optional<QUrl> launchLink() const override { return launch_; }
  // A later launch without a link asks to show the window.
  std::function<void()> onRaise;

 private:
  bool forward();
  void handleMessage(const QByteArray& line);

  QString socketName_;
  LinkShape shape_;
  std::optional<QUrl> launch_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace grivvet
