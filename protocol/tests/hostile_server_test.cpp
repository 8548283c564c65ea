// The request maker against a loopback server that answers its headers and then misbehaves: a
// body without end, a declared size beyond the cap, a trickle, silence. Each call fails within
// the limits given and aborts its request; a server that behaves still answers.

#include "protocol/errors.h"
#include "protocol/qt_transport.h"
#include "standin_fixture.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/await.h"
#include "support/event_loop.h"

#include <memory>

namespace grivvet::protocol {
namespace {

using test_support::failureOf;

enum class Misbehaviour {
  none,          // a whole, small answer
  endlessBody,   // chunks of 64 KiB every millisecond
  declaredHuge,  // a Content-Length of 300 MB, then nothing
  trickle,       // one byte of the body every 20 ms
  silentBody,    // headers, then silence
};

// Answers every request in its one way. Whatever it does stops by itself after `stopAfterMs`:
// then the body ends (or the connection closes), so that a client without limits would get an
// answer rather than hang the test.
class MisbehavingServer {
 public:
  MisbehavingServer(Misbehaviour how, int stopAfterMs) : how_(how), stopAfterMs_(stopAfterMs) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/account").arg(port())); }
  quint16 port() const { return server_.serverPort(); }
  // The client closed the connection before the server finished its answer.
  bool abortedByClient() const { return abortedByClient_; }
  qint64 bytesSent() const { return sent_; }

 private:
  void serve(QTcpSocket* socket) {
    socket->setParent(&server_);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
      if (!socket->readAll().contains("\r\n\r\n") || socket->property("answering").toBool()) return;
      socket->setProperty("answering", true);
      answer(socket);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
      if (!socket->property("finished").toBool()) abortedByClient_ = true;
      socket->deleteLater();
    });
  }

  void send(QTcpSocket* socket, const QByteArray& bytes) {
    sent_ += bytes.size();
    socket->write(bytes);
  }

  void finish(QTcpSocket* socket, const QByteArray& last) {
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    socket->setProperty("finished", true);
    send(socket, last);
    socket->disconnectFromHost();
  }

  void answer(QTcpSocket* socket) {
    const QByteArray json = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    auto* pace = new QTimer(socket);
    auto* stop = new QTimer(socket);
    stop->setSingleShot(true);
    QPointer<QTcpSocket> guard(socket);
    switch (how_) {
      case Misbehaviour::none:
        finish(socket, json + "Content-Length: 4\r\n\r\n\"ok\"");
        return;
      case Misbehaviour::endlessBody:
        send(socket, json + "Transfer-Encoding: chunked\r\n\r\n");
        QObject::connect(pace, &QTimer::timeout, socket, [this, socket] {
          if (socket->bytesToWrite() < 1024 * 1024)
            send(socket, "10000\r\n" + QByteArray(0x10000, ' ') + "\r\n");
        });
        pace->start(1);
        QObject::connect(stop, &QTimer::timeout, socket, [this, socket, pace] {
          pace->stop();
          finish(socket, "0\r\n\r\n");
        });
        break;
      case Misbehaviour::declaredHuge:
        send(socket, json + "Content-Length: 300000000\r\n\r\n\"");
        QObject::connect(stop, &QTimer::timeout, socket, [this, socket] { finish(socket, {}); });
        break;
      case Misbehaviour::trickle:
        send(socket, json + "Transfer-Encoding: chunked\r\n\r\n");
        QObject::connect(pace, &QTimer::timeout, socket,
                         [this, socket] { send(socket, "1\r\n \r\n"); });
        pace->start(20);
        QObject::connect(stop, &QTimer::timeout, socket, [this, socket, pace] {
          pace->stop();
          finish(socket, "4\r\n\"ok\"\r\n0\r\n\r\n");
        });
        break;
      case Misbehaviour::silentBody:
        send(socket, json + "Content-Length: 4\r\n\r\n");
        QObject::connect(stop, &QTimer::timeout, socket,
                         [this, socket] { finish(socket, "\"ok\""); });
        break;
    }
    stop->start(stopAfterMs_);
  }

  Misbehaviour how_;
  int stopAfterMs_;
  QTcpServer server_;
  bool abortedByClient_ = false;
  qint64 sent_ = 0;
};

TransportLimits smallLimits() {
  TransportLimits limits;
  limits.connect = std::chrono::seconds(5);
  limits.headers = std::chrono::seconds(5);
  limits.bodyIdle = std::chrono::milliseconds(300);
  limits.body = std::chrono::milliseconds(800);
  limits.maxAnswerBytes = 1024 * 1024;
  return limits;
}

HttpPost postTo(const QUrl& url) {
  return HttpPost{url, R"({"method":"getServerVersion"})", std::nullopt};
}

TEST(HostileServer, EachWayOfNeverFinishingAnAnswerFailsTheCallAndAbortsIt) {
  testing::ensureApp();
  struct Case {
    Misbehaviour how;
    const char* expected;  // the start of the error's text
    bool timeout;          // a TimeoutError, else an HttpProtocolError
  };
  const Case cases[] = {
      {Misbehaviour::endlessBody, "The answer is larger than 1048576 bytes", false},
      {Misbehaviour::declaredHuge, "The answer is larger than 1048576 bytes", false},
      {Misbehaviour::trickle, "The answer did not end within 800 ms", true},
      {Misbehaviour::silentBody, "The answer stalled for 300 ms", true},
  };
  for (const Case& c : cases) {
    // Without limits the server would end its answer after 4 s, with 200 and a body.
    MisbehavingServer server(c.how, 4'000);
    QtTransport transport(smallLimits());
    QElapsedTimer clock;
    clock.start();
    const std::exception_ptr error = failureOf(transport.post(postTo(server.url())));
    const qint64 took = clock.elapsed();
    ASSERT_TRUE(error) << c.expected;
    try {
      std::rethrow_exception(error);
    } catch (const TimeoutError& e) {
      EXPECT_TRUE(c.timeout) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
    } catch (const HttpProtocolError& e) {
      EXPECT_FALSE(c.timeout) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.expected << ": " << e.what();
    }
    EXPECT_LT(took, 4'000) << c.expected;
    // The request was aborted, not left to run: the server sees its connection go.
    test_support::spinUntil([&] { return server.abortedByClient(); }, 2'000);
    EXPECT_TRUE(server.abortedByClient()) << c.expected;
    if (c.how == Misbehaviour::endlessBody) {
      EXPECT_LT(server.bytesSent(), 8 * 1024 * 1024) << "read on long after the cap";
    }
  }
}

TEST(HostileServer, AWholeAnswerWithinTheLimitsIsRead) {
  testing::ensureApp();
  MisbehavingServer server(Misbehaviour::none, 4'000);
  QtTransport transport(smallLimits());
  const HttpAnswer answer = test_support::await(transport.post(postTo(server.url())));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "\"ok\"");
}

}  // namespace
}  // namespace grivvet::protocol
