/*
 * Turns JSON values into typed C++ values and reports anything unusable as a DecodeError that
 * names the key. The keyed readers all look their value up with find, which makes an absent key
 * and an explicit null look alike. Each reader then decides what that means: the required ones
 * throw, the optional ones return nullopt and truncatedNumber returns its fallback. Integers and
 * texts pass on to asInt and asString, so list elements and map entries obey the same type checks.
 * Nothing is kept between calls.
 */
#include "models/json_read.h"

#include <nlohmann/json.hpp>

#include "simulation/arith.h"

namespace grivvet::json_read {
namespace {

// Marked noreturn so that asInt and truncatedNumber may end in a call to it without a return
// statement. For the key "goldValue" the message reads: type error: "goldValue" must be an
// integer.
[[noreturn]] void typeError(std::string_view what, std::string_view expected) {
  throw DecodeError("type error: \"" + std::string(what) + "\" must be " + std::string(expected));
}

}  // namespace

// The pointer leads into j itself, so it is valid only while j lives and is not changed. Adding a
// key to an ordered_json can move its entries and leave the pointer dangling.
const Json* find(const Json& j, std::string_view key) {
  if (!j.is_object()) throw DecodeError("type error: expected a JSON map");
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

void requireObject(const Json& j, std::string_view what) {
  if (!j.is_object()) typeError(what, "a map");
}

std::int64_t asInt(const Json& v, std::string_view what) {
  if (v.is_number_integer()) {
    // The parser stores a non-negative literal as unsigned, so ordinary positive numbers come
    // through this test too. Without it 9223372036854775808, one above INT64_MAX, would wrap round
    // to a negative number in the conversion below.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      typeError(what, "a 64-bit integer");
    return v.get<std::int64_t>();
  }
  // A real with no fraction, such as 3.0, ends here as well, because the library keeps it as a
  // floating-point value and not as an integer.
  typeError(what, "an integer");
}

std::string asString(const Json& v, std::string_view what) {
  if (!v.is_string()) typeError(what, "a text");
  return v.get<std::string>();
}

std::int64_t requiredInt(const Json& j, std::string_view key) {
  const Json* v = find(j, key);
  // Reached both for a missing key and for a null one, so the message names the expected type in
  // either case.
  if (!v) typeError(key, "an integer");
  return asInt(*v, key);
}

std::optional<std::int64_t> optionalInt(const Json& j, std::string_view key) {
  const Json* v = find(j, key);
  if (!v) return std::nullopt;
  return asInt(*v, key);
}

std::string requiredString(const Json& j, std::string_view key) {
  const Json* v = find(j, key);
  if (!v) typeError(key, "a text");
  return asString(*v, key);
}

std::optional<std::string> optionalString(const Json& j, std::string_view key) {
  const Json* v = find(j, key);
  if (!v) return std::nullopt;
  return asString(*v, key);
}

std::optional<bool> optionalBool(const Json& j, std::string_view key) {
  const Json* v = find(j, key);
  // Tests the pointer, not the value: a stored false still comes back as false, and only an absent
  // or null key gives nullopt.
  if (!v) return std::nullopt;
  if (!v->is_boolean()) typeError(key, "a boolean");
  return v->get<bool>();
}

// The fallback replaces only an absent or null value. A text, a boolean or a map under the key
// still throws.
std::int64_t truncatedNumber(const Json& j, std::string_view key, std::int64_t fallback) {
  const Json* v = find(j, key);
  if (!v) return fallback;
  // Integers skip the detour through double, which cannot hold every integer above 2 to the power
  // of 53 exactly.
  if (v->is_number_integer()) return asInt(*v, key);
  if (v->is_number_float()) {
    try {
      // A real loses its fraction here, so 2.9 gives 2 and -2.9 gives -2.
      return truncToInt(v->get<double>());
    } catch (const std::overflow_error&) {
      // Translates the range error into a DecodeError, so callers need to catch only one type for
      // bad input.
      typeError(key, "a number in the 64-bit range");
    }
  }
  typeError(key, "a number");
}

}  // namespace grivvet::json_read
