/*
 * Turns an Account into JSON and back through one list of key and member pairs, accountFields,
 * which runs whatever visitor it is given over the record. Writing goes through
 * detail::writeRecord. Reading uses the Reader below instead of the shared readRecord: it settles
 * a missing id or isAdmin itself and passes the rest on to detail::FieldReader.
 */
#include "protocol/account.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void accountFields(R& r, V& v) {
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

// An account without an id gets a fresh one; isAdmin defaults to false.
struct Reader {
  detail::FieldReader inner;
  template <class T>
  void operator()(const char* key, T& field) {
    // Picked by type, not by key: id is the one Uuid in the list and isAdmin the one bool, so a
    // new member of either type would get these defaults too.
    if constexpr (std::is_same_v<T, Uuid> || std::is_same_v<T, bool>) {
      const auto it = inner.object.find(key);
      if (it == inner.object.end() || it->is_null()) {
        if constexpr (std::is_same_v<T, Uuid>)
          field = Uuid::random();
        else
          field = false;
        return;
      }
    }
    // Nested fighters are read by inner alone, so the defaults above do not reach into them.
    inner(key, field);
  }
};

}  // namespace

Json Account::toJson() const {
  return detail::writeRecord(*this, kClassName, [](auto& r, auto& v) { accountFields(r, v); });
}

Account Account::fromJson(const Json& json) {
  // Comes before the Reader, which looks its keys up in an object.
  if (!json.is_object()) detail::throwKind(kClassName, json);
  Account record;
  Reader reader{detail::FieldReader{json}};
  accountFields(record, reader);
  return record;
}

}  // namespace grivvet::protocol
