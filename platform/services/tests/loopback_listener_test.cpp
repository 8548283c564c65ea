/*
 * Runs LoopbackListener against real HTTP requests on 127.0.0.1. After listen(), waitFor() takes a
 * decision function that is given each request and returns the answer to send. The wait ends with
 * the request whose answer sets endsWait, or with an empty value when the time limit passes or
 * close() is called. The limit runs on fake timers, but the requests need the event loop, so a
 * test launches the wait first and then fetches while it is pending.
 */
#include "services/loopback_listener.h"
#include "core/wall_timers.h"
#include "services_test_support.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <array>

namespace grivvet {
namespace {

using namespace std::chrono_literals;

struct Fetched {
  int status = 0;
  QByteArray body;
  QByteArray cacheControl;
  QByteArray pragma;
};

class LoopbackListenerTest : public testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    // Each test of this fixture starts with an open port, so it can go straight to waitFor().
    ASSERT_TRUE(listener.listen());
    ASSERT_NE(listener.port(), 0);
  }

  Fetched fetch(const QString& pathAndQuery) {
    const QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(listener.port()).arg(pathAndQuery));
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    // Client and listener share this thread's event loop. Blocking on the reply would keep the
    // listener from answering, whereas pumping lets both sides move.
    EXPECT_TRUE(test::pumpUntil([&] { return reply->isFinished(); })) << pathAndQuery.toStdString();
    // The status reads 0 when no HTTP answer came, as the attribute is then invalid.
    Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
              reply->rawHeader("Cache-Control"), reply->rawHeader("Pragma")};
    reply->deleteLater();
    return f;
  }

  bool portIsClosed(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The system completes a connection to a listening port without the listener's help, so no
    // pumping is needed and a failure means that nobody listens.
    return !socket.waitForConnected(500);
  }

  // The sign-in's decision: only /callback with the right state ends the wait.
  LoopbackDecision signInDecision() {
    return [this](const LoopbackRequest& request) {
      seen.append(request.path);
      // Left untouched, the answer gives status 400 with an empty body and lets the wait go on.
      LoopbackAnswer answer;
      if (request.path == "/callback" && request.query.queryItemValue("state") == state) {
        answer.status = 200;
        answer.headers = {{"Cache-Control", "no-store, no-cache, must-revalidate, max-age=0"},
                          {"Pragma", "no-cache"},
                          {"Content-Type", "text/html; charset=utf-8"}};
        answer.body = "<html>AUTHENTICATED</html>";
        answer.endsWait = true;
      }
      return answer;
    };
  }

  FakeWallTimers timers;
  LoopbackListener listener{timers};
  QNetworkAccessManager network;
  // A fresh value for each test, since the fixture is built anew every time.
  QString state = LoopbackListener::makeStateValue();
  QStringList seen;
};

TEST_F(LoopbackListenerTest, AnswersEverythingElseWith400UntilTheRightCallbackArrives) {
  const quint16 port = listener.port();
  auto running = test::launch(listener.waitFor(signInDecision()));

  // In turn: another path, no state, a wrong state, and the right state on the wrong path. Path
  // and state must both match.
  const QString wrong[] = {QStringLiteral("/favicon.ico"), QStringLiteral("/callback"),
                           QStringLiteral("/callback?state=guess&key_id=1&key=k"),
                           QStringLiteral("/other?state=") + state};
  for (const QString& path : wrong) {
    const Fetched f = fetch(path);
    EXPECT_EQ(f.status, 400) << path.toStdString();
    EXPECT_TRUE(f.body.isEmpty());
    EXPECT_FALSE(running->done) << path.toStdString();
  }

  // arg() replaces only %1, so the %2B stays in the address as an encoded plus sign.
  const Fetched ok = fetch(QStringLiteral("/callback?state=%1&key_id=42&key=a%2Bb").arg(state));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "<html>AUTHENTICATED</html>");
  EXPECT_EQ(ok.cacheControl, "no-store, no-cache, must-revalidate, max-age=0");
  EXPECT_EQ(ok.pragma, "no-cache");

  ASSERT_TRUE(test::pumpUntil([&] { return running->done; }));
  // The outer optional says that the wait has returned, the inner one that it returned a request
  // and did not give up.
  ASSERT_TRUE(running->value && running->value->has_value());
  const LoopbackRequest& got = **running->value;
  EXPECT_EQ(got.path, "/callback");
  EXPECT_EQ(got.query.queryItemValue(QStringLiteral("key_id")), "42");
  // Full decoding is needed to get the plus sign back, since by default queryItemValue() leaves
  // %2B encoded.
  EXPECT_EQ(got.query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded), "a+b");
  // Four wrong requests and the right one: each reached the decision once.
  EXPECT_EQ(seen.size(), 5);
  EXPECT_FALSE(listener.isListening());
  EXPECT_TRUE(portIsClosed(port));
  EXPECT_EQ(timers.pendingCount(), 0);
}

// A decision too large for std::function's inline storage lives on the heap: it must be freed
// exactly once, whenever the server object finally goes.
TEST_F(LoopbackListenerTest, ADecisionWithLargeCapturesOutlivesTheWaitSafely) {
  const QString expected = state;
  // Sixteen values of 8 bytes make a capture of 128 bytes. The decision reads padding[0], so the
  // copy is used and has to be intact.
  const std::array<qint64, 16> padding{};
  auto running = test::launch(listener.waitFor([expected, padding](const LoopbackRequest& request) {
    LoopbackAnswer answer;
    answer.endsWait =
        request.query.queryItemValue(QStringLiteral("state")) == expected && padding[0] == 0;
    answer.status = answer.endsWait ? 200 : 400;
    return answer;
  }));
  EXPECT_EQ(fetch(QStringLiteral("/callback?state=%1").arg(state)).status, 200);
  ASSERT_TRUE(test::pumpUntil([&] { return running->done; }));
  // Let the deferred deletion of the server run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The same listener can be opened again once its former server has been deleted.
  ASSERT_TRUE(listener.listen());
  EXPECT_NE(listener.port(), 0);
}

TEST_F(LoopbackListenerTest, GivesUpWhenTheTimeLimitPasses) {
  const quint16 port = listener.port();
  auto running = test::launch(listener.waitFor(signInDecision(), 300000ms));
  EXPECT_EQ(fetch(QStringLiteral("/favicon.ico")).status, 400);
  timers.advance(299999ms);
  EXPECT_FALSE(running->done);
  timers.advance(1ms);
  // Checked without pumping: the wait ends inside advance() itself.
  ASSERT_TRUE(running->done);
  EXPECT_FALSE(running->value->has_value());
  EXPECT_TRUE(portIsClosed(port));
}

TEST_F(LoopbackListenerTest, TheDefaultLimitIsFiveMinutes) {
  auto running = test::launch(listener.waitFor(signInDecision()));
  // No limit is passed to waitFor() here, so this measures the default, one millisecond short of
  // it and then exactly at it.
  timers.advance(std::chrono::minutes(5) - 1ms);
  EXPECT_FALSE(running->done);
  timers.advance(1ms);
  EXPECT_TRUE(running->done);
}

TEST_F(LoopbackListenerTest, CloseEndsTheWaitAndFreesThePort) {
  const quint16 port = listener.port();
  auto running = test::launch(listener.waitFor(signInDecision()));
  listener.close();
  // close() finishes the wait before it returns, with an empty value, and also cancels the pending
  // time limit, as the last check shows.
  ASSERT_TRUE(running->done);
  EXPECT_FALSE(running->value->has_value());
  EXPECT_TRUE(portIsClosed(port));
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(LoopbackListenerTest, TwoSignInsAtOnceUseTwoPortsAndTwoStates) {
  LoopbackListener other(timers);
  ASSERT_TRUE(other.listen());
  EXPECT_NE(other.port(), listener.port());
  const QString otherState = LoopbackListener::makeStateValue();
  auto first = test::launch(listener.waitFor(signInDecision()));
  // The lambda refers to otherState by reference; the wait is ended by other.close() below, while
  // that string is still alive.
  auto second = test::launch(other.waitFor([&](const LoopbackRequest& r) {
    LoopbackAnswer a;
    a.endsWait = r.path == "/callback" && r.query.queryItemValue("state") == otherState;
    a.status = a.endsWait ? 200 : 400;
    return a;
  }));
  // The first listener's state means nothing to the second one.
  const QUrl crossed(
      QStringLiteral("http://127.0.0.1:%1/callback?state=%2").arg(other.port()).arg(state));
  // fetch() is tied to the first listener's port, so this request is made by hand.
  QNetworkReply* reply = network.get(QNetworkRequest(crossed));
  ASSERT_TRUE(test::pumpUntil([&] { return reply->isFinished(); }));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
  reply->deleteLater();
  EXPECT_FALSE(second->done);

  EXPECT_EQ(fetch(QStringLiteral("/callback?state=") + state).status, 200);
  ASSERT_TRUE(test::pumpUntil([&] { return first->done; }));
  // The end of one sign-in leaves the other waiting on its own port until it is closed.
  EXPECT_FALSE(second->done);
  EXPECT_TRUE(other.isListening());
  other.close();
  EXPECT_TRUE(second->done);
}

TEST(LoopbackState, IsLongRandomAndSafeInAUrl) {
  const QString a = LoopbackListener::makeStateValue();
  const QString b = LoopbackListener::makeStateValue();
  // Base64 carries 6 bits per character: 256 / 6 is 42.7, so 43 characters without padding.
  EXPECT_EQ(a.size(), 43);  // 256 bits
  EXPECT_NE(a, b);
  // Only these characters appear, so the state can be put into a query without escaping.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(a).hasMatch());
}

}  // namespace
}  // namespace grivvet
