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

  // One timer serves the limits in turn: the connection limit runs until the request is out, the
  // header limit until the status line and headers are in, then the body's silence limit; a
  // second timer bounds the whole body. Every limit aborts the request it fails.
  enum class Phase { connecting, awaitingHeaders, readingBody };
  enum class Failure { none, timedOut, bodyTimedOut, tooLarge };
  Phase phase = Phase::connecting;
  Failure failure = Failure::none;
  QByteArray body;
  QTimer timer;
  QTimer bodyTimer;
  timer.setSingleShot(true);
  bodyTimer.setSingleShot(true);
  const auto fail = [&](Failure why) {
    if (failure != Failure::none) return;
    failure = why;
    timer.stop();
    bodyTimer.stop();
    reply->abort();
  };
  QObject::connect(&timer, &QTimer::timeout, reply.get(), [&] { fail(Failure::timedOut); });
  QObject::connect(&bodyTimer, &QTimer::timeout, reply.get(), [&] { fail(Failure::bodyTimedOut); });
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
    if (failure != Failure::none) return;
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > limits_.maxAnswerBytes)
      return fail(Failure::tooLarge);
    if (phase == Phase::readingBody) return;
    phase = Phase::readingBody;
    timer.start(limits_.bodyIdle);
    bodyTimer.start(limits_.body);
  });
  // The body is taken as it comes, so that its size is known and nothing piles up unseen.
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &timer, [&] {
    if (failure != Failure::none) return;
    body += reply->read(limits_.maxAnswerBytes + 1 - body.size());
    if (body.size() > limits_.maxAnswerBytes) return fail(Failure::tooLarge);
    timer.start(limits_.bodyIdle);
  });
  timer.start(limits_.connect);

  co_await qCoro(reply.get()).waitForFinished();
  timer.stop();
  bodyTimer.stop();

  const auto ms = [](std::chrono::milliseconds d) { return std::to_string(d.count()) + " ms"; };
  switch (failure) {
    case Failure::timedOut:
      throw TimeoutError(
          phase == Phase::connecting        ? "Connection timed out after " + ms(limits_.connect)
          : phase == Phase::awaitingHeaders ? "No answer within " + ms(limits_.headers)
                                            : "The answer stalled for " + ms(limits_.bodyIdle));
    case Failure::bodyTimedOut:
      throw TimeoutError("The answer did not end within " + ms(limits_.body));
    case Failure::tooLarge:
      throw HttpProtocolError("The answer is larger than " +
                              std::to_string(limits_.maxAnswerBytes) + " bytes");
    case Failure::none:
      break;
  }
  body += reply->read(limits_.maxAnswerBytes + 1 - body.size());
  if (body.size() > limits_.maxAnswerBytes)
    throw HttpProtocolError("The answer is larger than " + std::to_string(limits_.maxAnswerBytes) +
                            " bytes");

  const auto error = reply->error();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) {
    // An HTTP answer arrived; its status decides, whatever Qt thinks of it.
    co_return HttpAnswer{status.toInt(), std::move(body)};
  }
  const std::string text = reply->errorString().toStdString();
  if (error == QNetworkReply::SslHandshakeFailedError) throw TlsError(text);
  if (error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError ||
      error == QNetworkReply::ProtocolInvalidOperationError)
    throw HttpProtocolError(text);
  throw ServerCallError(text, -1);
}

}  // namespace grivvet::protocol
