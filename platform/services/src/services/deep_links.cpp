#include "services/deep_links.h"

#include "log/diagnostic_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace grivvet {
namespace {

const QString kDeepLinkLog = QStringLiteral("DeepLink");
constexpr int kConnectWaitMs = 500;
constexpr qsizetype kMaxMessage = 8 * 1024;  // a link, not a payload

#ifdef Q_OS_UNIX
// `path` as a folder only this user can enter, made so when missing; empty when the name is
// held by anything else (another user's folder, a link, a file).
QString privateFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  ::mkdir(native.constData(), 0700);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid())
    return {};
  if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return {};
  return path;
}
#endif

}  // namespace

bool LinkShape::matches(const QUrl& url) const {
  if (!url.isValid() || url.isRelative()) return false;
  const QString scheme = url.scheme().toLower();
  if (!this->scheme.isEmpty() && scheme == this->scheme.toLower()) return true;
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  return !siteDomain.isEmpty() && url.host().contains(siteDomain, Qt::CaseInsensitive);
}

std::optional<QUrl> findLaunchLink(const QStringList& arguments, const LinkShape& shape) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QUrl url(arguments[i], QUrl::StrictMode);
    if (shape.matches(url)) return url;
  }
  return std::nullopt;
}

SingleInstanceLinks::SingleInstanceLinks(QString socketName, LinkShape shape,
                                         std::optional<QUrl> launchLink)
    : socketName_(std::move(socketName)),
      shape_(std::move(shape)),
      launch_(std::move(launchLink)) {}

SingleInstanceLinks::~SingleInstanceLinks() = default;

QString SingleInstanceLinks::socketNameFor(const QString& appId) {
#ifdef Q_OS_UNIX
  // The user's private runtime folder (0700) where there is one: nobody else can take the name.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
    return runtime + QLatin1Char('/') + appId + QStringLiteral(".sock");
  // Else a folder of this user's own in the shared temporary folder, where anyone may take a
  // plain name first.
  const QString folder = privateFolder(QDir::tempPath() + QLatin1Char('/') + appId +
                                       QLatin1Char('-') + QString::number(::geteuid()));
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + appId + QStringLiteral(".sock");
#else
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
  const QByteArray hash = QCryptographicHash::hash((appId + QLatin1Char('|') + user).toUtf8(),
                                                   QCryptographicHash::Sha256);
  return appId + QLatin1Char('-') + QString::fromLatin1(hash.toHex().left(16));
#endif
}

bool SingleInstanceLinks::forward() {
  QLocalSocket socket;
  socket.connectToServer(socketName_);
  if (!socket.waitForConnected(kConnectWaitMs)) return false;
  const QByteArray message =
      launch_ ? "link " + launch_->toEncoded() + "\n" : QByteArray("raise\n");
  socket.write(message);
  if (!socket.waitForBytesWritten(kConnectWaitMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectWaitMs);
  return true;
}

SingleInstanceLinks::Role SingleInstanceLinks::start() {
  if (server_) return Role::Primary;
  if (socketName_.isEmpty()) {
    // No private place for the socket: better no later links than a name another user holds.
    DiagnosticLog::instance().warning(
        kDeepLinkLog, QStringLiteral("no private folder for the instance socket; later launches "
                                     "start games of their own"));
    return Role::Primary;
  }
  if (forward()) return Role::Secondary;

  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(socketName_)) {
    // Nobody answered, so a socket file left by a crashed instance is in the way.
    QLocalServer::removeServer(socketName_);
    if (!server->listen(socketName_)) {
      // Another instance won a race for the name a moment ago.
      if (forward()) return Role::Secondary;
      DiagnosticLog::instance().warning(
          kDeepLinkLog,
          QStringLiteral("cannot listen for later links: %1").arg(server->errorString()));
      return Role::Primary;
    }
  }
  QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        while (socket->canReadLine()) handleMessage(socket->readLine().trimmed());
        if (socket->bytesAvailable() > kMaxMessage) socket->abort();
      });
    }
  });
  server_ = std::move(server);
  return Role::Primary;
}

void SingleInstanceLinks::handleMessage(const QByteArray& line) {
  if (line == "raise") {
    if (onRaise) onRaise();
    return;
  }
  if (!line.startsWith("link ")) return;
  const QUrl url = QUrl::fromEncoded(line.mid(5), QUrl::StrictMode);
  // Only our own links get through, whatever a local peer sends.
  if (!shape_.matches(url)) return;
  if (onLink) onLink(url);
}

}  // namespace grivvet
