/*
 * Converts a Greeting to JSON and back; both directions walk the one field list below, so a new
 * member needs a single added line there.
 */
#include "protocol/greetings/greeting.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void greetingFields(R& r, V& v) {
  v("message", r.message);
  v("author", r.author);
  v("timestamp", r.timestamp);
}

}  // namespace

Json Greeting::toJson() const {
  return detail::writeRecord(*this, kClassName, [](auto& r, auto& v) { greetingFields(r, v); });
}

Greeting Greeting::fromJson(const Json& json) {
  return detail::readRecord<Greeting>(json, [](auto& r, auto& v) { greetingFields(r, v); });
}

}  // namespace grivvet::protocol
