/*
 * Serves HTTP on a local port for the length of one awaited exchange. listen() creates the server,
 * and waitFor() installs the handler that answers requests, then suspends on a OneShot. An answer
 * that ends the wait, the timer and close() race to settle that shot; the first one resumes the
 * coroutine directly, inside the call that settled it. The coroutine then calls close() itself, so
 * another wait needs a new listen().
 */
#include "services/loopback_listener.h"

#include "core/wall_timers.h"
#include "services/one_shot.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <array>

namespace grivvet {

// Every path goes to one handler: a router would answer unknown paths on its own.
class LoopbackListener::Server final : public QAbstractHttpServer {
 public:
  // Empty between listen() and waitFor(); requests arriving then are answered with 503.
  std::function<void(const QHttpServerRequest&, QTcpSocket*)> onRequest;

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    if (onRequest) {
      onRequest(request, socket);
    } else {
      makeResponder(request, socket).write(QHttpServerResponder::StatusCode::ServiceUnavailable);
    }
    return true;
  }
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
  }

 public:
  static QHttpServerResponder responderFor(const QHttpServerRequest& request, QTcpSocket* socket) {
    return makeResponder(request, socket);
  }
};

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get:
      return "GET";
    case QHttpServerRequest::Method::Post:
      return "POST";
    case QHttpServerRequest::Method::Head:
      return "HEAD";
    case QHttpServerRequest::Method::Put:
      return "PUT";
    case QHttpServerRequest::Method::Delete:
      return "DELETE";
    case QHttpServerRequest::Method::Options:
      return "OPTIONS";
    default:
      return "OTHER";
  }
}

}  // namespace

LoopbackListener::LoopbackListener(WallTimers& timers)
    : timers_(timers), server_(nullptr, [](Server* s) { s->deleteLater(); }) {}

LoopbackListener::~LoopbackListener() {
  close();
}

bool LoopbackListener::listen() {
  if (server_) return true;
  server_.reset(new Server);
  // Port 0 lets the system choose; the result is the port actually bound, or 0 on failure.
  port_ = server_->listen(QHostAddress(QHostAddress::LocalHost), 0);
  if (port_ == 0) {
    server_.reset();
    return false;
  }
  return true;
}

bool LoopbackListener::isListening() const {
  if (!server_) return false;
  for (QTcpServer* s : server_->servers())
    if (s->isListening()) return true;
  return false;
}

void LoopbackListener::close() {
  // Emptied before the call, because settling the shot resumes waitFor() right here: it clears
  // cancelWait_ and calls close() again. That inner call does the closing, and the outer one then
  // finds server_ null and returns.
  if (cancelWait_) std::exchange(cancelWait_, {})();
  if (!server_) return;
  for (QTcpServer* s : server_->servers()) s->close();
  // Deleted later, not here: this may run inside the request handler, and an answer being
  // written is not cut off. Requests still arriving on open connections get the 400 default.
  server_.reset();
  port_ = 0;
}

QCoro::Task<std::optional<LoopbackRequest>> LoopbackListener::waitFor(
    LoopbackDecision decision, std::chrono::milliseconds limit) {
  if (!server_) co_return std::nullopt;
  auto outcome = OneShot<std::optional<LoopbackRequest>>::make();
  // Captures copies, since the handler can still be called after the coroutine has finished and
  // its parameters are gone.
  server_->onRequest = [outcome, decision](const QHttpServerRequest& request, QTcpSocket* socket) {
    LoopbackRequest incoming{methodName(request.method()), request.url().path(), request.query()};
    LoopbackAnswer answer;
    if (!outcome->isSet()) answer = decision(incoming);  // after the end, nothing is accepted
    QHttpServerResponder responder = Server::responderFor(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
    for (const auto& h : answer.headers) responder.writeHeader(h.first, h.second);
    responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    responder.writeBody(answer.body);
    // Must come before the shot is set: that resumes waitFor(), which closes the listener before
    // set() returns.
    socket->flush();
    if (answer.endsWait) outcome->set(std::move(incoming));
  };
  cancelWait_ = [outcome] { outcome->set(std::nullopt); };
  const auto timer = timers_.start(limit, [outcome] { outcome->set(std::nullopt); });
  std::optional<LoopbackRequest> result = co_await wait(outcome);
  timers_.cancel(timer);
  cancelWait_ = nullptr;
  close();
  co_return result;
}

QString LoopbackListener::makeStateValue() {
  std::array<quint32, 8> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray raw(reinterpret_cast<const char*>(words.data()), sizeof(words));
  // 32 bytes are ten groups of three plus two left over: 40 + 3 = 43 characters once the single
  // padding sign is dropped.
  return QString::fromLatin1(
      raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace grivvet
