/*
 * Keeps secrets behind one asynchronous interface with several backends and picks the backend at
 * run time. openSecretStore() probes the system store against a time limit, falls back to a JSON
 * file, and moves secrets left in that file once the system store answers. OpeningSecretStore puts
 * such a choice behind the same interface and holds operations back until it is made. Keychain
 * signals, the timer and the finished choice reach the coroutines through OneShot, which resumes
 * them directly inside the event.
 */
#include "services/secure_storage.h"

#include "core/wall_timers.h"
#include "log/diagnostic_log.h"
#include "services/one_shot.h"

#include <qt6keychain/keychain.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>

namespace grivvet {
namespace {

const QString kSecureStorageLog = QStringLiteral("SecureStorage");

// Runs one keychain job to its end. The job is deleted later, never under its own signal.
template <typename Job>
QCoro::Task<std::unique_ptr<Job, void (*)(Job*)>> runJob(Job* raw) {
  std::unique_ptr<Job, void (*)(Job*)> job(raw, [](Job* j) { j->deleteLater(); });
  // Without this QtKeychain deletes the job itself after finishing, while the caller still reads
  // its error and data and the pointer above deletes it too.
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  // Connected before start(): a backend may finish at once, inside start().
  auto finished = OneShot<bool>::make();
  QObject::connect(job.get(), &QKeychain::Job::finished, job.get(),
                   [finished] { finished->set(true); });
  job->start();
  // Resumes inside the job's finished signal, so the caller's next steps run there too; if start()
  // has already finished the job, this does not suspend.
  co_await wait(finished);
  co_return job;
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

// Reads without a key: a reply that nothing was found still shows a working backend, so
// EntryNotFound counts as an answer.
QCoro::Task<bool> KeychainSecretStore::probe() {
  auto job = co_await runJob(new QKeychain::ReadPasswordJob(service_));
  // Touches nothing of `this` after the wait: a late answer may come after the store has gone.
  const auto error = job->error();
  co_return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

// Gives nothing both for a missing entry and for a failure; only the failure is logged. The key is
// taken by value, as the coroutine frame must own it across the wait.
QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
  auto* raw = new QKeychain::ReadPasswordJob(service_);
  raw->setKey(key);
  auto job = co_await runJob(raw);
  if (job->error() == QKeychain::NoError) co_return job->textData();
  if (job->error() != QKeychain::EntryNotFound) {
    DiagnosticLog::instance().warning(
        kSecureStorageLog,
        QStringLiteral("reading \"%1\" failed: %2").arg(key, job->errorString()));
  }
  co_return std::nullopt;
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value) {
  auto* raw = new QKeychain::WritePasswordJob(service_);
  raw->setKey(key);
  raw->setTextData(value);
  auto job = co_await runJob(raw);
  if (job->error() == QKeychain::NoError) co_return true;
  DiagnosticLog::instance().warning(
      kSecureStorageLog, QStringLiteral("writing \"%1\" failed: %2").arg(key, job->errorString()));
  co_return false;
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key) {
  auto* raw = new QKeychain::DeletePasswordJob(service_);
  raw->setKey(key);
  auto job = co_await runJob(raw);
  if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
    co_return true;
  DiagnosticLog::instance().warning(
      kSecureStorageLog, QStringLiteral("removing \"%1\" failed: %2").arg(key, job->errorString()));
  co_return false;
}

FileSecretStore::FileSecretStore(QString filePath) : path_(std::move(filePath)) {}

QString FileSecretStore::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/credentials.json");
}

// Keeps three cases apart: a missing file is an empty map, an unreadable or malformed one is
// nullopt, and otherwise the string entries are returned. A value of another type is skipped, so
// {"a":"x","b":1} loads as a alone.
std::optional<std::map<QString, QString>> FileSecretStore::load() const {
  std::map<QString, QString> values;
  QFile file(path_);
  if (!file.exists()) return values;
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.value().isString()) values[it.key()] = it.value().toString();
  }
  return values;
}

bool FileSecretStore::save(const std::map<QString, QString>& values) const {
  QJsonObject object;
  for (const auto& [k, v] : values) object.insert(k, v);
  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
  const QFileInfo info(path_);
  if (!QDir().mkpath(info.absolutePath())) return false;
#ifdef Q_OS_UNIX
  // Created 0600 from the first byte, then renamed over the old file: never readable by others,
  // never half written.
  const QByteArray target = QFile::encodeName(info.absoluteFilePath());
  // In the same folder as the target, because rename() replaces a file atomically only within one
  // filesystem.
  const QByteArray temp = target + ".tmp";
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);  // an old temp file may have had wider rights
  // A short write counts as a failure: 60 of 100 bytes gives false, and the old file stays as it
  // was.
  bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
  // The call stands left of ok so that it runs even after an earlier failure, and likewise the
  // close below. Syncing before the rename keeps the new name from pointing to data not yet on
  // disk.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temp.constData(), target.constData()) != 0) {
    ::unlink(temp.constData());
    return false;
  }
  return true;
#else
  QSaveFile file(info.absoluteFilePath());
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(bytes);
  if (!file.commit()) return false;
  return QFile::setPermissions(info.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner);
#endif
}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString key) {
  const auto values = load();
  if (!values) {
    DiagnosticLog::instance().warning(kSecureStorageLog,
                                      QStringLiteral("credential file unreadable: %1").arg(path_));
    co_return std::nullopt;
  }
  const auto it = values->find(key);
  if (it == values->end()) co_return std::nullopt;
  co_return it->second;
}

QCoro::Task<bool> FileSecretStore::write(QString key, QString value) {
  auto values = load();
  if (!values) values.emplace();  // an unreadable file is replaced rather than kept forever
  (*values)[key] = value;
  const bool ok = save(*values);
  if (!ok) {
    DiagnosticLog::instance().warning(
        kSecureStorageLog, QStringLiteral("writing \"%1\" to %2 failed").arg(key, path_));
  }
  co_return ok;
}

QCoro::Task<bool> FileSecretStore::remove(QString key) {
  auto values = load();
  // Unlike write(), this leaves an unreadable file alone and reports failure.
  if (!values) co_return false;
  if (values->erase(key) == 0) co_return true;
  co_return save(*values);
}

std::vector<QString> FileSecretStore::keys() const {
  std::vector<QString> out;
  if (const auto values = load())
    for (const auto& [key, value] : *values) out.push_back(key);
  return out;
}

bool FileSecretStore::removeIfEmpty() const {
  const auto values = load();
  // A missing file loads as an empty map and so passes here; the next line counts it as already
  // deleted.
  if (!values || !values->empty()) return false;
  return !QFile::exists(path_) || QFile::remove(path_);
}

QCoro::Task<bool> MemorySecretStore::probe() {
  if (probe_ == Probe::NeverAnswers) {
    co_await wait(OneShot<bool>::make());  // nobody ever sets it
  }
  co_return probe_ == Probe::Answers;
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
  const auto it = values.find(key);
  if (it == values.end()) co_return std::nullopt;
  // QCoro 0.8 moves from an lvalue that co_return converts: hand it a copy, not the stored value.
  co_return std::optional<QString>(it->second);
}

QCoro::Task<bool> MemorySecretStore::write(QString key, QString value) {
  values[key] = value;
  co_return true;
}

QCoro::Task<bool> MemorySecretStore::remove(QString key) {
  values.erase(key);
  co_return true;
}

QCoro::Task<std::shared_ptr<SecretStore>> chooseSecretStore(std::shared_ptr<SecretStore> primary,
                                                            std::shared_ptr<SecretStore> fallback,
                                                            WallTimers& timers,
                                                            std::chrono::milliseconds limit) {
  // The probe and the timer race for this shot. With a limit of 1500 ms, a true probe at 200 ms
  // gives primary; one at 2000 ms comes after the timer's false, and its set() is ignored.
  auto answer = OneShot<bool>::make();
  const auto timer = timers.start(limit, [answer] { answer->set(false); });
  // The probe keeps its store alive until it ends, however late that is.
  [](std::shared_ptr<SecretStore> store, std::shared_ptr<OneShot<bool>> shot) -> QCoro::Task<void> {
    // The lambda takes its pointers as parameters because captures would sit in the temporary
    // closure, gone after this statement, while parameters live in the coroutine frame.
    const bool ok = co_await store->probe();
    shot->set(ok);
  }(primary, answer);
  const bool answered = co_await wait(answer);
  timers.cancel(timer);
  if (answered) co_return primary;
  QString where = fallback->kind();
  if (auto* file = dynamic_cast<FileSecretStore*>(fallback.get())) where = file->filePath();
  DiagnosticLog::instance().warning(
      kSecureStorageLog,
      QStringLiteral("no system credential store answered; credentials are kept in %1, readable "
                     "only by this user")
          .arg(where));
  co_return fallback;
}

// Copies first and removes second, so a stop between the two leaves the entry in both places
// rather than in none; a later run writes it again. With entries a and b where writing b fails, a
// has moved, b stays, and the result is false.
QCoro::Task<bool> moveSecrets(FileSecretStore& file, SecretStore& target) {
  bool all = true;
  for (const QString& key : file.keys()) {
    const auto value = co_await file.read(key);
    if (!value) continue;
    // The remove is awaited left of && all, so an earlier failure does not keep later entries from
    // being removed.
    if (co_await target.write(key, *value))
      all = co_await file.remove(key) && all;
    else
      all = false;
  }
  co_return file.removeIfEmpty() && all;
}

QCoro::Task<std::shared_ptr<SecretStore>> openSecretStore(WallTimers& timers,
                                                          std::shared_ptr<SecretStore> system,
                                                          QString filePath) {
  auto file = std::make_shared<FileSecretStore>(std::move(filePath));
  auto chosen = co_await chooseSecretStore(system, file, timers);
  if (chosen != file && !file->keys().empty()) {
    const bool moved = co_await moveSecrets(*file, *chosen);
    DiagnosticLog::instance().info(
        kSecureStorageLog,
        moved
            ? QStringLiteral("credentials moved from %1 to the system store").arg(file->filePath())
            : QStringLiteral("some credentials could not leave %1; they stay there")
                  .arg(file->filePath()));
  }
  // Returned even after a partial move; entries still in the file are tried again at the next
  // opening that gets the system store.
  co_return chosen;
}

QCoro::Task<std::shared_ptr<SecretStore>> openSecretStore(WallTimers& timers) {
  co_return co_await openSecretStore(timers, std::make_shared<KeychainSecretStore>(),
                                     FileSecretStore::defaultPath());
}

// Held by shared_ptr so that a pending opening can outlive its owner. opening goes from false to
// true once and stays so, which limits open to one call; waiters collect only until chosen is set.
struct OpeningSecretStore::Shared {
  Opener open;
  bool opening = false;
  std::shared_ptr<SecretStore> chosen;
  std::vector<std::shared_ptr<OneShot<std::shared_ptr<SecretStore>>>> waiters;
};

OpeningSecretStore::OpeningSecretStore(Opener open) : shared_(std::make_shared<Shared>()) {
  shared_->open = std::move(open);
}

QString OpeningSecretStore::kind() const {
  return shared_->chosen ? shared_->chosen->kind() : QStringLiteral("opening");
}

QCoro::Task<std::shared_ptr<SecretStore>> OpeningSecretStore::store() {
  // A copy: QCoro may move from an lvalue handed to co_return.
  if (shared_->chosen) co_return std::shared_ptr<SecretStore>(shared_->chosen);
  auto shot = OneShot<std::shared_ptr<SecretStore>>::make();
  // Queued before open starts, because open may finish without suspending; the shot is then
  // already set when it is awaited below.
  shared_->waiters.push_back(shot);
  if (!shared_->opening) {
    shared_->opening = true;
    // Holds the shared part, not `this`: the store may go while the choice is still pending.
    [](std::shared_ptr<Shared> s) -> QCoro::Task<void> {
      auto chosen = co_await s->open();
      // Set before the waiters resume: each runs inside set(), and one that calls store() again
      // must get the store at once instead of joining a list nobody will drain.
      s->chosen = chosen;
      for (const auto& waiter : std::exchange(s->waiters, {})) waiter->set(chosen);
    }(shared_);
  }
  co_return co_await wait(shot);
}

QCoro::Task<bool> OpeningSecretStore::probe() {
  auto store = co_await this->store();
  co_return co_await store->probe();
}

// The local pointer keeps the chosen store alive through the operation, and the members are not
// used after the first wait, so this object may go meanwhile.
QCoro::Task<std::optional<QString>> OpeningSecretStore::read(QString key) {
  auto store = co_await this->store();
  co_return co_await store->read(std::move(key));
}

QCoro::Task<bool> OpeningSecretStore::write(QString key, QString value) {
  auto store = co_await this->store();
  co_return co_await store->write(std::move(key), std::move(value));
}

QCoro::Task<bool> OpeningSecretStore::remove(QString key) {
  auto store = co_await this->store();
  co_return co_await store->remove(std::move(key));
}

}  // namespace grivvet
