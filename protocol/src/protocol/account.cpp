#include "protocol/account.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void fields(R& r, V& v) {
  v("id", r.id);
  v("userInfoId", r.userInfoId);
  v("email", r.email);
  v("deviceIdentifier", r.deviceIdentifier);
  v("unlockedSpecies", r.unlockedSpecies);
  v("lastIp", r.lastIp);
  v("lastLoginAt", r.lastLoginAt);
  v("userAgent", r.userAgent);
  v("fingerprint", r.fingerprint);
  v("isAdmin", r.isAdmin);
  v("combineTutorialSeenAt", r.combineTutorialSeenAt);
  v("fighters", r.fighters);
}

}  // namespace

Json Account::toJson() const { return detail::writeRecord(*this, kClassName, [](auto& r, auto& v) { fields(r, v); }); }

Account Account::fromJson(const Json& json) {
  if (!json.is_object()) detail::throwKind(kClassName, json);
  // An account without an id gets a fresh one; isAdmin defaults to false.
  const auto missing = [&](const char* key) {
    const auto it = json.find(key);
    return it == json.end() || it->is_null();
  };
  if (!missing("id") && !missing("isAdmin"))
    return detail::readRecord<Account>(json, [](auto& r, auto& v) { fields(r, v); });
  Json withDefaults = json;
  if (missing("id")) withDefaults["id"] = Uuid::random().text();
  if (missing("isAdmin")) withDefaults["isAdmin"] = false;
  return detail::readRecord<Account>(withDefaults, [](auto& r, auto& v) { fields(r, v); });
}

}  // namespace grivvet::protocol
