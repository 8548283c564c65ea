/*
 * Drives NetworkHttpClient against a small TCP server on loopback, so the tests decide which bytes
 * the client meets and when the peer goes quiet. test::await runs a call to its result or
 * exception, while test::launch starts it and leaves done and error to be inspected as the test
 * goes on. Time limits run on the timers handed to the client: fake ones move only through
 * advance(), whereas the traffic itself needs the event loop to be pumped. Both kinds of waiting
 * therefore appear side by side.
 */
#include "services/http_get.h"
#include "core/wall_timers.h"
#include "services_test_support.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace grivvet {
namespace {

using namespace std::chrono_literals;

// A loopback peer that answers every request with fixed raw bytes (or nothing at all).
class RawServer {
 public:
  // Port 0 lets the system pick a free port, which url() reads back. The handlers capture this, so
  // the object has to stay where it is while connections are open.
  explicit RawServer(QByteArray reply) : reply_(std::move(reply)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // A request may arrive in pieces, so bytes are gathered until the blank line that ends
          // the headers. The buffer is shared by the connections and not emptied, so one server is
          // meant for one exchange; the tests make a new one per case.
          request_ += s->readAll();
          if (!request_.contains("\r\n\r\n")) return;
          ++requests;
          if (!reply_.isEmpty()) s->write(reply_);
          // Pending bytes are still sent before the socket closes. Left open instead, a body
          // shorter than declared looks like a stall and not like a broken connection.
          if (closeAfterReply) s->disconnectFromHost();
        });
      }
    });
  }
  QUrl url(const QString& path = QStringLiteral("/json")) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
  }
  int requests = 0;
  bool closeAfterReply = true;

 private:
  QTcpServer server_;
  QByteArray reply_;
  QByteArray request_;
};

class HttpGetTest : public testing::Test {
 protected:
  void SetUp() override { test::ensureApp(); }
  FakeWallTimers timers;
  // Declared after the timers, so it is built after them and destroyed before them.
  NetworkHttpClient client{timers};
};

TEST_F(HttpGetTest, GivesStatusAndBodyForAnyAnswer) {
  struct Case {
    QByteArray raw;
    int status;
    QByteArray body;
  };
  // The JSON is 16 characters plus a newline, hence the length of 17. 404 and 503 are ordinary
  // answers here: they come back with their status and body and do not throw.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n\r\n"
       "{\"country\":\"DE\"}\n",
       200, "{\"country\":\"DE\"}\n"},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", 404, "nope"},
      {"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", 503, ""},
  };
  for (const Case& c : cases) {
    RawServer server(c.raw);
    const HttpResponse response = test::await(client.get(server.url(), 5000ms));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
  }
  EXPECT_EQ(timers.pendingCount(), 0);  // the time limit is cancelled once answered
}

TEST_F(HttpGetTest, ARefusedConnectionIsATransportError) {
  quint16 port = 0;
  {
    // The probe finds a free port and gives it up at the end of the block, leaving a number on
    // which nobody listens.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
  }
  try {
    test::await(client.get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), 5000ms));
    FAIL() << "expected an error";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), HttpError::Kind::Transport);
  }
}

TEST_F(HttpGetTest, AnAnswerPastTheSizeCapIsCutOffNotRead) {
  struct Case {
    const char* name;
    QByteArray raw;
  };
  // Both declare more than the cap of 1048576 bytes. The second sends a single byte and the peer
  // stays open, so only the declared length can end that call.
  const Case cases[] = {
      {"2 MB sent",
       "HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n" + QByteArray(2'000'000, 'x')},
      {"300 MB declared", "HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\nx"},
  };
  for (const Case& c : cases) {
    RawServer server(c.raw);
    server.closeAfterReply = false;
    auto running = test::launch(client.get(server.url(), 5000ms));
    // No time passes on the call's clock: the cap alone ends it.
    ASSERT_TRUE(test::pumpUntil([&] { return running->done; }, 5'000)) << c.name;
    ASSERT_TRUE(running->error) << c.name;
    try {
      // An exception of another type is not caught here and makes the test fail.
      std::rethrow_exception(running->error);
    } catch (const HttpError& e) {
      EXPECT_EQ(e.kind(), HttpError::Kind::Transport) << c.name;
      EXPECT_STREQ(e.what(), "the answer is larger than 1048576 bytes") << c.name;
    }
  }
}

TEST_F(HttpGetTest, TheLimitCoversTheWholeExchangeNotJustSilence) {
  struct Case {
    const char* name;
    QByteArray raw;  // what the peer sends before going quiet
  };
  const Case cases[] = {
      {"no answer at all", QByteArray()},
      {"headers and half a body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf"},
  };
  for (const Case& c : cases) {
    RawServer server(c.raw);
    server.closeAfterReply = false;
    auto running = test::launch(client.get(server.url(), 5000ms));
    // The clock is moved only once the request has reached the peer, so the limit runs out during
    // a real exchange.
    ASSERT_TRUE(test::pumpUntil([&] { return server.requests == 1; })) << c.name;
    test::pumpUntil([] { return false; }, 20);  // let the partial answer arrive
    // 4999 + 1 makes exactly the limit of 5000: the call is still running one millisecond before
    // it and over once it is reached.
    timers.advance(4999ms);
    EXPECT_FALSE(running->done) << c.name;
    timers.advance(1ms);
    ASSERT_TRUE(test::pumpUntil([&] { return running->done; })) << c.name;
    ASSERT_TRUE(running->error) << c.name;
    try {
      std::rethrow_exception(running->error);
    } catch (const HttpError& e) {
      EXPECT_EQ(e.kind(), HttpError::Kind::TimedOut) << c.name;
    }
  }
}

TEST(FakeHttpClient, AnswersByUrlAndRecordsRequests) {
  test::ensureApp();
  FakeHttpClient fake;
  const QUrl geo(QStringLiteral("https://geo.example/json"));
  fake.answers[geo] = {HttpResponse{200, "US"}, std::nullopt};
  EXPECT_EQ(test::await(fake.get(geo, 5000ms)).body, "US");
  EXPECT_EQ(test::await(fake.get(geo, 5000ms)).body, "US");  // the canned answer is still there
  EXPECT_THROW(test::await(fake.get(QUrl(QStringLiteral("https://other.example/")), 5000ms)),
               HttpError);
  // The request for the unknown address threw, yet it is recorded like the two that were answered.
  ASSERT_EQ(fake.requests.size(), 3u);
  EXPECT_EQ(fake.requests[0].second, 5000ms);
}

}  // namespace
}  // namespace grivvet

namespace grivvet {
namespace {

TEST(HttpGetLifetime, AClientClosedMidRequestEndsTheCallWithATransportError) {
  test::ensureApp();
  FakeWallTimers timers;
  RawServer server{QByteArray()};
  server.closeAfterReply = false;
  // Held by pointer so that it can be destroyed while the call is under way; timers and server
  // outlive it.
  auto client = std::make_unique<NetworkHttpClient>(timers);
  auto running = test::launch(client->get(server.url(), std::chrono::milliseconds(5000)));
  ASSERT_TRUE(test::pumpUntil([&] { return server.requests == 1; }));
  client.reset();
  timers.advance(std::chrono::milliseconds(5000));  // a late time limit must not touch the reply
  ASSERT_TRUE(test::pumpUntil([&] { return running->done; }));
  ASSERT_TRUE(running->error);
  try {
    std::rethrow_exception(running->error);
  } catch (const HttpError& e) {
    // Transport and not TimedOut, although the clock has passed the limit: the closing of the
    // client decided the outcome first.
    EXPECT_EQ(e.kind(), HttpError::Kind::Transport);
  }
}

}  // namespace
}  // namespace grivvet

namespace grivvet {
namespace {

TEST(HttpGetLifetime, TheRealTimerAbortsAStalledAnswer) {
  test::ensureApp();
  QtWallTimers timers;
  NetworkHttpClient client(timers);
  // Eleven of the 100 declared bytes are sent, so the reply cannot complete and only the 40 ms
  // limit is left to end it.
  RawServer server{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nstalls here"};
  server.closeAfterReply = false;
  auto running = test::launch(client.get(server.url(), std::chrono::milliseconds(40)));
  ASSERT_TRUE(test::pumpUntil([&] { return running->done; }));
  ASSERT_TRUE(running->error);
  try {
    std::rethrow_exception(running->error);
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), HttpError::Kind::TimedOut);
  }
}

}  // namespace
}  // namespace grivvet
