#pragma once
// The default request maker: QNetworkAccessManager with a connection limit and a limit for the
// answer's headers (Qt's own transfer timeout measures something else).

#include "protocol/transport.h"

#include <memory>

class QNetworkAccessManager;

namespace grivvet::protocol {

class QtTransport final : public Transport {
 public:
  explicit QtTransport(TransportLimits limits = {});
  ~QtTransport() override;

  QCoro::Task<HttpAnswer> post(HttpPost request) override;
  const TransportLimits& limits() const { return limits_; }

 private:
  TransportLimits limits_;
  std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace grivvet::protocol
