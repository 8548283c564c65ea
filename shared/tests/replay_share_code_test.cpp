/*
 * Pins the text form of a replay share code: an id, a hyphen, and sixteen lower-case hex digits
 * cut from a SHA-256 digest over the prefix and both numbers.
 */
#include "utils/replay_share_code.h"

#include <gtest/gtest.h>

#include <regex>

namespace grivvet {
namespace {

TEST(ReplayShareCode, TokenIsSixteenLowerHexDigitsAndStable) {
  const std::regex hex16("[0-9a-f]{16}");
  EXPECT_TRUE(std::regex_match(ReplayShareCode::token(42, 7), hex16));
  EXPECT_EQ(ReplayShareCode::token(42, 7), ReplayShareCode::token(42, 7));
  EXPECT_NE(ReplayShareCode::token(42, 7), ReplayShareCode::token(42, 8));
  EXPECT_NE(ReplayShareCode::token(42, 7), ReplayShareCode::token(43, 7));
  EXPECT_EQ(ReplayShareCode::prefix().size(), 7u);
}

TEST(ReplayShareCode, EncodeIsIdHyphenToken) {
  EXPECT_EQ(ReplayShareCode::encode(0, 0), "0-" + ReplayShareCode::token(0, 0));
  // Searching backwards from position 0 makes this a starts-with test; the id keeps its minus
  // sign.
  EXPECT_EQ(ReplayShareCode::encode(-5, 9).rfind("-5-", 0), 0u);
}

TEST(ReplayShareCode, MatchesKnownDigestsForDefaultPrefix) {
  // The literals below hold for this prefix alone, so another configuration skips them.
  if (ReplayShareCode::prefix() != "grvlg01") GTEST_SKIP() << "configured with another prefix";
  // sha256("grvlg0142:-7") and sha256("grvlg010:0"), first 16 hex digits.
  EXPECT_EQ(ReplayShareCode::token(42, -7), "65aff542d8913091");
  EXPECT_EQ(ReplayShareCode::encode(0, 0), "0-a9c5290cf8dbb4cb");
}

}  // namespace
}  // namespace grivvet
