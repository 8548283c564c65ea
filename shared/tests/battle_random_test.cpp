/*
 * Pins the exact output of BattleRandom: first the raw 64-bit values, then bounded draws, then the
 * bounds it refuses. Each sequence starts from a fresh generator, so the expected numbers depend
 * on the seed, the bound and the number of draws alone.
 */
#include "simulation/battle_random.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace grivvet {
namespace {

// Reference values from an independent implementation of the documented algorithm.
TEST(BattleRandom, MatchesTheDocumentedGenerator) {
  BattleRandom zero(0);
  EXPECT_EQ(zero.next(), 0x99ec5f36cb75f2b4ULL);
  EXPECT_EQ(zero.next(), 0xbf6e1f784956452aULL);
  EXPECT_EQ(zero.next(), 0x1a5f849d4933e6e0ULL);
  BattleRandom negative(-1);
  EXPECT_EQ(negative.next(), 0x8f5520d52a7ead08ULL);

  auto draws = [](int64_t seed, int64_t bound, int n) {
    BattleRandom r(seed);
    std::vector<int64_t> out;
    for (int i = 0; i < n; ++i) out.push_back(r.nextInt(bound));
    return out;
  };
  EXPECT_EQ(draws(42, 100, 10), (std::vector<int64_t>{8, 37, 68, 92, 99, 76, 71, 85, 76, 58}));
  // Same seed as the row above, scaled to the smaller bound: 37 of 100 becomes 2 of 6 and 92
  // becomes 5, so the draws are not remainders.
  EXPECT_EQ(draws(42, 6, 10), (std::vector<int64_t>{0, 2, 4, 5, 5, 4, 4, 5, 4, 3}));
  EXPECT_EQ(draws(12345, 3, 10), (std::vector<int64_t>{2, 0, 2, 0, 1, 0, 0, 0, 1, 2}));
  // A bound whose rejection zone is a quarter of the range: 6 values take 8 raw outputs.
  EXPECT_EQ(
      draws(7, 3LL << 61, 6),
      (std::vector<int64_t>{4846258151560678497LL, 1928269721375543502LL, 5808147339934739864LL,
                            6037439055838090395LL, 420254273381114143LL, 722437603611755698LL}));
}

// Zero and negative bounds must throw, since no value lies in 0 to bound - 1.
TEST(BattleRandom, BoundOfOneAlwaysGivesZeroAndBadBoundsThrow) {
  BattleRandom r(99);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(r.nextInt(1), 0);
  EXPECT_THROW(r.nextInt(0), std::invalid_argument);
  EXPECT_THROW(r.nextInt(-3), std::invalid_argument);
}

}  // namespace
}  // namespace grivvet
