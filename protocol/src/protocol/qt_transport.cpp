#include "protocol/qt_transport.h"

#include "protocol/errors.h"

#include <qcoro/qcoronetworkreply.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace grivvet::protocol {

QtTransport::QtTransport(TransportLimits limits)
    : limits_(limits), manager_(std::make_unique<QNetworkAccessManager>()) {}

QtTransport::~QtTransport() = default;

QCoro::Task<HttpAnswer> QtTransport::post(HttpPost request) {
  QNetworkRequest r(request.url);
  r.setHeader(QNetworkRequest::ContentTypeHeader,
              QByteArrayLiteral("application/json; charset=utf-8"));
  r.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
  if (request.authorization) r.setRawHeader("authorization", *request.authorization);
  // A redirect is an answer like any other status, not something to follow.
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
      manager_->post(r, request.body), [](QNetworkReply* p) { p->deleteLater(); });

  // One timer serves both limits: the connection limit runs until the request is out, then the
  // header limit until the status line and headers are in.
  enum class Phase { connecting, awaitingHeaders, done };
  Phase phase = Phase::connecting;
  bool timedOut = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, reply.get(), [&] {
    timedOut = true;
    reply->abort();
  });
  // A large body (a bug report's screenshot) may take longer than the connection limit to go out:
  // while it moves, the limit counts from its last progress.
  QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &timer, [&](qint64 sent, qint64) {
    if (phase == Phase::connecting && sent > 0) timer.start(limits_.connect);
  });
  QObject::connect(reply.get(), &QNetworkReply::requestSent, &timer, [&] {
    if (phase != Phase::connecting) return;
    phase = Phase::awaitingHeaders;
    timer.start(limits_.headers);
  });
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &timer, [&] {
    phase = Phase::done;
    timer.stop();
  });
  timer.start(limits_.connect);

  co_await qCoro(reply.get()).waitForFinished();
  timer.stop();

  if (timedOut) {
    throw TimeoutError(phase == Phase::connecting
                           ? "Connection timed out after " +
                                 std::to_string(limits_.connect.count()) + " ms"
                           : "No answer within " + std::to_string(limits_.headers.count()) + " ms");
  }

  const auto error = reply->error();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) {
    // An HTTP answer arrived; its status decides, whatever Qt thinks of it.
    co_return HttpAnswer{status.toInt(), reply->readAll()};
  }
  const std::string text = reply->errorString().toStdString();
  if (error == QNetworkReply::SslHandshakeFailedError) throw TlsError(text);
  if (error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError ||
      error == QNetworkReply::ProtocolInvalidOperationError)
    throw HttpProtocolError(text);
  throw ServerCallError(text, -1);
}

}  // namespace grivvet::protocol
