#pragma once
// The platform's secure storage as the protocol client's secret store, so the session key and the
// signed-in user are kept by the operating system's credential store (or its 0600 fallback).

#include "protocol/key_manager.h"

#include <memory>

namespace grivvet {
class SecretStore;
}

namespace grivvet::app {

class SecretStoreBridge final : public protocol::SecretStore {
 public:
  explicit SecretStoreBridge(std::shared_ptr<grivvet::SecretStore> store)
      : store_(std::move(store)) {}
  QCoro::Task<std::optional<QString>> read(QString name) override;
  // A refused write or removal is an error: a session that cannot be kept must not look kept.
  QCoro::Task<void> write(QString name, QString value) override;
  QCoro::Task<void> remove(QString name) override;

 private:
  std::shared_ptr<grivvet::SecretStore> store_;
};

}  // namespace grivvet::app
