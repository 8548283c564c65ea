/*
 * Reads and writes the user record through one field list, so both directions agree on names.
 */
#include "protocol/sign_in_user_info.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

// A name changed here also changes what SessionManager stores; a stored record that then fails to
// decode counts there as no user.
template <class R, class V>
void signInUserInfoFields(R& r, V& v) {
  v("id", r.id);
  v("userIdentifier", r.userIdentifier);
  v("userName", r.userName);
  v("fullName", r.fullName);
  v("email", r.email);
  v("created", r.created);
  v("imageUrl", r.imageUrl);
  v("scopeNames", r.scopeNames);
  v("blocked", r.blocked);
}

}  // namespace

Json SignInUserInfo::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { signInUserInfoFields(r, v); });
}

SignInUserInfo SignInUserInfo::fromJson(const Json& json) {
  return detail::readRecord<SignInUserInfo>(json,
                                            [](auto& r, auto& v) { signInUserInfoFields(r, v); });
}

}  // namespace grivvet::protocol
