// Browser sign-in without a server: the sign-in address, a browser that cannot be opened and the
// time limit (hand-driven timers). The full flow against the stand-in's sign-in page lives in
// tests/app_services.

#include "core/services/desktop_auth_helper.h"
#include "app_services_test_support.h"
#include "core/wall_timers.h"
#include "log/diagnostic_log.h"
#include "services/url_opener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace grivvet;
using namespace grivvet::app;
using namespace grivvet::app::svctest;
using namespace std::chrono_literals;

namespace {

// Tries to listen on the loopback address. The probe closes when it goes out of scope, so asking
// does not keep the port occupied.
bool portIsFree(quint16 port) {
  QTcpServer probe;
  return probe.listen(QHostAddress(QHostAddress::LocalHost), port);
}

}  // namespace

TEST(DesktopAuth, ServerAddressRules) {
  EXPECT_EQ(DesktopAuthHelper::serverAddressFor("http://127.0.0.1:9000/"), "http://127.0.0.1:9000");
  EXPECT_EQ(DesktopAuthHelper::serverAddressFor("http://127.0.0.1:9000"), "http://127.0.0.1:9000");
  EXPECT_EQ(DesktopAuthHelper::serverAddressFor("http://host:8080/"), "http://host:8082");
  EXPECT_EQ(DesktopAuthHelper::serverAddressFor("http://host:8081/api//"), "http://host:8081/api/");
  EXPECT_EQ(DesktopAuthHelper::serverAddressFor("http://a:8080/b:8080"), "http://a:8082/b:8080");
}

TEST(DesktopAuth, OpensTheSignInPageAndGivesUpAfterTheTimeLimit) {
  ensureApp();
  DiagnosticLog::instance().clear();
  FakeWallTimers timers;
  FakeUrlOpener browser;
  // Two layers: the outer optional is empty while the sign-in is still running, the inner one is
  // empty when it ended without parameters.
  std::optional<std::optional<DesktopAuthHelper::Params>> result;
  auto run = [](std::optional<std::optional<DesktopAuthHelper::Params>>* out,
                DesktopAuthEnvironment env) -> QCoro::Task<void> {
    *out = co_await DesktopAuthHelper::signInWithGoogle("http://game.example:8080/", env);
  };
  // The task runs at once up to its first real wait, so the page has been opened before the clock
  // moves.
  auto task = run(&result, {&browser, &timers});
  ASSERT_EQ(browser.opened.size(), 1);
  const QUrl opened = browser.opened.first();
  EXPECT_TRUE(opened.toString().startsWith("http://game.example:8082/googlesignin?redirect_uri="));
  const QUrlQuery query(opened);
  // The callback address is itself percent-encoded inside the query, so it must be fully decoded
  // before it can be read as an address.
  const QUrl callback(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
  EXPECT_EQ(callback.scheme(), "http");
  EXPECT_EQ(callback.host(), "localhost");
  EXPECT_EQ(callback.path(), "/callback");
  const QString state = query.queryItemValue("state", QUrl::FullyDecoded);
  // With six bits per character, 22 characters carry 132 bits, while 21 would carry only 126.
  EXPECT_GE(state.size(), 22);  // at least 128 bits
  const quint16 port = quint16(callback.port());
  EXPECT_FALSE(portIsFree(port));  // listening

  // One millisecond before the five minutes the sign-in is still waiting; the next one ends it.
  timers.advance(5min - 1ms);
  EXPECT_FALSE(result);
  timers.advance(1ms);
  ASSERT_TRUE(result);
  // The outer optional is now set and the inner one is empty: finished, but not signed in. The
  // listener must be closed by then too.
  EXPECT_FALSE(*result);
  EXPECT_TRUE(portIsFree(port));
  EXPECT_TRUE(logged("Desktop Auth Error: "));

  // Each sign-in gets its own port and state.
  FakeUrlOpener second;
  // The third value shortens the time limit to one second for this sign-in.
  auto again = run(&result, {&second, &timers, 1s});
  const QUrlQuery secondQuery(second.opened.first());
  EXPECT_NE(secondQuery.queryItemValue("state", QUrl::FullyDecoded), state);
  // Lets the second sign-in end while the browser, the timers and `result` it points to still
  // exist.
  timers.advance(1s);
}

TEST(DesktopAuth, NoBrowserMeansNoSignInAndTheListenerIsClosed) {
  ensureApp();
  DiagnosticLog::instance().clear();
  FakeWallTimers timers;
  FakeUrlOpener browser;
  browser.succeeds = false;
  // Nobody advances the timers here, so this wait returns only because a failed launch ends the
  // sign-in at once.
  const auto result =
      await(DesktopAuthHelper::signInWithGoogle("http://127.0.0.1:9000", {&browser, &timers}));
  EXPECT_FALSE(result);
  ASSERT_EQ(browser.opened.size(), 1);
  EXPECT_TRUE(browser.opened.first().toString().startsWith("http://127.0.0.1:9000/googlesignin?"));
  const QUrl callback(
      QUrlQuery(browser.opened.first()).queryItemValue("redirect_uri", QUrl::FullyDecoded));
  // The port is read from the address the browser was given, which is recorded even though opening
  // it failed.
  EXPECT_TRUE(portIsFree(quint16(callback.port())));
  EXPECT_TRUE(logged("Desktop Auth Error: Could not launch browser for auth."));
  // Leaving early must not leave a time limit running.
  EXPECT_EQ(timers.pendingCount(), 0);
}
