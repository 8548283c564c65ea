/*
 * Holds the parts of the serializer that need no template: integer and depth checks, JSON text
 * handling, and reading a value by a class name known only at run time. Three tables map names to
 * readers that wrap Protocol::deserialize for one type and return a std::any.
 * deserializeByClassName searches the record names, then the plain ones; tryReadByClassName serves
 * the deserialize template and searches record names alone. The tables are built on first use and
 * not changed afterwards, so pointers into them stay valid.
 */
#include "protocol/serializer.h"

#include "protocol/authentication_response.h"
#include "protocol/records.h"
#include "protocol/sign_in_exception.h"
#include "protocol/sign_in_module.h"
#include "protocol/sign_in_user_info.h"
#include "utils/json_text.h"

#include <functional>
#include <unordered_map>

namespace grivvet::protocol {

namespace detail {

namespace {
// Far deeper than any record nests; shallow enough for any stack, sanitizers included.
constexpr int kMaxDepth = 96;
// Counted per thread, so conversions running in parallel do not use up each other's allowance.
thread_local int depth = 0;
}  // namespace

DepthGuard::DepthGuard() {
  if (++depth > kMaxDepth) {
    // The destructor does not run when a constructor throws, so the count is put back here. With
    // 96 guards alive, the next makes it 97, is refused and leaves 96.
    --depth;
    throw NestingTooDeepError("Value nested too deeply");
  }
}
DepthGuard::~DepthGuard() {
  --depth;
}

void throwKind(const char* expected, const Json& got) {
  throw TypeError(std::string("Expected ") + expected + ", got " + got.type_name());
}

std::int64_t readInteger(const Json& data) {
  if (data.is_number_integer()) {
    // get<std::int64_t>() would turn an unsigned value above the signed maximum, such as
    // 9223372036854775808, into a negative number without an error.
    if (data.is_number_unsigned() &&
        data.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      throw TypeError("Integer out of range");
    return data.get<std::int64_t>();
  }
  throwKind("integer", data);
}

double readReal(const Json& data) {
  if (!data.is_number()) throwKind("real number", data);
  return data.get<double>();
}

}  // namespace detail

namespace {

using Reader = std::function<std::any(const Json&)>;

// The fold emplaces one reader per listed type, from left to right; emplace keeps the first entry
// if a name repeats.
template <class... R>
void addRecords(std::unordered_map<std::string, Reader>& table, TypeList<R...>) {
  (table.emplace(R::kClassName,
                 [](const Json& data) { return std::any(Protocol::deserialize<R>(data)); }),
   ...);
}

const std::unordered_map<std::string, Reader>& recordReaders() {
  static const auto table = [] {
    std::unordered_map<std::string, Reader> t;
    addRecords(t, AllRecordTypes{});
    // Species is not in AllRecordTypes, so its name is spelled here and must match the one in
    // getClassNameForType.
    t.emplace("Species",
              [](const Json& data) { return std::any(Protocol::deserialize<Species>(data)); });
    return t;
  }();
  return table;
}

// The records of the sign-in module, by their names inside the module.
const std::unordered_map<std::string, Reader>& signInReaders() {
  static const std::unordered_map<std::string, Reader> table{
      {"AuthenticationResponse",
       [](const Json& d) { return std::any(Protocol::deserialize<AuthenticationResponse>(d)); }},
      {"UserInfo",
       [](const Json& d) { return std::any(Protocol::deserialize<SignInUserInfo>(d)); }},
      {"SignInException",
       [](const Json& d) { return std::any(Protocol::deserialize<SignInException>(d)); }},
  };
  return table;
}

template <class T>
Reader plain() {
  return [](const Json& d) { return std::any(Protocol::deserialize<T>(d)); };
}

const std::unordered_map<std::string, Reader>& plainReaders() {
  static const std::unordered_map<std::string, Reader> table{
      {"int", plain<std::int64_t>()},   {"double", plain<double>()},
      {"String", plain<std::string>()}, {"bool", plain<bool>()},
      {"DateTime", plain<DateTime>()},  {"ByteData", plain<ByteData>()},
      {"Duration", plain<Duration>()},  {"UuidValue", plain<Uuid>()},
      {"Uri", plain<WebAddress>()},     {"BigInt", plain<BigInteger>()},
  };
  return table;
}

// The dot is required so that a longer name sharing the prefix is refused: for module "ab", "ab.X"
// matches and "abc.X" does not.
bool startsWithModule(const std::string& name, std::string_view module) {
  return name.size() > module.size() && name.compare(0, module.size(), module) == 0 &&
         name[module.size()] == '.';
}

// A reader for a name that denotes a record (of the table or of a sign-in module); null else.
const Reader* recordReader(const std::string& name) {
  const auto& records = recordReaders();
  if (auto it = records.find(name); it != records.end()) return &it->second;
  if (startsWithModule(name, kSignInModule)) {
    const auto& module = signInReaders();
    // Cuts off the module name and its dot, since the table is keyed by the bare name, such as
    // "UserInfo".
    if (auto it = module.find(name.substr(kSignInModule.size() + 1)); it != module.end())
      return &it->second;
  }
  // The identity-provider and core modules carry no records that this client reads.
  return nullptr;
}

}  // namespace

Protocol& Protocol::instance() {
  static Protocol protocol;
  return protocol;
}

std::optional<std::string> Protocol::getClassNameFromObjectJson(const Json& data) {
  if (!data.is_object()) return std::nullopt;
  const auto it = data.find("__className__");
  if (it == data.end()) return std::nullopt;
  if (!it->is_string()) detail::throwKind("text for \"__className__\"", *it);
  return it->get<std::string>();
}

std::any Protocol::deserializeByClassName(const Json& envelope) {
  const Json* name = nullptr;
  if (envelope.is_object())
    if (auto it = envelope.find("className"); it != envelope.end() && it->is_string()) name = &*it;
  // Also reached when the envelope is not an object or its className is not text.
  if (!name) throw FormatError("No deserialization found for type named null");
  static const Json kNull;
  const auto dataIt = envelope.find("data");
  // A missing "data" reads as null; kNull is static so that the reference binds to a living object
  // without a copy.
  const Json& data = dataIt == envelope.end() ? kNull : *dataIt;
  const auto& text = name->get_ref<const std::string&>();
  if (const Reader* reader = recordReader(text)) return (*reader)(data);
  if (startsWithModule(text, kSignInModule) || startsWithModule(text, kSignInIdpModule) ||
      startsWithModule(text, kSignInCoreModule))
    throw FormatError("No deserialization found for type named " + text);
  if (text == "null") return {};
  const auto& plains = plainReaders();
  if (auto it = plains.find(text); it != plains.end()) return it->second(data);
  throw FormatError("No deserialization found for type named " + text);
}

std::optional<std::any> Protocol::tryReadByClassName(const std::string& name, const Json& data) {
  // Plain names are not dispatched from an object's "__className__": an object never reads as
  // a plain value, and following such a name would only come back here.
  const Reader* reader = recordReader(name);
  if (!reader) return std::nullopt;
  try {
    return (*reader)(data);
  } catch (const FormatError&) {
    // None makes deserialize fall back to reading the data as the type the caller asked for.
    return std::nullopt;
  }
}

bool Protocol::isException(const std::any& value) {
  // An exact type match; an empty std::any has type void and gives false.
  return value.type() == typeid(SignInException);
}

std::string Protocol::dump(const Json& json) {
  try {
    // dump throws on text that is not valid UTF-8, for one; the caller sees EncodingError instead
    // of a library type.
    return json.dump();
  } catch (const nlohmann::json::exception& e) {
    throw EncodingError(std::string("Converting object to an encodable object failed: ") +
                        e.what());
  }
}

Json Protocol::parse(std::string_view text) {
  try {
    return parseJson(text);
  } catch (const nlohmann::json::exception& e) {
    throw FormatError(e.what());
  }
}

}  // namespace grivvet::protocol
