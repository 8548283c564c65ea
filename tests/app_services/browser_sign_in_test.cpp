// Browser sign-in end to end: the stand-in's sign-in page plays the browser's part (it signs in
// the user of an e-mail and redirects to the loopback callback), and a small opener performs the
// browser's GETs itself, following the redirect.

#include "core/services/desktop_auth_helper.h"
#include "core/wall_timers.h"
#include "log/diagnostic_log.h"
#include "protocol/client.h"
#include "protocol/key_manager.h"
#include "protocol/sign_in_user_info.h"
#include "services/url_opener.h"
#include "standin_fixture.h"
#include "support/event_loop.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace grivvet;
using namespace grivvet::app;
using protocol::testing::Standin;

namespace {

// What the browser ended up showing for one visit.
struct Visit {
  QUrl asked;
  // Stays 0 until the reply finishes, and also if no HTTP answer came at all, since the missing
  // attribute converts to 0.
  int status = 0;
  QByteArray body;
  QByteArray cacheControl, pragma, contentType;
  bool finished = false;
};

// A browser stand-in: each open() is a GET that follows redirects, after optional visits made
// first and with an optional rewrite of the address.
class FetchingBrowser final : public UrlOpener {
 public:
  // Returns at once, as the GETs complete later in the event loop. The address is recorded before
  // any rewrite, so stateOf and portOf report what the sign-in really asked for even when the
  // visit goes elsewhere.
  bool open(const QUrl& url) override {
    opened.append(url);
    for (const QUrl& early : before) visit(early);
    visit(rewrite ? rewrite(url) : url);
    return true;
  }
  void visit(const QUrl& url) {
    // Ownership is shared between the list and the finished handler, so a result stays valid
    // however the list grows. It is listed before the request starts, so visits.back() is usable
    // as soon as open() returns.
    auto v = std::make_shared<Visit>();
    v->asked = url;
    visits.push_back(v);
    QNetworkRequest request(url);
    // Redirects must be followed, because the sign-in page reaches the loopback callback through
    // one. This policy permits http to http but not https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, v] {
      v->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      v->body = reply->readAll();
      v->cacheControl = reply->rawHeader("Cache-Control");
      v->pragma = reply->rawHeader("Pragma");
      v->contentType = reply->rawHeader("Content-Type");
      // Set after the other fields, so a test that sees it true can read the whole result.
      v->finished = true;
      // The reply is still emitting its signal here, so its deletion is left to the event loop.
      reply->deleteLater();
    });
  }
  // Fully decoded, so that the text can be compared directly with the state among the returned
  // parameters.
  QString stateOf(int i = 0) const {
    return QUrlQuery(opened.at(i)).queryItemValue("state", QUrl::FullyDecoded);
  }
  quint16 portOf(int i = 0) const {
    return quint16(
        QUrl(QUrlQuery(opened.at(i)).queryItemValue("redirect_uri", QUrl::FullyDecoded)).port());
  }

  // When empty, the address is visited unchanged.
  std::function<QUrl(const QUrl&)> rewrite;
  QList<QUrl> before;
  QList<QUrl> opened;
  std::vector<std::shared_ptr<Visit>> visits;
  // Declared last and so destroyed first, which ends pending replies while the other members still
  // exist.
  QNetworkAccessManager manager;
};

// Works on a copy and only adds to the query, so the state and the callback address already in it
// are kept.
QUrl withEmail(const QUrl& url, const QString& email) {
  QUrl out(url);
  QUrlQuery q(out);
  q.addQueryItem("email", email);
  out.setQuery(q);
  return out;
}

bool spinUntil(const std::function<bool()>& done, int limitMs = 15'000) {
  QEventLoop loop;
  QTimer deadline;
  // The loop relies on the timer turning inactive once it fires; a repeating timer would stay
  // active and the wait would never end.
  deadline.setSingleShot(true);
  deadline.start(limitMs);
  while (!done() && deadline.isActive()) loop.processEvents(QEventLoop::WaitForMoreEvents, 20);
  // The condition is evaluated once more, so success in the very last pass still counts even if
  // the deadline has passed too.
  return done();
}

struct SignIn {
  std::optional<DesktopAuthHelper::Params> params;
  // Separates a sign-in still waiting from one that was cancelled, as params is empty in both
  // cases.
  bool done = false;
};

// The base address is taken by value because the coroutine uses its own copy across suspensions.
// The result, browser and timers are plain pointers and must outlive the task. The result is
// stored before done is set, so done implies that params is final.
QCoro::Task<void> signIn(SignIn* out, QString base, UrlOpener* browser,
                         std::chrono::milliseconds limit, WallTimers* timers = nullptr) {
  out->params = co_await DesktopAuthHelper::signInWithGoogle(base, {browser, timers, limit});
  out->done = true;
}

// Tries to bind the port on loopback. The probe closes when it goes out of scope, so the check
// does not keep the port itself.
bool portIsFree(quint16 port) {
  QTcpServer probe;
  return probe.listen(QHostAddress(QHostAddress::LocalHost), port);
}

using grivvet::test_support::runSpinning;

}  // namespace

TEST(BrowserSignIn, TheCallbackWithThisStateSignsInAndTheKeyWorks) {
  Standin standin;
  DiagnosticLog::instance().clear();
  FetchingBrowser browser;
  browser.rewrite = [](const QUrl& u) { return withEmail(u, "grivvet.fan@example.com"); };
  SignIn result;
  auto task = signIn(&result, standin.base(), &browser, std::chrono::minutes(5));
  // Both conditions are needed: the helper may have its parameters before the browser has finished
  // reading the confirmation page that is examined below.
  ASSERT_TRUE(spinUntil([&] { return result.done && browser.visits.back()->finished; }));
  ASSERT_TRUE(result.params);
  const auto& p = *result.params;
  ASSERT_TRUE(p.count("key_id") && p.count("key"));
  EXPECT_EQ(p.at("state"), browser.stateOf());
  bool numeric = false;
  p.at("key_id").toLongLong(&numeric);
  EXPECT_TRUE(numeric);

  // What the browser shows: the confirmation page, not to be cached.
  const Visit& page = *browser.visits.back();
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.cacheControl, "no-store, no-cache, must-revalidate, max-age=0");
  EXPECT_EQ(page.pragma, "no-cache");
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_TRUE(page.body.contains("<title>Sign In Successful</title>"));
  EXPECT_TRUE(page.body.contains("AUTHENTICATED"));
  EXPECT_TRUE(portIsFree(browser.portOf()));

  // The caller keeps the key in secure storage; with it the session is the e-mail's user.
  auto store = std::make_shared<protocol::MemorySecretStore>();
  auto keys = std::make_shared<protocol::StoredKeyManager>(store, "production");
  // The stored form is the id and the key joined by a colon, so an id of 12 with key abc becomes
  // 12:abc.
  const std::string keyText = p.at("key_id").toStdString() + ":" + p.at("key").toStdString();
  runSpinning(
      [](std::shared_ptr<protocol::StoredKeyManager> k, std::string t) -> QCoro::Task<bool> {
        co_await k->put(t);
        co_return true;
      }(keys, keyText));
  EXPECT_EQ(runSpinning(store->read(keys->entryName())), QString::fromStdString(keyText));
  protocol::Client client(standin.base(), keys);
  const auto user = runSpinning(client.modules.auth.status.getUserInfo());
  ASSERT_TRUE(user);
  EXPECT_EQ(user->email, "grivvet.fan@example.com");

  // Nothing wrote the key anywhere in the logs.
  for (const auto& e : DiagnosticLog::instance().entries())
    EXPECT_FALSE(e.message.contains(p.at("key")) || e.error.contains(p.at("key")));
}

TEST(BrowserSignIn, WrongStateAndOtherPathsGet400AndTheWaitGoesOn) {
  Standin standin;
  FetchingBrowser browser;
  // A page icon request and a forged sign-in (another state) reach the listener first.
  browser.rewrite = [](const QUrl& u) {
    QUrl out(u);
    QUrlQuery q(out);
    q.removeAllQueryItems("state");
    q.addQueryItem("state", "forged-state");
    out.setQuery(q);
    return out;
  };
  SignIn result;
  auto task = signIn(&result, standin.base(), &browser, std::chrono::minutes(5));
  // The page is opened before the call to signIn returns, so the port can be read without spinning
  // the event loop.
  ASSERT_EQ(browser.opened.size(), 1);
  const quint16 port = browser.portOf();
  browser.visit(QUrl(QStringLiteral("http://127.0.0.1:%1/favicon.ico").arg(port)));
  browser.visit(
      QUrl(QStringLiteral("http://127.0.0.1:%1/callback?key_id=1&key=x").arg(port)));  // no state
  ASSERT_TRUE(spinUntil([&] {
    for (const auto& v : browser.visits)
      if (!v->finished) return false;
    return true;
  }));
  // The three visits are the forged state from open(), the icon request and the callback without a
  // state.
  ASSERT_EQ(browser.visits.size(), 3u);
  for (const auto& v : browser.visits) {
    EXPECT_EQ(v->status, 400) << v->asked.toString().toStdString();
    EXPECT_TRUE(v->body.isEmpty());
  }
  // Rejected requests must neither end the sign-in nor close its listener, so the port is still
  // taken.
  EXPECT_FALSE(result.done);
  EXPECT_FALSE(portIsFree(port));

  // The real page with this sign-in's state still ends it.
  QUrl real = browser.opened.first();
  // Calling visit() directly bypasses the rewrite, so the recorded address goes out with its
  // genuine state.
  browser.visit(real);
  ASSERT_TRUE(spinUntil([&] { return result.done; }));
  ASSERT_TRUE(result.params);
  EXPECT_EQ(result.params->at("state"), browser.stateOf());
  EXPECT_TRUE(result.params->count("key"));
}

TEST(BrowserSignIn, TwoSignInsAtOnceKeepToTheirOwnListeners) {
  Standin standin;
  FetchingBrowser first, second;
  SignIn a, b;
  auto ta = signIn(&a, standin.base(), &first, std::chrono::minutes(5));
  auto tb = signIn(&b, standin.base(), &second, std::chrono::minutes(5));
  ASSERT_TRUE(spinUntil([&] { return a.done && b.done; }));
  ASSERT_TRUE(a.params && b.params);
  // Each sign-in has its own port and state, so a callback meant for one cannot complete the
  // other.
  EXPECT_NE(first.portOf(), second.portOf());
  EXPECT_EQ(a.params->at("state"), first.stateOf());
  EXPECT_EQ(b.params->at("state"), second.stateOf());
  EXPECT_NE(a.params->at("key"), b.params->at("key"));
}

TEST(BrowserSignIn, NoCallbackWithinTheLimitEndsAsCancelled) {
  Standin standin;
  FetchingBrowser browser;
  browser.rewrite = [](const QUrl& u) {  // the page is never reached: the browser was closed
    QUrl out(u);
    out.setPath("/closed");
    return out;
  };
  FakeWallTimers timers;
  SignIn result;
  auto task = signIn(&result, standin.base(), &browser, std::chrono::minutes(5), &timers);
  // The failed visit is waited for first, which shows that the sign-in is still pending after the
  // browser's part is over.
  ASSERT_TRUE(spinUntil([&] { return browser.visits.back()->finished; }));
  EXPECT_EQ(browser.visits.back()->status, 404);
  EXPECT_FALSE(result.done);
  // Moves exactly to the limit. The results are checked without spinning the event loop, so the
  // expiry has to resume the coroutine and release the port within this call.
  timers.advance(std::chrono::minutes(5));
  EXPECT_TRUE(result.done);
  EXPECT_FALSE(result.params);
  EXPECT_TRUE(portIsFree(browser.portOf()));
}
