#pragma once
// A short-lived HTTP listener on 127.0.0.1 (a port the system picks) that hands every request to
// the caller's decision until one ends the wait, or the time limit passes. Used for the browser
// sign-in callback.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace grivvet {

class WallTimers;

struct LoopbackRequest {
  QByteArray method;
  QString path;  // decoded, e.g. "/callback"
  QUrlQuery query;
};

struct LoopbackAnswer {
  int status = 400;
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  bool endsWait = false;  // this request is the one the caller waited for
};

using LoopbackDecision = std::function<LoopbackAnswer(const LoopbackRequest&)>;

class LoopbackListener {
 public:
  static constexpr std::chrono::milliseconds kDefaultLimit = std::chrono::minutes(5);

  explicit LoopbackListener(WallTimers& timers);
  ~LoopbackListener();  // closes
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Binds 127.0.0.1 on a free port; false when that fails.
  bool listen();
  bool isListening() const;
  quint16 port() const { return port_; }

  // Answers each request with decision(request) until an answer ends the wait: gives that
  // request. Gives nothing when `limit` passes first or close() is called. The listener is
  // closed when the wait ends, either way.
  QCoro::Task<std::optional<LoopbackRequest>> waitFor(
      LoopbackDecision decision, std::chrono::milliseconds limit = kDefaultLimit);
  // Stops listening (the port is free again); a running wait gives nothing.
  void close();

  // An unguessable value for the sign-in's state parameter: 256 bits from the system's secure
  // random source, base64url without padding (43 characters).
  static QString makeStateValue();

  class Server;

 private:
  WallTimers& timers_;
  std::unique_ptr<Server, void (*)(Server*)> server_;
  quint16 port_ = 0;
  std::function<void()> cancelWait_;
};

}  // namespace grivvet
