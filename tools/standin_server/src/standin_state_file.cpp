// The state file: what of the store survives a restart, written whole or not at all.

#include "standin_state.h"

#include "utils/json_text.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace grivvet::standin {

namespace {

// Writes `text` to `path` so that a reader, or a kill at any moment, sees the old file or the
// new one whole; the file is readable by its owner only. On Linux the data goes to an unnamed
// file first, so a kill leaves no empty or partial temporary file behind.
bool writeStateFile(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  auto writeAll = [&](int fd) {
    ::fchmod(fd, 0600);  // whatever the umask
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
  };
  bool linked = false;
#ifdef O_TMPFILE
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); fd >= 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (writeAll(fd)) {
      ::unlink(temp.c_str());
      linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    ::close(fd);
    if (!linked) ::unlink(temp.c_str());
  }
#endif
  if (!linked) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = writeAll(fd);
    if (::close(fd) != 0 || !ok) {
      ::unlink(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

Json Game::State::snapshot() const {
  Json j = Json::object();
  j["counters"] = {nextUserId, nextKeyId, nextFighterRow};
  Json u = Json::array();
  for (const auto& [id, user] : users)
    u.push_back({{"id", id},
                 {"userIdentifier", user.userIdentifier},
                 {"email", enc(user.email)},
                 {"created", enc(user.created)}});
  j["users"] = u;
  Json k = Json::array();
  for (const auto& [id, key] : keys)
    k.push_back({{"id", id}, {"key", key.first}, {"user", key.second}});
  j["keys"] = k;
  Json a = Json::array();
  for (const auto& [id, account] : accounts)
    a.push_back(
        {{"id", id},
         {"userInfoId", enc(account.userInfoId)},
         {"email", enc(account.email)},
         {"deviceIdentifier", enc(account.deviceIdentifier)},
         {"owners", std::vector<std::int64_t>(account.owners.begin(), account.owners.end())},
         {"combineTutorialSeenAt", enc(account.combineTutorialSeenAt)}});
  j["accounts"] = a;
  Json f = Json::array();
  for (const auto& [id, row] : fighters) {
    Json pending = Json::array();
    for (const auto& option : row.pendingRewards) pending.push_back(option.toJson());
    f.push_back({{"rowId", row.rowId},
                 {"accountId", row.accountId},
                 {"fighter", row.fighter.toJson()},
                 {"wins", row.wins},
                 {"losses", row.losses},
                 {"deleted", row.deleted},
                 {"pendingRewards", pending}});
  }
  j["fighters"] = f;
  // Answered battles by idempotency key: a retry after a restart is not fought and paid again.
  Json idem = Json::array();
  for (const auto& key : idempotencyOrder)
    idem.push_back({{"key", key}, {"answer", idempotency.at(key)}});
  j["idempotency"] = idem;
  return j;
}

bool Game::State::save() {
  if (statePath.empty()) return true;
  std::string text = snapshot().dump(2, ' ', false, Json::error_handler_t::replace);
  if (text == savedText) return true;
  if (!(writer ? writer(statePath, text) : writeStateFile(statePath, text))) {
    std::fprintf(stderr, "standin_server: could not write the state file %s: %s\n",
                 statePath.c_str(), std::strerror(errno));
    return false;
  }
  savedText = std::move(text);
  return true;
}

void Game::State::load() {
  // A temporary file left by a kill during a write is complete or stale; the state file itself
  // is always whole.
  std::remove((statePath + ".tmp").c_str());
  if (!QFile::exists(QString::fromStdString(statePath))) {
    savedText = snapshot().dump(2);  // nothing is written until something changes
    return;
  }
  std::ifstream in(statePath, std::ios::binary);
  if (!in) throw StateFileError(statePath, "it cannot be opened");
  try {
    const Json j = parseJson(in);
    nextUserId = j.at("counters").at(0);
    nextKeyId = j.at("counters").at(1);
    nextFighterRow = j.at("counters").at(2);
    for (const auto& u : j.at("users"))
      users[u.at("id")] = User{u.at("id"), u.at("userIdentifier"),
                               Protocol::deserialize<std::optional<std::string>>(u.at("email")),
                               Protocol::deserialize<DateTime>(u.at("created"))};
    for (const auto& k : j.at("keys")) keys[k.at("id")] = {k.at("key"), k.at("user")};
    for (const auto& a : j.at("accounts")) {
      AccountRow row;
      row.id = wire::Uuid::parse(a.at("id").get<std::string>());
      row.userInfoId = Protocol::deserialize<std::optional<std::int64_t>>(a.at("userInfoId"));
      row.email = Protocol::deserialize<std::optional<std::string>>(a.at("email"));
      row.deviceIdentifier =
          Protocol::deserialize<std::optional<std::string>>(a.at("deviceIdentifier"));
      for (const auto& o : a.at("owners")) row.owners.insert(o.get<std::int64_t>());
      row.combineTutorialSeenAt =
          Protocol::deserialize<std::optional<DateTime>>(a.at("combineTutorialSeenAt"));
      accounts[row.id.text()] = row;
    }
    for (const auto& f : j.at("fighters")) {
      FighterRow row;
      row.rowId = f.at("rowId");
      row.accountId = f.at("accountId");
      row.fighter = SharedFighter::fromJson(f.at("fighter"));
      row.wins = f.at("wins");
      row.losses = f.at("losses");
      row.deleted = f.at("deleted");
      // Files of earlier versions have no pending rewards and no idempotency keys.
      if (const auto it = f.find("pendingRewards"); it != f.end())
        for (const auto& option : *it) row.pendingRewards.push_back(RewardOption::fromJson(option));
      fighters[row.fighter.id] = row;
    }
    if (const auto it = j.find("idempotency"); it != j.end())
      for (const auto& entry : *it) {
        const std::string key = entry.at("key");
        if (idempotency.emplace(key, entry.at("answer").get<std::string>()).second)
          idempotencyOrder.push_back(key);
      }
  } catch (const std::exception& e) {
    throw StateFileError(statePath, e.what());
  }
  savedText = snapshot().dump(2, ' ', false, Json::error_handler_t::replace);
  ::chmod(statePath.c_str(), 0600);  // files of earlier versions were readable by all
}
}  // namespace grivvet::standin
