// The account routes, the sign-in status call, analytics and bug reports.

#include "standin_state.h"

#include "protocol/authentication_response.h"

#include <iterator>

namespace grivvet::standin {

// Fills the handler table under the names that calls carry. The handlers added here capture
// nothing and get the state as a parameter, so they hold no pointer to the State that owns them.
// They refuse by throwing, and most answer a lookup that finds nothing with null.
void Game::State::addAccountRoutes() {
  auto& h = handlers;
  // --- account
  h["account.getServerVersion"] = [](State&, Caller&, const Json&) { return Json(kServerVersion); };
  h["account.authenticate"] = [](State& s, Caller&, const Json& a) {
    const auto device =
        bounded(arg<std::string>(a, "deviceIdentifier"), kMaxDeviceIdBytes, "Device identifier");
    const auto fingerprint = bounded(arg<std::optional<std::string>>(a, "fingerprint"),
                                     kMaxFingerprintBytes, "Fingerprint");
    // These refusals come before userFor and the account insert, so a refused call leaves neither
    // a user nor an account behind.
    if (device.empty()) throw badRequest("Empty device identifier");
    // Google users are "google:<e-mail>"; a device named so would sign in as one.
    if (device.rfind(kGooglePrefix, 0) == 0) throw badRequest("Reserved device identifier");
    User& user = s.userFor(device, std::nullopt);
    AccountRow* account = s.accountOfDevice(device);
    if (!account) {
      AccountRow row;
      row.id = wire::Uuid::random();
      row.deviceIdentifier = device;
      // The pointer is taken from the stored row, not from the local one, which ends with this
      // block.
      account = &(s.accounts[row.id.text()] = row);
    }
    // Membership in owners is what login and resetAccount check later. Signing in again from the
    // same device adds no second entry.
    account->owners.insert(user.id);
    account->fingerprint = fingerprint;
    const auto [keyId, key] = s.issueKey(user.id);
    wire::AuthenticationResponse r;
    r.success = true;
    r.key = key;
    r.keyId = keyId;
    r.userInfo = s.userInfo(user);
    return r.toJson();
  };
  h["account.login"] = [](State& s, Caller& c, const Json& a) {
    const auto fingerprint = bounded(arg<std::optional<std::string>>(a, "fingerprint"),
                                     kMaxFingerprintBytes, "Fingerprint");
    AccountRow* account = s.accountOfDevice(arg<std::string>(a, "deviceIdentifier"));
    // Another's device answers as an unknown one: which devices have accounts stays unsaid.
    if (!account || !account->owners.count(c.user->id)) return Json();
    account->lastLoginAt = now();
    account->fingerprint = fingerprint;
    return enc(s.accountRecord(*account));
  };
  h["account.getAccountByUserInfoId"] = [](State& s, Caller& c, const Json& a) {
    const auto id = arg<std::int64_t>(a, "userInfoId");
    if (id != c.user->id) throw forbidden();
    // Accounts are keyed by their own id, so this walks the table and takes the first whose
    // userInfoId matches, the field that linkToGoogle sets.
    for (const auto& [key, account] : s.accounts)
      if (account.userInfoId == id) return enc(s.accountRecord(account));
    return Json();
  };
  h["account.markCombineTutorialSeen"] = [](State& s, Caller& c, const Json& a) {
    s.ownedAccount(c, arg<wire::Uuid>(a, "accountId").text()).combineTutorialSeenAt = now();
    return Json(true);
  };
  h["account.linkToGoogle"] = [](State& s, Caller& c, const Json& a) {
    const auto googleId = arg<std::int64_t>(a, "googleUserInfoId");
    // Only the Google user itself may link, and only a user that has an e-mail is a Google user.
    if (googleId != c.user->id || !c.user->email) throw forbidden();
    AccountRow* account = s.accountOfDevice(arg<std::string>(a, "deviceId"));
    if (!account) return Json();
    account->userInfoId = googleId;
    account->email = c.user->email;
    // The Google user joins the owners already there, so the device's user still passes the owner
    // checks after linking.
    account->owners.insert(googleId);
    return enc(s.accountRecord(*account));
  };
  h["account.resetAccount"] = [](State& s, Caller& c, const Json& a) {
    const auto device = arg<std::string>(a, "deviceIdentifier");
    AccountRow* account = s.accountOfDevice(device);
    // An unknown device answers false, while a known device of another owner is refused.
    if (!account) return Json(false);
    if (!account->owners.count(c.user->id)) throw forbidden();
    // Fighters are only marked deleted and stay in the table. This has to run before the account
    // is erased, because it reads the account's id.
    for (auto& [id, f] : s.fighters)
      if (f.accountId == account->id.text()) f.deleted = true;
    // The account pointer is dead after this line, so the rest goes by the device name copied
    // above.
    s.accounts.erase(account->id.text());
    // Only the user named after the device goes, with its keys; other owners, such as a linked
    // Google user, keep theirs.
    for (auto it = s.users.begin(); it != s.users.end(); ++it)
      if (it->second.userIdentifier == device) {
        // The keys go before the user, whose id they are matched against. Erasing returns the next
        // entry, so the loop steps forward only when it keeps one.
        for (auto k = s.keys.begin(); k != s.keys.end();)
          k = k->second.second == it->first ? s.keys.erase(k) : std::next(k);
        s.users.erase(it);
        // The erase has invalidated the iterator, so the loop must not advance it.
        break;
      }
    return Json(true);
  };
  // Here a caller without a user is a normal case and gets null, not a refusal.
  h["grivvet_signin.status.getUserInfo"] = [](State& s, Caller& c, const Json&) {
    return c.user ? s.userInfo(*c.user).toJson() : Json();
  };

  // --- analytics and support
  h["analytics.logEvent"] = [](State& s, Caller&, const Json& a) {
    // The event is kept as text cut to a byte limit, so a long one may no longer parse as JSON.
    s.events.push_back(
        arg<wire::AnalyticsEvent>(a, "event").toJson().dump().substr(0, kKeptTextBytes));
    // Each call adds one event, so dropping the oldest one is enough to hold the bound.
    if (s.events.size() > kKeptEvents) s.events.pop_front();
    return Json();
  };
  h["support.reportBug"] = [](State& s, Caller&, const Json& a) {
    const auto kept = [&a](const char* name) {
      return arg<std::string>(a, name).substr(0, kKeptTextBytes);
    };
    // Of the screenshot only its presence is kept, not its bytes, and the texts are cut to the
    // limit, which keeps each stored report small.
    s.bugReports.push_back(
        Json{{"title", kept("title")},
             {"description", kept("description")},
             {"contextJson", kept("contextJson")},
             {"screenshot", arg<std::optional<wire::ByteData>>(a, "screenshot").has_value()}});
    if (s.bugReports.size() > kKeptReports) s.bugReports.pop_front();
    wire::BugReportResult r;
    r.success = true;
    r.screenshotFailed = false;
    r.message = "Thanks! Your report was filed.";
    return r.toJson();
  };
}

}  // namespace grivvet::standin
