/*
 * Converts the sign-in answer to JSON and back with one key list. The header only declares
 * SignInUserInfo, so its full definition is included here, where the nested userInfo is written
 * and read.
 */
#include "protocol/authentication_response.h"

#include "protocol/serializer.h"
#include "protocol/sign_in_user_info.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void authenticationResponseFields(R& r, V& v) {
  v("success", r.success);
  v("key", r.key);
  v("keyId", r.keyId);
  v("userInfo", r.userInfo);
  // Carried independently of success: the list does not check that a failed answer has a reason.
  v("failReason", r.failReason);
}

}  // namespace

Json AuthenticationResponse::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { authenticationResponseFields(r, v); });
}

AuthenticationResponse AuthenticationResponse::fromJson(const Json& json) {
  return detail::readRecord<AuthenticationResponse>(
      json, [](auto& r, auto& v) { authenticationResponseFields(r, v); });
}

}  // namespace grivvet::protocol
