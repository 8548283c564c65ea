/*
 * Converts the record of a refused sign-in to and from JSON through one shared field list, and
 * wraps it in an exception whose text names the reason and, when there is one, the message.
 */
#include "protocol/sign_in_exception.h"

#include "protocol/errors.h"
#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void signInExceptionFields(R& r, V& v) {
  v("reason", r.reason);
  v("message", r.message);
}

std::string describe(const SignInException& e) {
  return "Sign-in refused (reason " + std::to_string(e.reason) + ")" +
         (e.message ? ": " + *e.message : std::string());
}

}  // namespace

// The record is copied, so the exception does not depend on the caller's object staying alive.
AuthException::AuthException(const SignInException& record)
    : ProtocolError(describe(record)), record_(std::make_shared<SignInException>(record)) {}

Json SignInException::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { signInExceptionFields(r, v); });
}

SignInException SignInException::fromJson(const Json& json) {
  return detail::readRecord<SignInException>(json,
                                             [](auto& r, auto& v) { signInExceptionFields(r, v); });
}

}  // namespace grivvet::protocol
