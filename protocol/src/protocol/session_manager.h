#pragma once
// The sign-in module's session: the signed-in user of this device, kept beside the session key.
// initialize() loads the stored user and then asks the server's status endpoint who the key
// belongs to; registerSignedInUser() keeps a fresh sign-in.

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::protocol {

class Client;
class KeyManager;
class SecretStore;
struct SignInUserInfo;

class SessionManager {
 public:
  // The client's key manager holds the key; the user record goes to `store` under a name of
  // the run mode. The client is only used when an operation starts.
  SessionManager(Client& client, std::shared_ptr<SecretStore> store, QString runMode);
  ~SessionManager();

  // A failed status call leaves the loaded user in place; a null answer signs out.
  QCoro::Task<void> initialize();
  bool isSignedIn() const;
  const SignInUserInfo* signedInUser() const;
  QCoro::Task<void> registerSignedInUser(SignInUserInfo user, std::int64_t keyId, std::string key);
  void addListener(std::function<void()> listener);

 private:
  QCoro::Task<void> storeUser(std::optional<SignInUserInfo> user);

  Client& client_;
  std::shared_ptr<SecretStore> store_;
  QString runMode_;
  std::unique_ptr<SignInUserInfo> user_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace grivvet::protocol
