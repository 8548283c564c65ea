// The wire format of every record and of the plain values, and the class-name dispatch.

#include "protocol/serializer.h"
#include "protocol/records.h"
#include "protocol/sign_in_exception.h"
#include "record_samples.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace grivvet::protocol {
namespace {

using RoundTrip = std::function<std::string(const Json&)>;

// Expands the type list into one map entry per type, pairing kClassName with a lambda that reads
// the JSON as that type and dumps what toJson() returns. The argument only carries the types R...;
// its value is not used.
template <class... R>
std::map<std::string, RoundTrip> roundTrips(TypeList<R...>) {
  return {{R::kClassName,
           [](const Json& j) { return Protocol::deserialize<R>(j).toJson().dump(); }}...};
}

// Builds the table once, on the first call. at() throws std::out_of_range for a name missing from
// AllRecordTypes, so a sample whose type was left out of the list fails its test rather than being
// skipped.
const RoundTrip& roundTripOf(const std::string& className) {
  static const auto table = roundTrips(AllRecordTypes{});
  return table.at(className);
}

TEST(RecordWireFormat, EveryRecordIsKnownByItsClassName) {
  // The tests below loop over the samples, so a record without a sample would go unnoticed; the
  // fixed count makes adding or dropping one a deliberate change.
  ASSERT_EQ(recordSamples().size(), 31u);  // plus Species: the 32 names of the table
  for (const auto& sample : recordSamples()) {
    const Json envelope{{"className", sample.className}, {"data", Json::parse(sample.full)}};
    EXPECT_NO_THROW(Protocol::deserializeByClassName(envelope)) << sample.className;
  }
  // Species travels as a bare string and not as an object, so it has no sample and is checked
  // here. any_cast throws std::bad_any_cast if the dispatch built another type.
  EXPECT_EQ(std::any_cast<Species>(Protocol::deserializeByClassName(
                Json{{"className", "Species"}, {"data", "crane"}})),
            Species::crane);
}

TEST(RecordWireFormat, FullAndMinimalJsonRoundTripByteForByte) {
  for (const auto& sample : recordSamples()) {
    SCOPED_TRACE(sample.className);
    // Compares text, not parsed values, so member order and the way numbers are written have to
    // match as well.
    EXPECT_EQ(roundTripOf(sample.className)(Json::parse(sample.full)), sample.full);
    EXPECT_EQ(roundTripOf(sample.className)(Json::parse(sample.minimal)), sample.minimal);
  }
}

TEST(RecordWireFormat, ReaderTakesMembersInAnyOrderAndIgnoresUnknownOnes) {
  for (const auto& sample : recordSamples()) {
    SCOPED_TRACE(sample.className);
    const Json full = Json::parse(sample.full);
    Json shuffled = Json::object();
    shuffled["fromANewerServer"] = Json{{"nested", true}};
    // Walks the members backwards, so they arrive in reverse behind the unknown one. Expecting
    // sample.full again shows that the writer uses its own member order and drops what the reader
    // did not know.
    for (auto it = full.crbegin(); it != full.crend(); ++it) shuffled[it.key()] = it.value();
    EXPECT_EQ(roundTripOf(sample.className)(shuffled), sample.full);
  }
}

TEST(RecordWireFormat, MissingOrNullRequiredFieldIsATypeError) {
  for (const auto& sample : recordSamples()) {
    for (const auto& field : sample.fields) {
      if (!field.required) continue;
      // An account invents its id and takes isAdmin as false.
      if (std::string(sample.className) == "Account") continue;
      SCOPED_TRACE(std::string(sample.className) + "." + field.key);
      // The absent and the null case each start from a fresh parse of the full sample, so only the
      // one field is at fault in either.
      Json missing = Json::parse(sample.full);
      missing.erase(field.key);
      EXPECT_THROW(roundTripOf(sample.className)(missing), TypeError);
      Json null = Json::parse(sample.full);
      null[field.key] = nullptr;
      EXPECT_THROW(roundTripOf(sample.className)(null), TypeError);
    }
  }
}

TEST(RecordWireFormat, NullOptionalFieldReadsAsAbsent) {
  for (const auto& sample : recordSamples()) {
    SCOPED_TRACE(sample.className);
    // Starts from the minimal record and adds an explicit null for each optional field. Getting
    // the minimal text back means the nulls are neither refused nor written out again.
    Json nulls = Json::parse(sample.minimal);
    for (const auto& field : sample.fields)
      if (!field.required) nulls[field.key] = nullptr;
    EXPECT_EQ(roundTripOf(sample.className)(nulls), sample.minimal);
  }
}

TEST(RecordWireFormat, ValueOfTheWrongKindFailsWithTheKindsError) {
  struct Case {
    // Matched against the kind of each sample field; a field whose kind has no row in the table is
    // passed over without a failure.
    std::string kind;
    Json wrong;
    // EXPECT_THROW needs its exception type at compile time, so each row carries a function with
    // the type built in instead of a value naming it.
    std::function<void(const std::function<void()>&)> expectThrow;
  };
  const auto typeError = [](const std::function<void()>& f) { EXPECT_THROW(f(), TypeError); };
  const auto formatError = [](const std::function<void()>& f) { EXPECT_THROW(f(), FormatError); };
  const auto argumentError = [](const std::function<void()>& f) {
    EXPECT_THROW(f(), ArgumentError);
  };
  // A value of the wrong JSON kind is a TypeError, and so is 2.5 for an integer, which is not
  // truncated. A string with unusable contents gives the error of its kind: FormatError for
  // "yesterday" or a UUID one digit short, ArgumentError for "Owl".
  const std::vector<Case> cases{
      {"i", "7", typeError},
      {"i", 2.5, typeError},
      {"r", "1.5", typeError},
      {"s", 5, typeError},
      {"b", 1, typeError},
      {"dt", 5, typeError},
      {"dt", "yesterday", formatError},
      {"uuid", "3f2b8c1e-9d4a-4e6b-8a2f-1c0d5e7f9a3", formatError},
      {"species", "Owl", argumentError},
      {"species", 3, typeError},
      {"list", Json::object(), typeError},
      {"map", Json::array(), typeError},
      {"record", 5, typeError},
  };
  for (const auto& sample : recordSamples()) {
    for (const auto& field : sample.fields) {
      for (const auto& c : cases) {
        if (c.kind != field.kind) continue;
        SCOPED_TRACE(std::string(sample.className) + "." + field.key + " <- " + c.wrong.dump());
        Json json = Json::parse(sample.full);
        // Overwrites one field of an otherwise valid record, so the error can be traced to that
        // field.
        json[field.key] = c.wrong;
        c.expectThrow([&] { roundTripOf(sample.className)(json); });
      }
    }
  }
}

TEST(RecordWireFormat, AccountWithoutIdGetsAFreshIdAndIsAdminFalse) {
  const Json json{{"__className__", "Account"}};
  const Account a = Account::fromJson(json);
  const Account b = Account::fromJson(json);
  // Two reads of the same JSON must differ, which rules out a constant or cached id.
  EXPECT_NE(a.id.text(), b.id.text());
  // Index 14 is the version digit of a UUID: eight digits, a dash, four digits and a dash come
  // before it. '4' marks a random UUID.
  EXPECT_EQ(a.id.text()[14], '4');
  EXPECT_FALSE(a.isAdmin);
  // The invented id is written out like a received one, while optional fields that were absent
  // stay out of the text.
  EXPECT_EQ(a.toJson().dump(),
            R"({"__className__":"Account","id":")" + a.id.text() + R"(","isAdmin":false})");
}

TEST(RecordWireFormat, SpeciesNamesAreExact) {
  Json fighter = Json::parse(
      R"({"uuid":"u","name":"n","species":"Fox","level":1,"xp":0,"gold":0,"wins":0,"losses":0})");
  try {
    Fighter::fromJson(fighter);
    // Reached only if fromJson did not throw; the catch below then checks the exact message, which
    // quotes the refused value.
    FAIL() << "upper-case species accepted";
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(), R"(Value "Fox" cannot be converted to "Species")");
  }
  fighter["species"] = "fox";
  EXPECT_EQ(Fighter::fromJson(fighter).species, Species::fox);
}

TEST(RecordWireFormat, AnalyticsStatsWritesItsRequiredFieldsAndRealsStayReal) {
  // The pointer is used after the loop, so recordSamples() has to return a container that outlives
  // it.
  const RecordSample* stats = nullptr;
  for (const auto& s : recordSamples())
    if (std::string(s.className) == "AnalyticsStats") stats = &s;
  ASSERT_NE(stats, nullptr);
  ASSERT_EQ(stats->fields.size(), 105u);
  Json json = Json::parse(stats->minimal);
  EXPECT_EQ(json.size(), 33u);  // "__className__" and the 32 required fields
  // Sends a real as the integer 1. It must be read as a double and written as 1.0, so the field
  // keeps its kind on the wire.
  json["winRate"] = 1;
  const AnalyticsStats read = AnalyticsStats::fromJson(json);
  EXPECT_DOUBLE_EQ(read.winRate, 1.0);
  EXPECT_NE(read.toJson().dump().find(R"("winRate":1.0)"), std::string::npos);
}

TEST(RecordWireFormat, LeaderboardEntryCopyChangesOnlyTheRank) {
  const char* full = nullptr;
  for (const auto& s : recordSamples())
    if (std::string(s.className) == "LeaderboardEntry") full = s.full;
  ASSERT_NE(full, nullptr);
  const LeaderboardEntry entry = LeaderboardEntry::fromJson(Json::parse(full));
  // Changes the rank in the original JSON and compares whole objects, so a field that copyWith
  // forgot to carry over shows up as a difference.
  Json expected = Json::parse(full);
  expected["rank"] = 42;
  EXPECT_EQ(entry.copyWith(42).toJson(), expected);
}

TEST(ValueEncoding, DateTimes) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Output is in UTC: 12:00 at +02:00 becomes 10:00, and 00:30 at -01:30 becomes 02:00. The
  // fraction has three digits for whole milliseconds and six otherwise, with a seventh digit cut,
  // not rounded. Years have four digits while they fit, so -000005 becomes -0005; larger ones take
  // a sign and six digits.
  const Case cases[] = {
      {"2024-05-01T12:00:00+02:00", "2024-05-01T10:00:00.000Z"},
      {"2024-05-01T12:00:00.000005Z", "2024-05-01T12:00:00.000005Z"},
      {"2024-05-01T12:00:00.123Z", "2024-05-01T12:00:00.123Z"},
      {"2024-05-01T12:00:00.1234567Z", "2024-05-01T12:00:00.123456Z"},
      {"2024-05-01", "2024-05-01T00:00:00.000Z"},
      {"1969-12-31T23:59:59.999999Z", "1969-12-31T23:59:59.999999Z"},
      {"+012345-06-07T08:09:10.011Z", "+012345-06-07T08:09:10.011Z"},
      {"-000005-01-01T00:00:00Z", "-0005-01-01T00:00:00.000Z"},
      {"-012345-01-01T00:00:00Z", "-012345-01-01T00:00:00.000Z"},
      {"2024-01-01T00:30:00-01:30", "2024-01-01T02:00:00.000Z"},
      {"-0001-06-01T00:00:00.000Z", "-0001-06-01T00:00:00.000Z"},
      {"2024-05-01T12:00:00+05", "2024-05-01T07:00:00.000Z"},
      {"2024-05-01T12:00:00-0130", "2024-05-01T13:30:00.000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Protocol::encode(Protocol::deserialize<DateTime>(Json(c.in))),
              '"' + std::string(c.out) + '"');
  }
  // Out-of-range dates and times must be refused, not rolled over: 2023 has no 29 February. Signed
  // years of three, five or eight digits, trailing text and incomplete offsets such as +5 or +05:3
  // are refused as well.
  for (const char* bad :
       {"2023-02-29", "2024-13-01", "2024-05-01T25:00:00Z", "2024-05-01T12:00:00Zjunk", "",
        "20240501", "+99999999-01-01", "-001-01-01", "+00123-01-01", "2024-05-01T12:00:00+5",
        "2024-05-01T12:00:00+05:3", "2024-05-01T12:00:00+05:"})
    EXPECT_THROW(parseDateTime(bad), FormatError) << bad;
}

TEST(ValueEncoding, EveryWrittenDateTimeReadsBack) {
  using namespace std::chrono;
  // The calendar types do not check the date here, so callers must pass a real one. Year 0 counts
  // as a leap year in this calendar, which makes the 29 February below valid.
  const auto at = [](int y, unsigned m, unsigned d, microseconds extra = {}) {
    return DateTime{sys_days{year{y} / month{m} / day{d}}} + extra;
  };
  // The years sit on both sides of the change from four digits to six, at 9999 and 10000 and at
  // their negatives. Times before 1970 with a fraction check that negative counts are split
  // correctly into day and time.
  const DateTime values[] = {
      at(-9999, 1, 1),
      at(-1, 6, 1),
      at(0, 2, 29, hours(23) + microseconds(5)),
      at(1, 1, 1),
      at(-10000, 12, 31),
      at(-30000, 3, 4, milliseconds(7)),
      at(9999, 12, 31),
      at(10000, 1, 1),
      at(2024, 5, 1, hours(12) + microseconds(123456)),
      at(-500, 7, 15, minutes(90)),
  };
  for (const DateTime t : values) {
    const std::string text = formatDateTime(t);
    SCOPED_TRACE(text);
    EXPECT_EQ(parseDateTime(text), t);
    // Through the wire encoder and reader too.
    EXPECT_EQ(Protocol::deserialize<DateTime>(Json::parse(Protocol::encode(t))), t);
  }
  // Offsets with and without minutes name the same instant.
  for (const char* text : {"2024-05-01T17:00:00+05", "2024-05-01T17:00:00+0500",
                           "2024-05-01T17:00:00+05:00", "2024-05-01T12:00:00Z"})
    EXPECT_EQ(parseDateTime(text), at(2024, 5, 1, hours(12))) << text;
}

TEST(ValueEncoding, PlainValues) {
  using namespace std::chrono;
  // Duration counts microseconds but travels as whole milliseconds, cut towards zero: 1500 gives
  // 1, and -1500 gives -1 rather than -2.
  EXPECT_EQ(Protocol::encode(Duration(1500)), "1");
  EXPECT_EQ(Protocol::encode(Duration(-1500)), "-1");
  EXPECT_EQ(Protocol::deserialize<Duration>(Json(3)), milliseconds(3));
  // The raw string needs the x delimiter because the expected text ends in a parenthesis followed
  // by a quote, which would close a plain R"( literal early.
  EXPECT_EQ(Protocol::encode(ByteData{}), R"x("decode('', 'base64')")x");
  // Five bytes, among them a zero and values above 0x7f, encode to eight base64 characters with
  // one pad, so padding is covered too.
  const ByteData bytes{{0x00, 0xff, 0x10, 0x80, 0x7f}};
  EXPECT_EQ(Protocol::encode(bytes), R"x("decode('AP8QgH8=', 'base64')")x");
  EXPECT_EQ(Protocol::deserialize<ByteData>(Json(wrapBytes(bytes))), bytes);
  // The first text has the wrapper but holds '*', which base64 does not use; the second lacks the
  // wrapper altogether.
  EXPECT_THROW(Protocol::deserialize<ByteData>(Json("decode('A*==', 'base64')")), FormatError);
  EXPECT_THROW(Protocol::deserialize<ByteData>(Json("short")), FormatError);
  // An integer is accepted where a double is wanted, but not the reverse.
  EXPECT_DOUBLE_EQ(Protocol::deserialize<double>(Json(2)), 2.0);
  EXPECT_THROW(Protocol::deserialize<std::int64_t>(Json(2.5)), TypeError);
  // 1e3 is a whole number, yet its notation makes the parser store it as floating point, so it is
  // refused like 2.5.
  EXPECT_THROW(Protocol::deserialize<std::int64_t>(Json::parse("1e3")), TypeError);
  // This is 2^64 - 1, beyond the signed 64-bit range; an unchecked conversion would turn it into
  // -1.
  EXPECT_THROW(Protocol::deserialize<std::int64_t>(Json::parse("18446744073709551615")), TypeError);
  EXPECT_EQ(Protocol::deserialize<BigInteger>(Json("-000123")).decimal, "-123");
  EXPECT_THROW(Protocol::deserialize<BigInteger>(Json("12a")), FormatError);
  // JSON has no notation for infinity, and the byte 0xff on the next line cannot occur in UTF-8.
  // Both must raise an error instead of producing text that no reader could take.
  EXPECT_THROW(Protocol::encode(std::numeric_limits<double>::infinity()), EncodingError);
  EXPECT_THROW(Protocol::encode(std::string("\xff")), EncodingError);
}

TEST(ValueEncoding, Uuids) {
  // Upper-case digits are accepted but kept in lower case, so the text form is the same however
  // the id was sent.
  EXPECT_EQ(Uuid::parse("3F2B8C1E-9D4A-4E6B-8A2F-1C0D5E7F9A3B").text(),
            "3f2b8c1e-9d4a-4e6b-8a2f-1c0d5e7f9a3b");
  // The all-zero and all-F ids pass although their version and variant digits are not those of
  // ordinary ids; the third shows that version 8 and variant digit b are allowed.
  for (const char* ok :
       {"00000000-0000-0000-0000-000000000000", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
        "3f2b8c1e-9d4a-8e6b-bfff-1c0d5e7f9a3b"})
    EXPECT_NO_THROW(Uuid::parse(ok)) << ok;
  // Among the refused are a missing last digit, version 9, variant digit c, a 0 in place of the
  // first dash and the non-hex letter g.
  for (const char* bad :
       {"3f2b8c1e-9d4a-4e6b-8a2f-1c0d5e7f9a3", "3f2b8c1e-9d4a-9e6b-8a2f-1c0d5e7f9a3b",
        "3f2b8c1e-9d4a-4e6b-ca2f-1c0d5e7f9a3b", "3f2b8c1e09d4a-4e6b-8a2f-1c0d5e7f9a3b",
        "3g2b8c1e-9d4a-4e6b-8a2f-1c0d5e7f9a3b", ""})
    EXPECT_THROW(Uuid::parse(bad), FormatError) << bad;
}

TEST(ValueEncoding, ListsAndMaps) {
  // JSON object keys must be strings, so a map with integer keys becomes a list of k/v pairs.
  // std::map sorts them, which puts 1 first although 2 was given first.
  EXPECT_EQ(Protocol::encode(std::map<std::int64_t, std::string>{{2, "b"}, {1, "a"}}),
            R"([{"k":1,"v":"a"},{"k":2,"v":"b"}])");
  // TextMap becomes a plain object and keeps insertion order, so z stays ahead of a.
  EXPECT_EQ(Protocol::encode(TextMap<std::int64_t>{{"z", 1}, {"a", 2}}), R"({"z":1,"a":2})");
  const auto series = Protocol::decode<TextMap<std::vector<double>>>(R"({"b":[1,2.5],"a":[]})");
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series.begin()->first, "b");
  // The integer 1 was read into a double, so it comes back as 1.0, and the empty list is kept.
  EXPECT_EQ(Protocol::encode(series), R"({"b":[1.0,2.5],"a":[]})");
  EXPECT_FALSE(Protocol::deserialize<std::optional<TextMap<std::string>>>(Json()).has_value());
  EXPECT_THROW(Protocol::deserialize<TextMap<std::int64_t>>(Json::parse(R"({"a":"1"})")),
               TypeError);
}

TEST(ClassNameDispatch, ByNameAndByRequestedType) {
  const char* fighter =
      R"({"__className__":"Fighter","uuid":"u","name":"n","species":"owl","level":1,"xp":0,"gold":0,"wins":0,"losses":0})";
  auto optional = Protocol::decode<std::optional<Fighter>>(fighter);
  ASSERT_TRUE(optional.has_value());
  EXPECT_EQ(optional->species, Species::owl);
  EXPECT_FALSE(Protocol::decode<std::optional<Fighter>>("null").has_value());
  // Null is a value only for an optional; asking for the plain type makes it an error.
  EXPECT_THROW(Protocol::decode<Fighter>("null"), TypeError);
  EXPECT_THROW(Protocol::decode<bool>("null"), TypeError);

  // A name from a newer server is read as the requested type.
  Json newer = Json::parse(fighter);
  newer["__className__"] = "FighterV2";
  EXPECT_EQ(Protocol::deserialize<Fighter>(newer).name, "n");
  // A name of another known class builds that class and fails the type test.
  Json other = Json::parse(R"({"__className__":"RankChange","league":"Gold","currentRank":3})");
  EXPECT_THROW(Protocol::deserialize<Fighter>(other), TypeError);
  EXPECT_THROW(Protocol::deserialize<std::vector<std::string>>(other), TypeError);
  // A known class whose reader fails with a format error falls back to the requested type.
  Json badAccount = Json::parse(fighter);
  // The object still holds all the fields of a Fighter, so the second attempt can succeed once the
  // Account reader has failed on lastLoginAt.
  badAccount["__className__"] = "Account";
  badAccount["lastLoginAt"] = "not a date";
  EXPECT_EQ(Protocol::deserialize<Fighter>(badAccount).uuid, "u");
  Json nonText = Json::parse(fighter);
  nonText["__className__"] = 5;
  // Unlike an unknown name, a class name that is not a string is an error and does not fall back
  // to the requested type.
  EXPECT_THROW(Protocol::deserialize<Fighter>(nonText), TypeError);

  // List elements are dispatched one by one.
  const auto list =
      Protocol::decode<std::vector<Fighter>>(std::string("[") + fighter + "," + newer.dump() + "]");
  EXPECT_EQ(list.size(), 2u);
}

TEST(ClassNameDispatch, Envelopes) {
  // The class name "null" alone decides the result: it is an empty any, and the 5 in data is
  // ignored.
  EXPECT_FALSE(Protocol::decodeByClassName(R"({"className":"null","data":5})").has_value());
  EXPECT_EQ(
      std::any_cast<std::int64_t>(Protocol::decodeByClassName(R"({"className":"int","data":5})")),
      5);
  EXPECT_EQ(std::any_cast<Uuid>(
                Protocol::decodeByClassName(
                    R"({"className":"UuidValue","data":"3F2B8C1E-9D4A-4E6B-8A2F-1C0D5E7F9A3B"})"))
                .text(),
            "3f2b8c1e-9d4a-4e6b-8a2f-1c0d5e7f9a3b");
  try {
    Protocol::decodeByClassName(R"({"className":"Nope","data":{}})");
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "No deserialization found for type named Nope");
  }
  const auto exception = Protocol::decodeByClassName(
      R"({"className":"grivvet_signin.SignInException","data":{"reason":4,"message":"blocked"}})");
  // The module prefix selects the exception type, and isException must recognise it inside the any
  // so that a caller can tell an error from a result.
  ASSERT_TRUE(Protocol::isException(exception));
  EXPECT_EQ(std::any_cast<SignInException>(exception).reason, 4);
  // Sharing the beginning grivvet_signin is not enough; a different module name before the dot
  // must not reach the sign-in reader.
  EXPECT_THROW(
      Protocol::decodeByClassName(R"({"className":"grivvet_signin_idp.Anything","data":{}})"),
      FormatError);
  EXPECT_THROW(Protocol::decodeByClassName("[1,2"), FormatError);
  // Well-formed JSON that is not an envelope object gives the same FormatError as broken JSON.
  EXPECT_THROW(Protocol::decodeByClassName("7"), FormatError);
}

TEST(ClassNameDispatch, DeepNestingIsRefusedNotACrash) {
  std::string deep;
  for (int i = 0; i < 2000; ++i)
    deep +=
        R"({"__className__":"Fighter","uuid":"u","name":"n","species":"owl","level":1,"xp":0,"gold":0,"wins":0,"losses":0,"account":{"__className__":"Account","fighters":[)";
  // Each level opened a fighter, its account and a list, so "]}}" closes one level. This one
  // closes the innermost, with an empty list, and the loop from 1 closes the other 1999.
  deep += "]}}";
  for (int i = 1; i < 2000; ++i) deep += "]}}";
  EXPECT_THROW(Protocol::decode<Fighter>(deep), ProtocolError);
  // Here the depth is in bare arrays: parsing 100000 of them must not exhaust the stack, and the
  // outermost is no Fighter, hence the TypeError.
  EXPECT_THROW(Protocol::decode<Fighter>(std::string(100000, '[') + std::string(100000, ']')),
               TypeError);
}

}  // namespace
}  // namespace grivvet::protocol
