/*
 * Puts an in-memory copy of the session key in front of a SecretStore, and supplies a store that
 * is a plain map. loaded_ marks the copy as settled: an empty cached_ then means signed out and
 * causes no further read.
 */
#include "protocol/key_manager.h"

#include "protocol/sign_in_module.h"

namespace grivvet::protocol {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString name) {
  const auto it = values_.find(name);
  co_return it == values_.end() ? std::nullopt : std::optional<QString>(it->second);
}

QCoro::Task<void> MemorySecretStore::write(QString name, QString value) {
  values_[name] = value;
  co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString name) {
  values_.erase(name);
  co_return;
}

StoredKeyManager::StoredKeyManager(std::shared_ptr<SecretStore> store, QString runMode)
    : store_(std::move(store)), runMode_(std::move(runMode)) {}

QString StoredKeyManager::entryName() const {
  // The length is passed along with the data, so no terminating zero is needed. Run mode
  // "production" gives a name ending in "_key_production".
  return QString::fromUtf8(kSignInModule.data(), static_cast<int>(kSignInModule.size())) + "_key_" +
         runMode_;
}

QCoro::Task<std::optional<std::string>> StoredKeyManager::get() {
  if (!loaded_) {
    // If this read throws, loaded_ stays false and the next get tries again.
    const auto stored = co_await store_->read(entryName());
    // A put or remove that finished while the read was out wins.
    if (!loaded_) {
      cached_ = stored ? std::optional<std::string>(stored->toStdString()) : std::nullopt;
      loaded_ = true;
    }
  }
  co_return std::optional<std::string>(cached_);  // a copy: the task moves from what it returns
}

QCoro::Task<void> StoredKeyManager::put(std::string keyText) {
  // Set before the write is awaited, so a get made meanwhile already returns the new key; if the
  // write throws, memory still holds it.
  cached_ = keyText;
  loaded_ = true;
  co_await store_->write(entryName(), QString::fromStdString(keyText));
}

QCoro::Task<void> StoredKeyManager::remove() {
  cached_.reset();
  loaded_ = true;
  co_await store_->remove(entryName());
}

}  // namespace grivvet::protocol
