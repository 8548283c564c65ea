#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/curves.h"

using namespace grivvet;

namespace {

// x(s) and y(s) of a unit cubic Bezier, to check a curve against its own control points.
double bez(double a, double b, double s) {
  const double u = 1 - s;
  return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

struct BezierCase {
  const char* name;
  const Curve* curve;
  double x1, y1, x2, y2;
};

}  // namespace

TEST(Curves, BezierCurvesFollowTheirControlPoints) {
  const BezierCase cases[] = {
      {"easeIn", &Curves::easeIn, 0.42, 0, 1, 1},
      {"easeOut", &Curves::easeOut, 0, 0, 0.58, 1},
      {"easeInOut", &Curves::easeInOut, 0.42, 0, 0.58, 1},
      {"easeInCubic", &Curves::easeInCubic, 0.55, 0.055, 0.675, 0.19},
      {"easeOutCubic", &Curves::easeOutCubic, 0.215, 0.61, 0.355, 1},
      {"easeInOutCubic", &Curves::easeInOutCubic, 0.645, 0.045, 0.355, 1},
      {"easeOutQuart", &Curves::easeOutQuart, 0.165, 0.84, 0.44, 1},
      {"easeInBack", &Curves::easeInBack, 0.6, -0.28, 0.735, 0.045},
      {"easeOutBack", &Curves::easeOutBack, 0.175, 0.885, 0.32, 1.275},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(c.curve->transform(0), 0);
    EXPECT_DOUBLE_EQ(c.curve->transform(1), 1);
    // Sample the parametric curve and ask the curve for y at that x.
    for (int i = 1; i < 20; ++i) {
      const double s = i / 20.0;
      EXPECT_NEAR(c.curve->transform(bez(c.x1, c.x2, s)), bez(c.y1, c.y2, s), 1e-6);
    }
  }
}

TEST(Curves, KnownValues) {
  // Symmetric curves pass through the middle.
  EXPECT_NEAR(Curves::easeInOut(0.5), 0.5, 1e-9);
  EXPECT_NEAR(Curves::easeInOutSine(0.5), 0.5, 1e-12);
  EXPECT_NEAR(Curves::bounceInOut(0.5), 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(Curves::linear(0.3), 0.3);
  EXPECT_DOUBLE_EQ(Curves::easeInQuad(0.5), 0.25);
  EXPECT_DOUBLE_EQ(Curves::easeOutQuad(0.5), 0.75);
  EXPECT_NEAR(Curves::easeInOutSine(0.25), (1 - std::cos(std::numbers::pi / 4)) / 2, 1e-12);
  // Overshoot and undershoot of the back curves.
  EXPECT_GT(Curves::easeOutBack(0.6), 1.0);
  EXPECT_LT(Curves::easeInBack(0.2), 0.0);
  // Elastic with period 0.4: at t = 0.1 the sine is 0, so the value is exactly 1.
  EXPECT_NEAR(Curves::elasticOut(0.1), 1.0, 1e-12);
  EXPECT_NEAR(Curves::elasticOut(0.2), std::pow(2, -2.0) + 1, 1e-12);
  EXPECT_NEAR(Curves::elasticIn(0.8),
              -std::pow(2, -2.0) * std::sin(-0.3 * 2 * std::numbers::pi / 0.4), 1e-12);
  EXPECT_NEAR(Curves::elasticIn(0.9), 0.0, 1e-12);
  // Bounce-out: the first arc lands at 1 / 2.75, the later arcs peak at 1.
  EXPECT_NEAR(Curves::bounceOut(1 / 2.75), 1.0, 1e-12);
  EXPECT_NEAR(Curves::bounceOut(1.5 / 2.75), 0.75, 1e-12);
  EXPECT_NEAR(Curves::bounceOut(0.2), 7.5625 * 0.04, 1e-12);
  for (const Curve* c : {&Curves::elasticIn, &Curves::elasticOut, &Curves::bounceOut,
                         &Curves::bounceInOut, &Curves::easeInOutSine}) {
    EXPECT_DOUBLE_EQ(c->transform(0), 0);
    EXPECT_DOUBLE_EQ(c->transform(1), 1);
  }
}

TEST(Curves, InputIsClamped) {
  EXPECT_DOUBLE_EQ(Curves::easeOutBack(-1), 0);
  EXPECT_DOUBLE_EQ(Curves::easeOutBack(2), 1);
  EXPECT_DOUBLE_EQ(Curves::elasticOut(5), 1);
}

TEST(Curves, Interval) {
  const Curve c = Curve::interval(0.2, 0.6, Curves::easeInQuad);
  EXPECT_DOUBLE_EQ(c(0.1), 0);
  EXPECT_DOUBLE_EQ(c(0.2), 0);
  EXPECT_DOUBLE_EQ(c(0.4), 0.25);
  EXPECT_DOUBLE_EQ(c(0.6), 1);
  EXPECT_DOUBLE_EQ(c(0.9), 1);
  // A copy shares the same inner curve.
  const Curve copy = c;
  EXPECT_DOUBLE_EQ(copy(0.4), 0.25);
}
