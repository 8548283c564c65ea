#pragma once
// HTTP GET with a total time limit. Any answer from the server is a result (status and body,
// also for 404 or 500); only transport failures and the time limit are errors.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

class QNetworkAccessManager;

namespace grivvet {

class WallTimers;

struct HttpResponse {
  int status = 0;
  QByteArray body;
};

class HttpError : public std::runtime_error {
 public:
  enum class Kind { Transport, TimedOut };
  HttpError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Throws HttpError.
  virtual QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds limit) = 0;
};

// QNetworkAccessManager with Qt's default redirect policy. The limit covers the whole exchange
// (a timer aborts the request); the manager's transfer timeout would only catch silence.
class NetworkHttpClient final : public HttpClient {
 public:
  explicit NetworkHttpClient(WallTimers& timers);
  ~NetworkHttpClient() override;
  QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds limit) override;

 private:
  WallTimers& timers_;
  std::unique_ptr<QNetworkAccessManager> network_;
};

// Tests: answers by URL; an unknown URL is a transport failure.
class FakeHttpClient final : public HttpClient {
 public:
  struct Answer {
    HttpResponse response;
    std::optional<HttpError::Kind> error;  // set: the call fails this way
  };
  QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds limit) override {
    requests.push_back({url, limit});
    const auto it = answers.find(url);
    if (it == answers.end()) throw HttpError(HttpError::Kind::Transport, "connection refused");
    if (it->second.error) throw HttpError(*it->second.error, "fake failure");
    co_return HttpResponse(it->second.response);  // a copy: QCoro would move the canned one out
  }
  std::map<QUrl, Answer> answers;
  std::vector<std::pair<QUrl, std::chrono::milliseconds>> requests;
};

}  // namespace grivvet
