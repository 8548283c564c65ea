/*
 * Converts a LoginEvent to and from JSON with a single field list used by both methods.
 */
#include "protocol/login_event.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

// A member left out of this list is neither written nor read, and the compiler does not complain.
template <class R, class V>
void loginEventFields(R& r, V& v) {
  v("id", r.id);
  v("accountId", r.accountId);
  v("deviceId", r.deviceId);
  v("ip", r.ip);
  v("userAgent", r.userAgent);
  v("fingerprint", r.fingerprint);
  v("method", r.method);
  v("timestamp", r.timestamp);
}

}  // namespace

Json LoginEvent::toJson() const {
  return detail::writeRecord(*this, kClassName, [](auto& r, auto& v) { loginEventFields(r, v); });
}

LoginEvent LoginEvent::fromJson(const Json& json) {
  return detail::readRecord<LoginEvent>(json, [](auto& r, auto& v) { loginEventFields(r, v); });
}

}  // namespace grivvet::protocol
