/*
 * Checks two small helpers: fills that overwrite a range of a float, integer or byte buffer, and
 * the phase count worked out from a host's speed multiplier and time scale.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <stdexcept>
#include <vector>

#include "fx/sim_phase_budget.h"
#include "fx/typed_fill.h"
#include "fx_test_support.h"

using namespace grivvet;
using namespace grivvet::fx;

TEST(TypedFill, RangesAndSharedBuffer) {
  std::vector<float> f(5000, 7.f);
  zeroFloat32(f, 0, 5000);
  EXPECT_EQ(f[4999], 0.f);
  std::vector<float> g(200, 7.f);
  zeroFloat32(g, 10, 110);
  EXPECT_EQ(g[9], 7.f);
  EXPECT_EQ(g[10], 0.f);
  EXPECT_EQ(g[109], 0.f);
  EXPECT_EQ(g[110], 7.f);
  EXPECT_GE(zeroFloat32BufferSize(), 5000u);  // never shrinks
  zeroFloat32(g, 50, 50);                     // nothing
  zeroFloat32(g, 50, 40);                     // negative count: nothing
  // The start at 150 is valid and only the end lies past the 200 elements, so the range has to be
  // checked before the first write.
  EXPECT_THROW(zeroFloat32(g, 150, 250), std::out_of_range);
  EXPECT_EQ(g[199], 7.f);  // nothing written by the failed call
  std::vector<float> d(4, 0.f);
  fillFloat32(d, 3);
  EXPECT_EQ(d, (std::vector<float>{10000.f, 10000.f, 10000.f, 0.f}));
  std::vector<std::int32_t> ints(3, 9);
  zeroInt32(ints, 2);
  EXPECT_EQ(ints, (std::vector<std::int32_t>{0, 0, 9}));
  std::vector<std::uint8_t> bytes(2, 9);
  EXPECT_THROW(zeroUint8(bytes, 3), std::out_of_range);
}

TEST(SimPhaseBudget, FromSpeedAndTimeScale) {
  EXPECT_EQ(simPhaseBudget(nullptr), 1);
  struct Host : fxtest::FakeHostGame {
    double speed = 1.75;
    double speedMultiplier() const override { return speed; }
  } host;
  // A speed of 1.75 takes 2 phases; a time scale of 0.1 brings that down to 1 and not to 0.
  EXPECT_EQ(simPhaseBudget(&host), 2);
  host.setTimeScale(0.1);
  EXPECT_EQ(simPhaseBudget(&host), 1);
}
