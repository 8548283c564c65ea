/*
 * Picks the conversion for each type at compile time and recurses through nested values. Reading
 * enters at deserialize, which follows an object's own class name if that differs from the
 * requested type and otherwise goes to read; a record there calls its fromJson, whose readRecord
 * hands each field back to deserialize. Writing mirrors this from encodeValue through toJson and
 * writeRecord. A record supplies one function that names its fields, and FieldWriter or
 * FieldReader is passed to it. The only state is the nesting count kept by DepthGuard.
 */
#pragma once
// Protocol: writes values in the wire encoding and reads decoded JSON back as the type a caller
// asks for, or as the class a JSON object names in "__className__". Stateless.
//
// Requested types are template parameters: any record, std::optional<T> / Nullable<T> of one
// (JSON null gives no value), std::vector<T>, TextMap<T>, Species and the plain values
// (std::int64_t, double, bool, std::string, DateTime, ByteData, Duration, Uuid, WebAddress,
// BigInteger). Everything it raises derives from ProtocolError.
//
// Heavy header (full nlohmann-json): include it in .cpp files only.

#include "protocol/errors.h"
#include "protocol/json_fwd.h"
#include "protocol/nullable.h"
#include "protocol/species.h"
#include "protocol/text_map.h"
#include "protocol/wire_values.h"

#include <nlohmann/json.hpp>

#include <any>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace grivvet::protocol {

// Return types are matched exactly, so a type whose toJson gives text is not a record. T must be a
// complete type wherever this is tested.
template <class T>
concept WireRecord = requires(const Json& json, const T& record) {
  { T::kClassName } -> std::convertible_to<const char*>;
  { T::fromJson(json) } -> std::same_as<T>;
  { record.toJson() } -> std::same_as<Json>;
};

namespace detail {

// The plain case has no member called type, so the wrapped type may be named only where value is
// true.
template <class T>
struct OptionalOf {
  static constexpr bool value = false;
};
template <class T>
struct OptionalOf<std::optional<T>> {
  static constexpr bool value = true;
  using type = T;
};
template <class T>
struct OptionalOf<Nullable<T>> {
  static constexpr bool value = true;
  using type = T;
};
template <class T>
struct ListOf : std::false_type {};
template <class T>
struct ListOf<std::vector<T>> : std::true_type {
  using type = T;
};
template <class T>
struct StdMapOf : std::false_type {};
// Matches only maps with the default ordering. Used for writing alone: read has no branch for
// std::map or std::set.
template <class K, class V>
struct StdMapOf<std::map<K, V>> : std::true_type {
  // Decides the JSON shape: std::string keys give an object, std::int64_t keys a list of pairs.
  static constexpr bool textKeys = std::is_convertible_v<K, std::string_view>;
};
template <class T>
struct SetOf : std::false_type {};
template <class T>
struct SetOf<std::set<T>> : std::true_type {};
template <class T>
struct MapOf : std::false_type {};
template <class T>
struct MapOf<TextMap<T>> : std::true_type {
  using type = T;
};

// Bounds how deep nested records and lists may go, so that no body can exhaust the stack.
class DepthGuard {
 public:
  DepthGuard();
  ~DepthGuard();
  // A copy would lower the count a second time without having raised it.
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

[[noreturn]] void throwKind(const char* expected, const Json& got);
std::int64_t readInteger(const Json& data);
double readReal(const Json& data);

}  // namespace detail

class Protocol {
 public:
  // The one instance; all operations are also reachable statically.
  static Protocol& instance();

  template <class T>
  static T deserialize(const Json& data);

  // {"className": ..., "data": ...}: the value of that class. An empty std::any is "no value".
  static std::any deserializeByClassName(const Json& envelope);

  // None for optionals, lists, maps and plain values. deserialize relies on this: for those types
  // no class name counts as equal.
  template <class T>
  static std::optional<std::string> getClassNameForType() {
    if constexpr (WireRecord<T>)
      return std::string(T::kClassName);
    else if constexpr (std::is_same_v<T, Species>)
      return std::string("Species");
    else
      return std::nullopt;
  }

  // The "__className__" text of an object; none for other values. TypeError when not text.
  static std::optional<std::string> getClassNameFromObjectJson(const Json& data);

  template <class T>
  static Json encodeValue(const T& value);
  // Compact JSON text of a value.
  template <class T>
  static std::string encode(const T& value) {
    return dump(encodeValue(value));
  }
  static std::string dump(const Json& json);
  static Json parse(std::string_view text);

  template <class T>
  static T decode(std::string_view text) {
    return deserialize<T>(parse(text));
  }
  static std::any decodeByClassName(std::string_view text) {
    return deserializeByClassName(parse(text));
  }
  // True for the values deserializeByClassName gives that are exception records.
  static bool isException(const std::any& value);

 private:
  template <class T>
  static T read(const Json& data);
  template <class T>
  static T fromAny(std::any&& value);
  // deserializeByClassName for names of records only; none when the name is not one or when
  // reading raised a format error.
  static std::optional<std::any> tryReadByClassName(const std::string& name, const Json& data);
};

template <class T>
T Protocol::deserialize(const Json& data) {
  // Held until the nested reads below return, so the count is the current depth, not a running
  // total.
  detail::DepthGuard guard;
  if (const auto name = getClassNameFromObjectJson(data)) {
    // A match must not be dispatched: the table's reader calls deserialize for that same class,
    // which would then call the table again. A Nullable of ReferralReward has no name of its own,
    // so an object named "ReferralReward" goes through the table and is wrapped by fromAny. An
    // unknown name, or a format error during the named read, falls through to read.
    if (*name != getClassNameForType<T>())
      if (auto value = tryReadByClassName(*name, data)) return fromAny<T>(std::move(*value));
  }
  return read<T>(data);
}

template <class T>
T Protocol::fromAny(std::any&& value) {
  using Opt = detail::OptionalOf<T>;
  if constexpr (Opt::value) {
    if (!value.has_value()) return T{};
    if (auto* v = std::any_cast<typename Opt::type>(&value)) return T(std::move(*v));
  } else if constexpr (!detail::ListOf<T>::value && !detail::MapOf<T>::value) {
    if (auto* v = std::any_cast<T>(&value)) return std::move(*v);
  }
  // Also the result for every list and map type, since a named object reads as a record.
  throw TypeError("The value read by its class name is not of the requested type");
}

template <class T>
T Protocol::read(const Json& data) {
  using Opt = detail::OptionalOf<T>;
  if constexpr (Opt::value) {
    if (data.is_null()) return T{};
    // Calls read, not deserialize: the class name was already looked at for this same JSON value.
    return T(read<typename Opt::type>(data));
  } else if constexpr (WireRecord<T>) {
    if (!data.is_object()) detail::throwKind(T::kClassName, data);
    return T::fromJson(data);
  } else if constexpr (std::is_same_v<T, Species>) {
    if (!data.is_string()) detail::throwKind("Species", data);
    return speciesFromJson(data.template get_ref<const std::string&>());
  } else if constexpr (detail::ListOf<T>::value) {
    if (!data.is_array()) detail::throwKind("list", data);
    T out;
    out.reserve(data.size());
    // Each element passes through deserialize, so it may name its own class and counts toward the
    // nesting limit.
    for (const auto& element : data)
      out.push_back(deserialize<typename detail::ListOf<T>::type>(element));
    return out;
  } else if constexpr (detail::MapOf<T>::value) {
    if (!data.is_object()) detail::throwKind("map", data);
    T out;
    for (auto it = data.begin(); it != data.end(); ++it)
      out.append(it.key(), deserialize<typename detail::MapOf<T>::type>(it.value()));
    return out;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return detail::readInteger(data);
  } else if constexpr (std::is_same_v<T, double>) {
    return detail::readReal(data);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!data.is_boolean()) detail::throwKind("bool", data);
    return data.template get<bool>();
  } else {
    // The remaining types all travel as JSON text and differ only in how that text is parsed.
    if (!data.is_string()) detail::throwKind("text", data);
    const auto& text = data.template get_ref<const std::string&>();
    if constexpr (std::is_same_v<T, std::string>)
      return text;
    else if constexpr (std::is_same_v<T, DateTime>)
      return parseDateTime(text);
    else if constexpr (std::is_same_v<T, Uuid>)
      return Uuid::parse(text);
    else if constexpr (std::is_same_v<T, ByteData>)
      return unwrapBytes(text);
    else if constexpr (std::is_same_v<T, WebAddress>)
      return parseWebAddress(text);
    else if constexpr (std::is_same_v<T, BigInteger>)
      return parseBigInteger(text);
    else
      static_assert(sizeof(T) == 0, "No deserialization for this type");
  }
}

// A Duration travels as whole milliseconds and is held as a thousand times that: 1500 becomes
// 1500000. This specialization must come before the first use of read for Duration.
template <>
inline Duration Protocol::read<Duration>(const Json& data) {
  const std::int64_t ms = detail::readInteger(data);
  // The limits are divided because the product itself could overflow: 9223372036854775 passes and
  // 9223372036854776 is refused.
  if (ms > std::numeric_limits<std::int64_t>::max() / 1000 ||
      ms < std::numeric_limits<std::int64_t>::min() / 1000)
    throw FormatError("Duration out of range");
  return Duration{ms * 1000};
}

template <class T>
Json Protocol::encodeValue(const T& value) {
  using Opt = detail::OptionalOf<T>;
  if constexpr (Opt::value) {
    // Null appears for empty list elements and map values; an empty record field never gets here
    // because FieldWriter drops its key.
    return value ? encodeValue(*value) : Json(nullptr);
  } else if constexpr (WireRecord<T>) {
    return value.toJson();
  } else if constexpr (std::is_same_v<T, Species>) {
    return Json(std::string(speciesName(value)));
  } else if constexpr (detail::ListOf<T>::value) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(encodeValue(element));
    return out;
  } else if constexpr (detail::MapOf<T>::value) {
    Json out = Json::object();
    for (const auto& [key, element] : value) out[key] = encodeValue(element);
    return out;
  } else if constexpr (detail::SetOf<T>::value) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(encodeValue(element));
    return out;
  } else if constexpr (detail::StdMapOf<T>::value) {
    if constexpr (detail::StdMapOf<T>::textKeys) {
      Json out = Json::object();
      for (const auto& [key, element] : value) out[std::string(key)] = encodeValue(element);
      return out;
    } else {
      // Keys that are not text: [{"k": key, "v": value}, ...] in map order.
      Json out = Json::array();
      for (const auto& [key, element] : value)
        out.push_back(Json{{"k", encodeValue(key)}, {"v", encodeValue(element)}});
      return out;
    }
  } else if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    // Tested before the integers because bool is an integral type and would be written as 1 or 0.
    return Json(value);
  } else if constexpr (std::is_integral_v<T>) {
    return Json(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_same_v<T, double>) {
    // JSON has no notation for NaN or infinity, and nlohmann would quietly write null.
    if (!std::isfinite(value))
      throw EncodingError("Converting object to an encodable object failed: " +
                          std::to_string(value));
    return Json(value);
  } else if constexpr (std::is_convertible_v<T, std::string_view>) {
    return Json(std::string(std::string_view(value)));
  } else if constexpr (std::is_same_v<T, DateTime>) {
    return Json(formatDateTime(value));
  } else if constexpr (std::is_same_v<T, Uuid>) {
    return Json(value.text());
  } else if constexpr (std::is_same_v<T, ByteData>) {
    return Json(wrapBytes(value));
  } else if constexpr (std::is_same_v<T, Duration>) {
    // Drops the part below a millisecond, rounding toward zero: a count of 1999 is written as 1.
    return Json(static_cast<std::int64_t>(value.count() / 1000));
  } else if constexpr (std::is_same_v<T, WebAddress>) {
    return Json(value.text);
  } else if constexpr (std::is_same_v<T, BigInteger>) {
    // Sent as text, so digits beyond 64 bits survive.
    return Json(value.decimal);
  } else {
    static_assert(sizeof(T) == 0, "No encoding for this type");
  }
}

namespace detail {

struct FieldWriter {
  Json& object;
  template <class T>
  void operator()(const char* key, const T& field) {
    if constexpr (OptionalOf<T>::value) {
      // For an optional field an absent key and null read back the same, so an empty one is left
      // out.
      if (!field) return;
    }
    object[key] = Protocol::encodeValue(field);
  }
};

// Fills fields from object by key. Keys that no field asks for are ignored, so extra data from the
// server does not fail the read.
struct FieldReader {
  const Json& object;
  template <class T>
  void operator()(const char* key, T& field) {
    const auto it = object.find(key);
    if (it == object.end()) {
      if constexpr (OptionalOf<T>::value)
        field = T{};
      else
        throw TypeError(std::string("Missing required field \"") + key + "\"");
      return;
    }
    // Without this check null would still be refused by deserialize, but with a message that does
    // not name the field.
    if constexpr (!OptionalOf<T>::value) {
      if (it->is_null()) throw TypeError(std::string("Required field \"") + key + "\" is null");
    }
    field = Protocol::deserialize<T>(*it);
  }
};

template <class R, class Fields>
Json writeRecord(const R& record, const char* className, Fields&& fields) {
  Json out = Json::object();
  out["__className__"] = className;
  FieldWriter writer{out};
  fields(record, writer);
  return out;
}

// R must be default-constructible. The record is returned only after all its fields were read; if
// one throws, the partly filled record is destroyed. The class name in the JSON is not compared
// with R here: deserialize does that.
template <class R, class Fields>
R readRecord(const Json& json, Fields&& fields) {
  if (!json.is_object()) throwKind(R::kClassName, json);
  R record;
  FieldReader reader{json};
  fields(record, reader);
  return record;
}

}  // namespace detail

}  // namespace grivvet::protocol
