#pragma once
// Where the session key lives. The client asks its key manager for the key text ("<key id>:<key>")
// before every call. The app backs the stored manager with the platform's secure storage through
// SecretStore; the in-memory store serves tests and the stand-in's own checks.

#include <qcoro/qcorotask.h>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace grivvet::protocol {

// Named secrets, kept safely by the platform (the app supplies one).
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
  virtual QCoro::Task<void> write(QString name, QString value) = 0;
  virtual QCoro::Task<void> remove(QString name) = 0;
};

class MemorySecretStore final : public SecretStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString name) override;
  QCoro::Task<void> write(QString name, QString value) override;
  QCoro::Task<void> remove(QString name) override;

 private:
  std::map<QString, QString> values_;
};

class KeyManager {
 public:
  virtual ~KeyManager() = default;
  // The key text, or none when signed out.
  virtual QCoro::Task<std::optional<std::string>> get() = 0;
  virtual QCoro::Task<void> put(std::string keyText) = 0;
  virtual QCoro::Task<void> remove() = 0;
};

// Reads the key once from its SecretStore and keeps it in memory afterwards; one entry per run
// mode (the app uses "production").
class StoredKeyManager final : public KeyManager {
 public:
  StoredKeyManager(std::shared_ptr<SecretStore> store, QString runMode);

  QCoro::Task<std::optional<std::string>> get() override;
  QCoro::Task<void> put(std::string keyText) override;
  QCoro::Task<void> remove() override;

  QString entryName() const;

 private:
  std::shared_ptr<SecretStore> store_;
  QString runMode_;
  bool loaded_ = false;
  std::optional<std::string> cached_;
};

}  // namespace grivvet::protocol
