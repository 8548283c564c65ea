#include "services/http_get.h"

#include "core/wall_timers.h"
#include "services/one_shot.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace grivvet {

NetworkHttpClient::NetworkHttpClient(WallTimers& timers)
    : timers_(timers), network_(std::make_unique<QNetworkAccessManager>()) {}

NetworkHttpClient::~NetworkHttpClient() = default;

QCoro::Task<HttpResponse> NetworkHttpClient::get(QUrl url, std::chrono::milliseconds limit) {
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
      network_->get(QNetworkRequest(url)), [](QNetworkReply* r) { r->deleteLater(); });
  auto finished = OneShot<bool>::make();  // true: the exchange ended; false: out of time
  QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(),
                   [finished] { finished->set(true); });
  const auto timer = timers_.start(limit, [finished] { finished->set(false); });
  const bool ended = co_await wait(finished);
  timers_.cancel(timer);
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
