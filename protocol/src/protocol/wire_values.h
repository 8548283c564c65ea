#pragma once
// The plain values that travel inside records besides numbers, booleans and texts: date-times
// with microseconds, UUIDs, durations, byte data, web addresses and big integers.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace grivvet::protocol {

// A moment in UTC with microsecond precision; years far beyond 9999 are kept.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

// Wire text: UTC, milliseconds always, microseconds only when not zero, "Z"; years outside
// -9999..9999 with a sign and six digits.
std::string formatDateTime(DateTime t);
// ISO-8601 text (date alone, or date and time with an optional fraction and an optional "Z" or
// offset; a time without a zone is taken as UTC). FormatError on anything else.
DateTime parseDateTime(std::string_view text);

using Duration = std::chrono::microseconds;

// A UUID kept as its lower-case 8-4-4-4-12 text.
class Uuid {
 public:
  Uuid() : text_("00000000-0000-0000-0000-000000000000") {}
  // Accepts the nil and the all-"f" UUIDs and RFC 4122 UUIDs in any letter case; FormatError
  // otherwise.
  static Uuid parse(std::string_view text);
  static Uuid random();
  const std::string& text() const { return text_; }
  bool operator==(const Uuid&) const = default;

 private:
  explicit Uuid(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// Byte data; written as "decode('<base64>', 'base64')".
struct ByteData {
  std::vector<std::uint8_t> bytes;
  bool operator==(const ByteData&) const = default;
};
std::string wrapBytes(const ByteData& data);
ByteData unwrapBytes(std::string_view text);

struct WebAddress {
  std::string text;
  bool operator==(const WebAddress&) const = default;
};
WebAddress parseWebAddress(std::string_view text);

// An integer of any size, kept as its decimal text.
struct BigInteger {
  std::string decimal;
  bool operator==(const BigInteger&) const = default;
};
BigInteger parseBigInteger(std::string_view text);

}  // namespace grivvet::protocol
