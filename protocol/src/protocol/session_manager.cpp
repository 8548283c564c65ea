#include "protocol/session_manager.h"

#include "protocol/client.h"
#include "protocol/key_manager.h"
#include "protocol/serializer.h"
#include "protocol/sign_in_module.h"
#include "protocol/sign_in_user_info.h"

namespace grivvet::protocol {

namespace {
QString userEntry(const QString& runMode) {
  return QString::fromLatin1(kSignInModule.data(), static_cast<int>(kSignInModule.size())) +
         "_user_" + runMode;
}
}  // namespace

SessionManager::SessionManager(Client& client, std::shared_ptr<SecretStore> store, QString runMode)
    : client_(client), store_(std::move(store)), runMode_(std::move(runMode)) {}

SessionManager::~SessionManager() = default;

QCoro::Task<void> SessionManager::initialize() {
  // The status call starts at once and keeps the client's state alive by itself, so a client
  // replaced while the stored user is read does not matter.
  auto status = client_.modules.auth.status.getUserInfo();
  if (const auto stored = co_await store_->read(userEntry(runMode_))) {
    try {
      user_ =
          std::make_unique<SignInUserInfo>(Protocol::decode<SignInUserInfo>(stored->toStdString()));
    } catch (const ProtocolError&) {
      user_.reset();  // an unreadable stored record counts as none
    }
  }
  std::optional<SignInUserInfo> current;
  try {
    current = co_await std::move(status);
  } catch (const ProtocolError&) {
    co_return;  // server unreachable or refusing: keep what was stored
  }
  co_await storeUser(std::move(current));
}

bool SessionManager::isSignedIn() const {
  return user_ != nullptr;
}

const SignInUserInfo* SessionManager::signedInUser() const {
  return user_.get();
}

QCoro::Task<void> SessionManager::registerSignedInUser(SignInUserInfo user, std::int64_t keyId,
                                                       std::string key) {
  const std::shared_ptr<KeyManager> keys = client_.keyManager();  // before any wait
  if (keys) co_await keys->put(std::to_string(keyId) + ":" + key);
  co_await storeUser(std::move(user));
}

void SessionManager::addListener(std::function<void()> listener) {
  listeners_.push_back(std::move(listener));
}

QCoro::Task<void> SessionManager::storeUser(std::optional<SignInUserInfo> user) {
  if (user) {
    user_ = std::make_unique<SignInUserInfo>(*user);
    co_await store_->write(userEntry(runMode_), QString::fromStdString(Protocol::encode(*user)));
  } else {
    user_.reset();
    co_await store_->remove(userEntry(runMode_));
  }
  for (const auto& listener : listeners_) listener();
}

}  // namespace grivvet::protocol
