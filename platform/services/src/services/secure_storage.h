#pragma once
// Secure storage of credentials (the session key, the device identifier). The operating system's
// credential store through QtKeychain; where none answers in time (a desktop without a keyring
// service, headless machines), a file readable only by the user. Values are never logged.

#include <qcoro/qcorotask.h>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace grivvet {

class WallTimers;

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // "keychain", "file" or "memory"; for logs.
  virtual QString kind() const = 0;
  // Whether the store answers at all (a failed probe means: use another store).
  virtual QCoro::Task<bool> probe() = 0;
  // Absent when missing or unreadable (a failure is logged, without the value).
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<bool> write(QString key, QString value) = 0;
  // True also when there was nothing to remove.
  virtual QCoro::Task<bool> remove(QString key) = 0;
};

// The operating system's credential store; QtKeychain's own plain-text fallback is off.
class KeychainSecretStore final : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service = QStringLiteral("Grivvet League"));
  QString kind() const override { return QStringLiteral("keychain"); }
  QCoro::Task<bool> probe() override;
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<bool> write(QString key, QString value) override;
  QCoro::Task<bool> remove(QString key) override;

 private:
  QString service_;
};

// A JSON file of key to value, created with mode 0600 and replaced atomically on every write.
class FileSecretStore final : public SecretStore {
 public:
  explicit FileSecretStore(QString filePath);
  // <per-user app data folder>/credentials.json
  static QString defaultPath();
  QString filePath() const { return path_; }

  QString kind() const override { return QStringLiteral("file"); }
  QCoro::Task<bool> probe() override { co_return true; }
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<bool> write(QString key, QString value) override;
  QCoro::Task<bool> remove(QString key) override;

 private:
  std::optional<std::map<QString, QString>> load() const;
  bool save(const std::map<QString, QString>& values) const;
  QString path_;
};

// Tests: values in memory; the probe's answer can be chosen, or withheld forever.
class MemorySecretStore final : public SecretStore {
 public:
  enum class Probe { Answers, Fails, NeverAnswers };
  explicit MemorySecretStore(Probe probe = Probe::Answers) : probe_(probe) {}
  QString kind() const override { return QStringLiteral("memory"); }
  QCoro::Task<bool> probe() override;
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<bool> write(QString key, QString value) override;
  QCoro::Task<bool> remove(QString key) override;
  std::map<QString, QString> values;

 private:
  Probe probe_;
};

// The store to use: `primary` when its probe answers true within `limit`, else `fallback`, with
// one warning line in the diagnostic log.
QCoro::Task<std::shared_ptr<SecretStore>> chooseSecretStore(
    std::shared_ptr<SecretStore> primary, std::shared_ptr<SecretStore> fallback, WallTimers& timers,
    std::chrono::milliseconds limit = std::chrono::milliseconds(1500));

// The product's choice: the keychain, else the 0600 file at FileSecretStore::defaultPath().
QCoro::Task<std::shared_ptr<SecretStore>> openSecretStore(WallTimers& timers);

}  // namespace grivvet
