/*
 * Forwards reads, writes and removals to the secure storage, and turns its false result for a
 * refused write or removal into an exception.
 */
#include "services/secret_store_bridge.h"

#include "services/secure_storage.h"

#include <stdexcept>

namespace grivvet::app {

QCoro::Task<std::optional<QString>> SecretStoreBridge::read(QString name) {
  // The local copy lets the coroutine go on after a suspension without reading a member.
  auto store = store_;
  co_return co_await store->read(std::move(name));
}

QCoro::Task<void> SecretStoreBridge::write(QString name, QString value) {
  auto store = store_;
  if (!co_await store->write(std::move(name), std::move(value)))
    throw std::runtime_error("secure storage refused the write");
}

QCoro::Task<void> SecretStoreBridge::remove(QString name) {
  auto store = store_;
  if (!co_await store->remove(std::move(name))) throw std::runtime_error("secure storage refused the removal");
}

}  // namespace grivvet::app
