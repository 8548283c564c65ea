#include "services/http_get.h"

#include "core/wall_timers.h"
#include "services/one_shot.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace grivvet {

namespace {
// These GETs fetch small answers (a country code); anything near this size is not one of them.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
}  // namespace

NetworkHttpClient::NetworkHttpClient(WallTimers& timers)
    : timers_(timers), network_(std::make_unique<QNetworkAccessManager>()) {}

NetworkHttpClient::~NetworkHttpClient() = default;

QCoro::Task<HttpResponse> NetworkHttpClient::get(QUrl url, std::chrono::milliseconds limit) {
  // Nothing of `this` is used after the wait: the client may be gone by then (its manager takes
  // the reply with it, which the QPointer notices).
  WallTimers& timers = timers_;
  QPointer<QNetworkReply> reply = network_->get(QNetworkRequest(url));
  struct Cleanup {
    QPointer<QNetworkReply>& reply;
    ~Cleanup() {
      if (reply) reply->deleteLater();
    }
  } cleanup{reply};

  auto finished = OneShot<bool>::make();  // true: the exchange ended; false: out of time
  QObject::connect(reply.data(), &QNetworkReply::finished, reply.data(),
                   [finished] { finished->set(true); });
  QObject::connect(reply.data(), &QObject::destroyed, [finished] { finished->set(true); });
  // An answer declared or grown past the cap is cut off at once, not read to its end.
  auto tooLarge = std::make_shared<bool>(false);
  const auto cutOff = [r = reply.data(), tooLarge] {
    *tooLarge = true;
    // Not from inside the reply's own signal: it may be finishing already.
    QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(),
                   [r = reply.data(), cutOff] {
                     const QVariant declared = r->header(QNetworkRequest::ContentLengthHeader);
                     if (declared.isValid() && declared.toLongLong() > kMaxAnswerBytes) cutOff();
                   });
  QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                   [cutOff](qint64 received, qint64) {
                     if (received > kMaxAnswerBytes) cutOff();
                   });
  const auto timer = timers.start(limit, [finished] { finished->set(false); });
  const bool ended = co_await wait(finished);
  timers.cancel(timer);
  if (!reply) throw HttpError(HttpError::Kind::Transport, "the HTTP client was closed");
  if (!ended) {
    reply->abort();
    throw HttpError(HttpError::Kind::TimedOut,
                    "no complete answer within " + std::to_string(limit.count()) + " ms");
  }
  if (*tooLarge)
    throw HttpError(HttpError::Kind::Transport,
                    "the answer is larger than " + std::to_string(kMaxAnswerBytes) + " bytes");
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Codes below the content range are connection and proxy failures, even after a status line.
  const bool transportFailed = reply->error() != QNetworkReply::NoError &&
                               reply->error() < QNetworkReply::ContentAccessDenied;
  if (!status.isValid() || transportFailed) {
    throw HttpError(HttpError::Kind::Transport, reply->errorString().toStdString());
  }
  co_return HttpResponse{status.toInt(), reply->readAll()};
}

}  // namespace grivvet
