#pragma once
// DesktopAuthHelper: Google sign-in through the system browser. It opens the game server's web
// sign-in page with a loopback callback address and an unguessable state value, and waits on a
// short-lived listener on 127.0.0.1 for the browser to come back. Only a request for "/callback"
// that carries this sign-in's state is accepted; everything else is answered 400 and the wait
// goes on. The callers take "key_id" and "key" from the result and store the key (secure
// storage); nothing here logs or keeps it.

#include <qcoro/qcorotask.h>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace grivvet {
class UrlOpener;
class WallTimers;
}  // namespace grivvet

namespace grivvet::app {

struct DesktopAuthEnvironment {
  UrlOpener* opener = nullptr;   // none: the system browser
  WallTimers* timers = nullptr;  // none: WallTimers::system()
  // How long the browser has to come back; then the sign-in ends as cancelled.
  std::chrono::milliseconds limit = std::chrono::minutes(5);
  // Told why a sign-in failed ("Could not launch browser for auth.", ...), so the screen can say
  // so.
  std::function<void(const QString& message)> onFailure;
};

class DesktopAuthHelper {
 public:
  using Params = std::map<QString, QString>;

  // The callback's query parameters, or nothing when the sign-in failed, timed out or the browser
  // could not be opened. Never throws.
  static QCoro::Task<std::optional<Params>> signInWithGoogle(QString baseUrl,
                                                             DesktopAuthEnvironment env = {});

  // The base address without one trailing "/", its first ":8080" made ":8082".
  static QString serverAddressFor(const QString& baseUrl);
  // The page the browser shows after an accepted callback.
  static QByteArray confirmationPage();
};

}  // namespace grivvet::app
