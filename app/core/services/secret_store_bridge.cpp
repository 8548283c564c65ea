/*
 * Forwards reads, writes and removals to the platform store, and turns a false answer from a write
 * or a removal into an exception.
 */
#include "core/services/secret_store_bridge.h"

#include "services/secure_storage.h"

#include <stdexcept>

namespace grivvet::app {

QCoro::Task<std::optional<QString>> SecretStoreBridge::read(QString name) {
  // The local copy keeps the store alive while the coroutine is suspended, even if the bridge is
  // destroyed meanwhile.
  auto store = store_;
  auto read = store->read(std::move(name));
  co_return co_await std::move(read);
}

QCoro::Task<void> SecretStoreBridge::write(QString name, QString value) {
  auto store = store_;
  auto write = store->write(std::move(name), std::move(value));
  const bool written = co_await std::move(write);
  if (!written) throw std::runtime_error("secure storage refused the write");
}

QCoro::Task<void> SecretStoreBridge::remove(QString name) {
  auto store = store_;
  auto remove = store->remove(std::move(name));
  const bool removed = co_await std::move(remove);
  if (!removed) throw std::runtime_error("secure storage refused the removal");
}

}  // namespace grivvet::app
