#pragma once
// Secure storage of credentials (the session key, the device identifier). The operating system's
// credential store through QtKeychain; where none answers in time (a desktop without a keyring
// service, headless machines), a file readable only by the user. Values are never logged.

#include <qcoro/qcorotask.h>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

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
  // The keys the file holds; empty when it is missing or unreadable.
  std::vector<QString> keys() const;
  // Deletes the file when it holds no entry (an unreadable file is kept). False on failure.
  bool removeIfEmpty() const;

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

// Moves every entry of the credentials file into `target`: each is removed from the file once
// `target` has it (the file's value wins, as the file was the store in use), and the emptied file
// is deleted. An entry that cannot be written stays in the file. True when all moved.
QCoro::Task<bool> moveSecrets(FileSecretStore& file, SecretStore& target);

// The store to use: `system` when its probe answers in time, and then an existing install's
// credentials file is moved into it (once: the file is gone afterwards); else the file at
// `filePath`, with one warning.
QCoro::Task<std::shared_ptr<SecretStore>> openSecretStore(WallTimers& timers,
                                                          std::shared_ptr<SecretStore> system,
                                                          QString filePath);
// The product's choice: the OS credential store, else the 0600 file at
// FileSecretStore::defaultPath().
QCoro::Task<std::shared_ptr<SecretStore>> openSecretStore(WallTimers& timers);

// A store whose choice is made on first use, for owners that are built before anything can be
// awaited: every operation waits until `open` has given the store (opened once, whoever asks
// first), then goes to it. `open` must not throw.
class OpeningSecretStore final : public SecretStore {
 public:
  using Opener = std::function<QCoro::Task<std::shared_ptr<SecretStore>>()>;
  explicit OpeningSecretStore(Opener open);
  // The chosen store's kind; "opening" until then.
  QString kind() const override;
  QCoro::Task<bool> probe() override;
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<bool> write(QString key, QString value) override;
  QCoro::Task<bool> remove(QString key) override;

 private:
  struct Shared;
  QCoro::Task<std::shared_ptr<SecretStore>> store();
  std::shared_ptr<Shared> shared_;
};

}  // namespace grivvet
