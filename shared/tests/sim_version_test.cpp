/*
 * Checks which recorded versions can be replayed: those whose text reads as a number up to 1.91,
 * and missing or unparsable ones.
 */
#include "logic/sim_version.h"

#include <gtest/gtest.h>

namespace grivvet {
namespace {

TEST(SimVersion, GateReadsVersionsNumerically) {
  struct Case {
    std::optional<std::string_view> version;
    bool replays;
  };
  // Versions compare as decimals, not part by part: 1.100 equals 1.1 and passes, while 1.92 is too
  // high. NaN is refused although it is no larger.
  const Case cases[] = {
      {std::nullopt, true}, {"", true},      {"abc", true},           {"1.9.1", true},
      {"1.91x", true},      {" 1.5", true},  {"1.91", true},          {"1.5", true},
      {"1.9", true},        {"1.910", true}, {"1.100", true},         {"1.92", false},
      {"2", false},         {"10", false},   {"NaN", false},          {"nan", false},
      {"inf", false},       {"-3", true},    {"1.9100000001", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SimVersion::canReplay(c.version), c.replays) << (c.version ? *c.version : "<none>");
}

}  // namespace
}  // namespace grivvet
