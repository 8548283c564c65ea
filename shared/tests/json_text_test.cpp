/*
 * Checks the two JSON entry points on good, malformed and very deeply nested text. parseJson
 * throws parse_error where parseJsonOrDiscarded returns a discarded value, so callers can choose
 * how to handle bad input. nested() builds the deep texts, and the limit must hold for arrays and
 * objects alike.
 */
#include "utils/json_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace grivvet {
namespace {

// `levels` nested arrays or objects ({"a":{"a":...}}) around a 1.
std::string nested(int levels, bool objects) {
  std::string text;
  // An object level takes six characters, five to open and one to close, and the 1 in the middle
  // adds one more. Arrays need only two per level.
  text.reserve(static_cast<std::size_t>(levels) * 6 + 1);
  for (int i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
  text += "1";
  for (int i = 0; i < levels; ++i) text += objects ? "}" : "]";
  return text;
}

TEST(JsonText, NestingUpToTheLimitParses) {
  for (const bool objects : {false, true}) {
    // The limit is inclusive: kMaxJsonDepth levels parse and one more throws.
    const auto j = parseJson(nested(kMaxJsonDepth, objects));
    EXPECT_EQ(j.is_object(), objects);
    EXPECT_THROW(parseJson(nested(kMaxJsonDepth + 1, objects)), nlohmann::json::parse_error);
  }
}

TEST(JsonText, DeepNestingIsAClearErrorWhereverItSits) {
  for (const int levels : {100'000, 1'000'000}) {
    for (const bool objects : {false, true}) {
      const std::string deep = nested(levels, objects);
      // Alone, as the last member of a record, and followed by another member.
      for (const std::string& text :
           {deep, "{\"__className__\":\"Fighter\",\"slots\":" + deep + "}",
            "{\"slots\":" + deep + ",\"name\":\"n\"}", "[" + deep + ",2]"}) {
        SCOPED_TRACE(::testing::Message() << levels << (objects ? " objects" : " arrays"));
        try {
          parseJson(text);
          // ADD_FAILURE records the failure and lets the remaining shapes run.
          ADD_FAILURE() << "parsed";
        } catch (const nlohmann::json::parse_error& e) {
          // Syntax errors have the same exception type, so the message is what proves that depth
          // was the cause.
          EXPECT_NE(std::string(e.what()).find("deeper than 128 levels"), std::string::npos)
              << e.what();
        }
        EXPECT_TRUE(parseJsonOrDiscarded(text).is_discarded());
        // The stream overload must apply the same limit as the string one.
        std::istringstream in(text);
        EXPECT_THROW(parseJson(in), nlohmann::json::parse_error);
      }
    }
  }
}

TEST(JsonText, ParsesLikeTheLibraryOtherwise) {
  const auto j = parseJson(R"({"b":[1,{"c":null}],"a":"x"})");
  EXPECT_EQ(j.dump(), R"({"b":[1,{"c":null}],"a":"x"})");  // member order kept
  EXPECT_THROW(parseJson("{\"a\":"), nlohmann::json::parse_error);
  EXPECT_THROW(parseJson(""), nlohmann::json::parse_error);
  EXPECT_TRUE(parseJsonOrDiscarded("[1,").is_discarded());
  // A number no double holds is a parse error too (the library calls it out of range).
  EXPECT_THROW(parseJson(R"({"a":1e400})"), nlohmann::json::parse_error);
  EXPECT_TRUE(parseJsonOrDiscarded(R"({"a":1e400,"b":null})").is_discarded());
  EXPECT_EQ(parseJsonOrDiscarded("[1]").size(), 1u);
}

}  // namespace
}  // namespace grivvet
