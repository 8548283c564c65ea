/*
 * Covers the arithmetic that fighter stats rest on: the factor a level gives, scaling and adding
 * of stat blocks, their JSON form, and the checked integer helpers. Scaling multiplies by the
 * level factor and rounds halves away from zero, leaving energy as it was. Results that do not fit
 * 64 bits raise an exception instead of wrapping.
 */
#include "simulation/stats.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

#include "models/json_read.h"
#include "simulation/arith.h"

namespace grivvet {
namespace {

using Json = nlohmann::ordered_json;

TEST(LevelScalingFactor, FollowsTheTableAcrossTheKnee) {
  struct Case {
    std::int64_t level;
    double factor;
  };
  // Levels below 1 count as 1. Up to level 3 each level adds 0.5; beyond it the figures follow 2 +
  // 0.5 x ln(level - 2), so level 4 gives 2 + 0.3466.
  const Case cases[] = {{-7, 1.0},   {0, 1.0},    {1, 1.0},     {2, 1.5},     {3, 2.0},
                        {4, 2.3466}, {5, 2.5493}, {10, 3.0397}, {100, 4.2925}};
  // The tolerance is half a unit of the fourth decimal, the precision of the table.
  for (const Case& c : cases)
    EXPECT_NEAR(Stats::getLevelScalingFactor(c.level), c.factor, 5e-5) << "level " << c.level;
  EXPECT_EQ(Stats::getLevelScalingFactor(3), 2.0);
}

TEST(Stats, ScaleRoundsHalfAwayFromZeroAndKeepsEnergy) {
  const Stats s{100, 12, -5, 7, 80};
  EXPECT_EQ(s.scale(1.0), s);
  // 100 x 2.5493 = 254.93; -5 x 1.5 = -7.5 rounds away from zero; 7 x 1.5 = 10.5 -> 11.
  EXPECT_EQ(s.scale(Stats::getLevelScalingFactor(5)).health, 255);
  EXPECT_EQ(s.scale(1.5), (Stats{150, 18, -8, 11, 80}));
}

TEST(Stats, AddsFieldByField) {
  EXPECT_EQ((Stats{1, 2, 3, 4, 5} + Stats{10, -20, 30, -40, 50}), (Stats{11, -18, 33, -36, 55}));
}

TEST(Stats, JsonKeepsKeyOrderAndDefaultsEnergyTo100) {
  const Stats s{110, 12, 9, 6, 80};
  EXPECT_EQ(s.toJson().dump(), R"({"health":110,"attack":12,"defense":9,"speed":6,"energy":80})");
  EXPECT_EQ(Stats::fromJson(s.toJson()), s);
  EXPECT_EQ(Stats::fromJson(Json::parse(R"({"health":1,"attack":2,"defense":3,"speed":4})")).energy,
            100);
  // An explicit null counts as missing and gives the same default.
  EXPECT_EQ(
      Stats::fromJson(Json::parse(R"({"health":1,"attack":2,"defense":3,"speed":4,"energy":null})"))
          .energy,
      100);
}

TEST(Stats, FromJsonRejectsMissingAndMistypedFields) {
  // A whole number written as 2.0 is still refused, and 18446744073709551615 is refused because it
  // exceeds the signed 64-bit range.
  const char* bad[] = {
      R"({"attack":2,"defense":3,"speed":4})",
      R"({"health":1.5,"attack":2,"defense":3,"speed":4})",
      R"({"health":"1","attack":2,"defense":3,"speed":4})",
      R"({"health":1,"attack":2,"defense":3,"speed":4,"energy":2.0})",
      R"({"health":18446744073709551615,"attack":2,"defense":3,"speed":4})",
      R"([1,2,3,4])",
  };
  for (const char* text : bad)
    EXPECT_THROW(Stats::fromJson(Json::parse(text)), DecodeError) << text;
}

TEST(Arith, RoundsHalfAwayAndRefusesOutOfRange) {
  EXPECT_EQ(roundHalfAway(2.5), 3);
  EXPECT_EQ(roundHalfAway(-2.5), -3);
  EXPECT_EQ(roundHalfAway(59.4), 59);
  EXPECT_EQ(truncToInt(-3.9), -3);
  // 1e19 lies above the 64-bit maximum of about 9.22e18, and NaN has no integer value, so both
  // must be caught before the conversion.
  EXPECT_THROW(roundHalfAway(1e19), std::overflow_error);
  EXPECT_THROW(roundHalfAway(std::numeric_limits<double>::quiet_NaN()), std::overflow_error);
  EXPECT_THROW(checkedAdd(std::numeric_limits<std::int64_t>::max(), 1), std::overflow_error);
  // The product would be 2 to the power 80.
  EXPECT_THROW(checkedMul(std::int64_t{1} << 40, std::int64_t{1} << 40), std::overflow_error);
}

}  // namespace
}  // namespace grivvet
