/*
 * Converts the values that JSON has no type for between their C++ form and their wire text.
 * Date-times go through a day count: the writer splits microseconds into days and a rest, the
 * parser walks the text with a cursor, checks each range and joins the parts again. UUIDs and big
 * integers are brought to one normal form, so that comparing their texts compares their values.
 * Text that a parser refuses raises FormatError.
 */
#include "protocol/wire_values.h"

#include "protocol/errors.h"
#include "utils/uuid.h"

#include <array>
#include <cstdio>

namespace grivvet::protocol {

namespace {

using std::int64_t;

// Days since 1970-01-01 of a proleptic Gregorian date, for any year that fits.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so that a leap day is the last day of its year; January and
  // February belong to the year before.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down; the year
  // within the era then stays in 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1970-01-01 the era is 4, the year in it 369 and the day of the year 306, which gives
  // 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t y, m, d;
};
// The inverse of daysFromCivil, with the same eras and March-based years; the last line moves
// January and February back into the next calendar year.
Civil civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The three corrections take out the leap days before dividing by 365, so the last day of a leap
  // year does not spill into the next one.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  return {y + (m <= 2), m, d};
}

// Rounds down where plain division rounds towards zero: -1 by 86400000000 gives -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool isLeap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
int daysInMonth(int64_t y, int64_t m) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be within 1..12, since it indexes the table; parseDateTime tests that
  // first in the same condition.
  return m == 2 && isLeap(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

// Beyond this the microsecond count would not fit in 64 bits.
constexpr int64_t kMaxYear = 275000;

// Reads forward through text it does not own, so the caller's text must outlive it.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool done() const { return pos_ >= text_.size(); }
  // The end reads as a zero character, so the callers' tests for digits, signs and separators fail
  // there without a bounds check of their own.
  char peek() const { return done() ? '\0' : text_[pos_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  // Exactly n digits.
  int64_t digits(std::size_t n) {
    int64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = peek();
      if (c < '0' || c > '9') fail();
      v = v * 10 + (c - '0');
      ++pos_;
    }
    return v;
  }
  // How many digits follow, without taking them.
  std::size_t digitsAhead() const {
    std::size_t n = 0;
    while (pos_ + n < text_.size() && text_[pos_ + n] >= '0' && text_[pos_ + n] <= '9') ++n;
    return n;
  }
  [[noreturn]] void fail() const { throw FormatError("Invalid date format " + std::string(text_)); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string formatDateTime(DateTime t) {
  using namespace std::chrono;
  const int64_t us = t.time_since_epoch().count();
  // Rounding down keeps the rest of the day non-negative before 1970: -1 microsecond becomes day
  // -1 with 86399999999 left, which is 1969-12-31T23:59:59.999999Z.
  const int64_t days = floorDiv(us, 86'400'000'000LL);
  int64_t rest = us - days * 86'400'000'000LL;
  const Civil c = civilFromDays(days);
  const int64_t hh = rest / 3'600'000'000LL;
  rest %= 3'600'000'000LL;
  const int64_t mm = rest / 60'000'000LL;
  rest %= 60'000'000LL;
  const int64_t ss = rest / 1'000'000LL;
  rest %= 1'000'000LL;
  const int64_t ms = rest / 1000;
  const int64_t micro = rest % 1000;

  char year[32];
  if (c.y >= -9999 && c.y <= 9999)
    std::snprintf(year, sizeof year, "%s%04lld", c.y < 0 ? "-" : "",
                  static_cast<long long>(c.y < 0 ? -c.y : c.y));
  else
    std::snprintf(year, sizeof year, "%c%06lld", c.y < 0 ? '-' : '+',
                  static_cast<long long>(c.y < 0 ? -c.y : c.y));
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s-%02lld-%02lldT%02lld:%02lld:%02lld.%03lld", year,
                static_cast<long long>(c.m), static_cast<long long>(c.d),
                static_cast<long long>(hh), static_cast<long long>(mm), static_cast<long long>(ss),
                static_cast<long long>(ms));
  std::string out = buf;
  // The extra three digits follow the milliseconds directly: 1500 microseconds are written as
  // ".001500", 1000 as ".001".
  if (micro != 0) {
    std::snprintf(buf, sizeof buf, "%03lld", static_cast<long long>(micro));
    out += buf;
  }
  out += 'Z';
  return out;
}

DateTime parseDateTime(std::string_view text) {
  Cursor in(text);
  int64_t year = 0;
  if (in.peek() == '+' || in.peek() == '-') {
    // The comma expression takes a plus sign and still yields false, so either sign is consumed
    // here.
    const bool negative = in.take('-') || (in.take('+'), false);
    // The writer signs a negative four-digit year ("-0001") as well as every six-digit one.
    const std::size_t n = in.digitsAhead();
    if (n != 4 && n != 6) in.fail();
    year = in.digits(n);
    if (negative) year = -year;
  } else {
    year = in.digits(4);
  }
  // Must come before the arithmetic below, which would otherwise overflow for six-digit years.
  if (year > kMaxYear || year < -kMaxYear) in.fail();
  if (!in.take('-')) in.fail();
  const int64_t month = in.digits(2);
  if (!in.take('-')) in.fail();
  const int64_t day = in.digits(2);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) in.fail();

  int64_t hh = 0, mm = 0, ss = 0, micros = 0, offsetMinutes = 0;
  if (in.take('T') || in.take('t') || in.take(' ')) {
    hh = in.digits(2);
    if (!in.take(':')) in.fail();
    mm = in.digits(2);
    if (in.take(':')) {
      ss = in.digits(2);
      if (in.take('.') || in.take(',')) {
        int n = 0;
        // Digits after the sixth are consumed but dropped, so the fraction is cut off and not
        // rounded.
        while (in.peek() >= '0' && in.peek() <= '9') {
          const int64_t digit = in.digits(1);
          if (n < 6) micros = micros * 10 + digit;
          ++n;
        }
        if (n == 0) in.fail();
        // A short fraction is scaled up to microseconds: ".5" becomes 500000.
        for (; n < 6; ++n) micros *= 10;
      }
    }
    // Hour 24 is taken only as 24:00:00 exactly; the sum below then lands on midnight of the next
    // day.
    if (hh > 24 || mm > 59 || ss > 59 || (hh == 24 && (mm || ss || micros))) in.fail();
    if (in.take('Z') || in.take('z')) {
    } else if (in.peek() == '+' || in.peek() == '-') {
      const int64_t sign = in.take('-') ? -1 : (in.take('+'), 1);
      const int64_t oh = in.digits(2);
      // "+05", "+0530" and "+05:30" all name an offset.
      const bool colon = in.take(':');
      const int64_t om = colon || in.digitsAhead() > 0 ? in.digits(2) : 0;
      if (oh > 23 || om > 59) in.fail();
      offsetMinutes = sign * (oh * 60 + om);
    }
  }
  if (!in.done()) in.fail();

  // The offset is subtracted to reach UTC: 12:00+05:30 becomes 06:30Z.
  const int64_t seconds =
      daysFromCivil(year, month, day) * 86400 + hh * 3600 + mm * 60 + ss - offsetMinutes * 60;
  return DateTime{std::chrono::microseconds{seconds * 1'000'000 + micros}};
}

Uuid Uuid::parse(std::string_view text) {
  auto fail = [&] { return FormatError("Invalid UUID string: " + std::string(text)); };
  if (text.size() != 36) throw fail();
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // These two fail the version or variant test below, so they are let through first.
  if (lower == "00000000-0000-0000-0000-000000000000" ||
      lower == "ffffffff-ffff-ffff-ffff-ffffffffffff")
    return Uuid(lower);
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const char c = lower[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') throw fail();
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      throw fail();
    }
  }
  // Position 14 holds the version digit, and letters sort above '8'; position 19 holds the
  // variant, which must be 8, 9, a or b.
  if (lower[14] > '8' ||
      (lower[19] != '8' && lower[19] != '9' && lower[19] != 'a' && lower[19] != 'b'))
    throw fail();
  return Uuid(lower);
}

Uuid Uuid::random() {
  return Uuid(grivvet::uuidV4());
}

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string wrapBytes(const ByteData& data) {
  std::string out = "decode('";
  const auto& b = data.bytes;
  std::size_t i = 0;
  // Three bytes become four characters of six bits each: 1, 2, 3 give the indexes 0, 16, 8, 3 and
  // so "AQID". One or two bytes left over are padded below.
  for (; i + 2 < b.size(); i += 3) {
    const unsigned v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (i + 1 == b.size()) {
    const unsigned v = b[i] << 16;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == b.size()) {
    const unsigned v = (b[i] << 16) | (b[i + 1] << 8);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += '=';
  }
  out += "', 'base64')";
  return out;
}

ByteData unwrapBytes(std::string_view text) {
  if (text.size() < 20) throw FormatError("Invalid byte data: " + std::string(text));
  // The wrapper takes 8 characters before the base64 text and 12 after it, hence the 20; empty
  // data is exactly 20 long.
  const std::string_view b64 = text.substr(8, text.size() - 20);
  auto value = [&](char c) -> int {
    const char* p = std::char_traits<char>::find(kBase64, 64, c);
    if (!p) throw FormatError("Invalid base64 character in byte data");
    return static_cast<int>(p - kBase64);
  };
  if (b64.size() % 4 != 0) throw FormatError("Invalid base64 length in byte data");
  ByteData out;
  for (std::size_t i = 0; i < b64.size(); i += 4) {
    const bool last = i + 4 == b64.size();
    // Padding counts only in the last group; an '=' elsewhere is not in the alphabet and makes
    // value() throw.
    const int pad = last ? (b64[i + 3] == '=') + (b64[i + 2] == '=') : 0;
    // Refuses a group such as "AB=C", where the third character is padding but the fourth is not.
    if (pad == 1 && b64[i + 2] == '=') throw FormatError("Invalid base64 padding in byte data");
    unsigned v = (value(b64[i]) << 18) | (value(b64[i + 1]) << 12);
    if (pad < 2) v |= value(b64[i + 2]) << 6;
    if (pad < 1) v |= value(b64[i + 3]);
    out.bytes.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) out.bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    if (pad < 1) out.bytes.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

WebAddress parseWebAddress(std::string_view text) {
  // Refuses spaces, control characters and DEL; the cast keeps bytes of UTF-8 sequences from
  // looking negative and being refused.
  for (const char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      throw FormatError("Invalid web address: " + std::string(text));
  return WebAddress{std::string(text)};
}

BigInteger parseBigInteger(std::string_view text) {
  std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  if (i >= text.size()) throw FormatError("Invalid big integer: " + std::string(text));
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9')
      throw FormatError("Invalid big integer: " + std::string(text));
  std::string digits(text.substr(i));
  // Leading zeros go and zero loses its sign, so "-007" becomes "-7" and both "-0" and "+000"
  // become "0".
  const auto nz = digits.find_first_not_of('0');
  digits = nz == std::string::npos ? "0" : digits.substr(nz);
  const bool negative = text[0] == '-' && digits != "0";
  return BigInteger{(negative ? "-" : "") + digits};
}

}  // namespace grivvet::protocol
