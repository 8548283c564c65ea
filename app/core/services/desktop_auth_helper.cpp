/*
 * Runs a browser sign-in as one coroutine and returns the query parameters that the browser brings
 * back. signInWithGoogle() starts a loopback listener, opens the server's sign-in page with the
 * callback address and a fresh state value, then waits until a matching request arrives or the
 * time limit passes. Failures in that sequence end in one of two handlers, which close the
 * listener, log the text, tell env.onFailure and return nothing. The listener must be up before
 * the address is built, because the callback contains its port.
 */
#include "core/services/desktop_auth_helper.h"

#include "core/wall_timers.h"
#include "log/diagnostic_log.h"
#include "services/loopback_listener.h"
#include "services/url_opener.h"

#include <QUrl>

#include <exception>
#include <stdexcept>

namespace grivvet::app {

namespace {

// The query as a map; a repeated name keeps its last value.
DesktopAuthHelper::Params paramsOf(const QUrlQuery& query) {
  DesktopAuthHelper::Params out;
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) out[name] = value;
  return out;
}

void logFailure(const QString& error) {
  DiagnosticLog::instance().error(QString(), "Desktop Auth Error: " + error);
}

}  // namespace

QString DesktopAuthHelper::serverAddressFor(const QString& baseUrl) {
  QString server = baseUrl;
  if (server.endsWith(QChar('/'))) server.chop(1);
  const int at = server.indexOf(QStringLiteral(":8080"));
  if (at >= 0) server.replace(at, 5, QStringLiteral(":8082"));
  return server;
}

// The script tries to close the window after 1000 ms; browsers may refuse this for a tab that no
// script opened, so the text also tells the player to close it.
QByteArray DesktopAuthHelper::confirmationPage() {
  return QByteArrayLiteral(
      "<!DOCTYPE html>\n"
      "<html>\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<title>Sign In Successful</title>\n"
      "<style>\n"
      "body { background: #1a1a1a; color: #ffffff; font-family: monospace; margin: 0; height: "
      "100vh;"
      " display: flex; align-items: center; justify-content: center; }\n"
      ".box { text-align: center; border: 2px solid #333; padding: 40px; border-radius: 8px;"
      " box-shadow: 0 4px 12px rgba(0, 0, 0, 0.5); }\n"
      "h1 { color: #4CAF50; margin: 0 0 20px 0; }\n"
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<div class=\"box\">\n"
      "<h1>AUTHENTICATED</h1>\n"
      "<p>You can close this window and return to the game.</p>\n"
      "</div>\n"
      "<script>setTimeout(function () { window.close(); }, 1000);</script>\n"
      "</body>\n"
      "</html>\n");
}

QCoro::Task<std::optional<DesktopAuthHelper::Params>> DesktopAuthHelper::signInWithGoogle(
    QString baseUrl, DesktopAuthEnvironment env) {
  DesktopUrlOpener systemBrowser;
  // The fallback opener lives in the coroutine's frame, so the reference stays valid across the
  // wait; a supplied opener or timers object must outlive the sign-in.
  UrlOpener& opener = env.opener ? *env.opener : systemBrowser;
  WallTimers& timers = env.timers ? *env.timers : WallTimers::system();
  LoopbackListener listener(timers);
  std::optional<LoopbackRequest> answer;
  try {
    if (!listener.listen()) throw std::runtime_error("Could not listen on the loopback address.");
    const QString callback = QStringLiteral("http://localhost:%1/callback").arg(listener.port());
    const QString state = LoopbackListener::makeStateValue();
    // Both values are percent-encoded so that each stays a single parameter: with port 5000 the
    // callback becomes "http%3A%2F%2Flocalhost%3A5000%2Fcallback".
    const QString address =
        serverAddressFor(baseUrl) + QStringLiteral("/googlesignin?redirect_uri=") +
        QString::fromLatin1(QUrl::toPercentEncoding(callback)) + QStringLiteral("&state=") +
        QString::fromLatin1(QUrl::toPercentEncoding(state));
    if (!opener.open(QUrl(address))) throw std::runtime_error("Could not launch browser for auth.");

    // The decision holds only a pointer (the state outlives the wait): a callable small enough to
    // live inside the std::function itself. The listener copies it into its request handler, and
    // with GCC 12 a heap-stored callable there ends up freed twice once the wait is over.
    const QString* expected = &state;
    answer = co_await listener.waitFor(
        [expected](const LoopbackRequest& request) {
          LoopbackAnswer reply;  // 400, empty body, the wait goes on
          if (request.path != QStringLiteral("/callback")) return reply;
          const Params params = paramsOf(request.query);
          const auto given = params.find(QStringLiteral("state"));
          if (given == params.end() || given->second != *expected) return reply;
          reply.status = 200;
          reply.headers = {{"Cache-Control", "no-store, no-cache, must-revalidate, max-age=0"},
                           {"Pragma", "no-cache"},
                           {"Content-Type", "text/html; charset=utf-8"}};
          reply.body = confirmationPage();
          // Set only once path and state have both matched, so a stray request such as
          // "/favicon.ico" leaves the wait running.
          reply.endsWait = true;
          return reply;
        },
        env.limit);
    if (!answer) throw std::runtime_error("The sign-in was not completed in time.");
  } catch (const std::exception& e) {
    // The listener is closed before onFailure runs, so the callback does not find this attempt
    // still listening.
    listener.close();
    logFailure(QString::fromUtf8(e.what()));
    if (env.onFailure) env.onFailure(QString::fromUtf8(e.what()));
    co_return std::nullopt;
  } catch (...) {
    listener.close();
    logFailure(QStringLiteral("unknown error"));
    if (env.onFailure) env.onFailure(QStringLiteral("unknown error"));
    co_return std::nullopt;
  }
  listener.close();
  // The map holds every query parameter of the accepted request, "state" included.
  co_return paramsOf(answer->query);
}

}  // namespace grivvet::app
