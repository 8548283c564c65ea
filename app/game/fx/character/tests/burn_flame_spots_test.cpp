/*
 * Checks the flame spot table: thirty points, each within 0.36 by 0.16 of the centre, sampled
 * later ones farther out than earlier ones, and one list that repeated calls share by reference.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fx/character/burn_flame_spots.h"

using namespace grivvet::game;

TEST(BurnFlameSpots, ThirtyFixedSpotsWithinTheBedGrowingOutward) {
  const auto& spots = burnFlameSpots();
  ASSERT_EQ(spots.size(), 30u);
  for (const QPointF& p : spots) {
    EXPECT_LE(std::abs(p.x()), 0.36);
    EXPECT_LE(std::abs(p.y()), 0.16);
  }
  // Later spots lie farther out on the ellipse.
  auto reach = [](QPointF p) { return std::hypot(p.x() / 0.36, p.y() / 0.15); };
  EXPECT_LT(reach(spots[0]), reach(spots[29]));
  EXPECT_LT(reach(spots[2]), reach(spots[20]));
  EXPECT_EQ(&spots, &burnFlameSpots());
}
