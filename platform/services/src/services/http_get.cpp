#include "services/http_get.h"

#include "core/wall_timers.h"
#include "services/one_shot.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace grivvet {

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
  const auto timer = timers.start(limit, [finished] { finished->set(false); });
  const bool ended = co_await wait(finished);
  timers.cancel(timer);
  if (!reply) throw HttpError(HttpError::Kind::Transport, "the HTTP client was closed");
  if (!ended) {
    reply->abort();
    throw HttpError(HttpError::Kind::TimedOut,
                    "no complete answer within " + std::to_string(limit.count()) + " ms");
  }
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
