#pragma once
// Strict readers for the JSON records of the rules. Decoding is outside input: a missing required
// key or a value of the wrong JSON type (a real or a text where an integer belongs) is a
// DecodeError, never a silent conversion.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace grivvet {

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace json_read {

using Json = nlohmann::ordered_json;

// The value under key, or nullptr when the key is absent or holds null. Throws when j is no map.
const Json* find(const Json& j, std::string_view key);

void requireObject(const Json& j, std::string_view what);

std::int64_t requiredInt(const Json& j, std::string_view key);
std::optional<std::int64_t> optionalInt(const Json& j, std::string_view key);
std::string requiredString(const Json& j, std::string_view key);
std::optional<std::string> optionalString(const Json& j, std::string_view key);
std::optional<bool> optionalBool(const Json& j, std::string_view key);

// A JSON number (integer or real) converted toward zero; absent or null gives fallback.
std::int64_t truncatedNumber(const Json& j, std::string_view key, std::int64_t fallback);

// Strict conversions of one value (for list elements); `what` names it in the message.
std::int64_t asInt(const Json& v, std::string_view what);
std::string asString(const Json& v, std::string_view what);

}  // namespace json_read
}  // namespace grivvet
