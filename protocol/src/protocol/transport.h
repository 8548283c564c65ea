#pragma once
// The request maker under the RPC client: one POST, one answer. Tests and other hosts can give
// the client their own.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <optional>

namespace grivvet::protocol {

struct HttpPost {
  QUrl url;
  QByteArray body;                          // UTF-8 JSON
  std::optional<QByteArray> authorization;  // value of the "authorization" header
};

struct HttpAnswer {
  int status = 0;
  QByteArray body;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Completes with the answer of any status; raises ServerCallError (-1) when no connection
  // could be used, TimeoutError, TlsError or HttpProtocolError.
  virtual QCoro::Task<HttpAnswer> post(HttpPost request) = 0;
};

struct TransportLimits {
  std::chrono::milliseconds connect{20'000};  // from sending the request to a connection
  std::chrono::milliseconds headers{20'000};  // from the body sent to status line and headers
  // After the headers: the longest silence within the body, and the whole body's time. A
  // server that trickles or never ends its answer fails the call instead of holding it.
  std::chrono::milliseconds bodyIdle{20'000};
  std::chrono::milliseconds body{60'000};
  // Far above any real answer; a larger one is refused and the request aborted.
  qsizetype maxAnswerBytes = 32 * 1024 * 1024;
};

}  // namespace grivvet::protocol
