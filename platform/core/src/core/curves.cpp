/*
 * Evaluates easing curves. Curve::transform clamps progress, maps it through the curve's window,
 * then calls a plain function or evaluates a cubic Bezier. For a Bezier, progress is an x
 * coordinate, so solveBezierX first finds the parameter s and bezierAt then gives y there. The
 * named curves at the end hold either control points or a pointer to one of the formulas, which
 * rely on transform having clamped t.
 */
#include "core/curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace grivvet {

namespace {

// Value of one coordinate of a cubic Bezier from 0 to 1 with inner points a and b at parameter s.
double bezierAt(double a, double b, double s) {
  const double u = 1.0 - s;
  return 3.0 * u * u * s * a + 3.0 * u * s * s * b + s * s * s;
}

// Derivative of bezierAt in s. At s = 0 it is 3a, so a curve with x1 = 0 starts flat, where a
// Newton step would divide by zero.
double bezierSlope(double a, double b, double s) {
  const double u = 1.0 - s;
  return 3.0 * u * u * a + 6.0 * u * s * (b - a) + 3.0 * s * s * (1.0 - b);
}

// The parameter s at which the x coordinate equals x: Newton steps, then bisection when the
// slope is too flat to trust (x(s) is monotonic for x1, x2 in [0, 1]).
double solveBezierX(double x1, double x2, double x) {
  double s = x;
  for (int i = 0; i < 8; ++i) {
    const double err = bezierAt(x1, x2, s) - x;
    if (std::abs(err) < 1e-9) return s;
    const double slope = bezierSlope(x1, x2, s);
    if (std::abs(slope) < 1e-6) break;
    s -= err / slope;
  }
  // Also reached when eight Newton steps do not converge. It starts over from the full bracket
  // because those steps may have left [0, 1].
  double lo = 0.0, hi = 1.0;
  s = x;
  for (int i = 0; i < 60; ++i) {
    const double v = bezierAt(x1, x2, s);
    if (std::abs(v - x) < 1e-12) break;
    if (v < x)
      lo = s;
    else
      hi = s;
    s = 0.5 * (lo + hi);
  }
  return s;
}

constexpr double kElasticPeriod = 0.4;

double elasticInFn(double t) {
  // The ends are pinned because the formula misses 0 slightly: at t = 0 it gives about -0.00098.
  if (t <= 0.0 || t >= 1.0) return t <= 0.0 ? 0.0 : 1.0;
  const double s = kElasticPeriod / 4.0;
  return -std::pow(2.0, 10.0 * (t - 1.0)) *
         std::sin((t - 1.0 - s) * 2.0 * std::numbers::pi / kElasticPeriod);
}

double elasticOutFn(double t) {
  if (t <= 0.0 || t >= 1.0) return t <= 0.0 ? 0.0 : 1.0;
  const double s = kElasticPeriod / 4.0;
  return std::pow(2.0, -10.0 * t) * std::sin((t - s) * 2.0 * std::numbers::pi / kElasticPeriod) +
         1.0;
}

double bounceOutFn(double t) {
  if (t < 1.0 / 2.75) return 7.5625 * t * t;
  if (t < 2.0 / 2.75) {
    t -= 1.5 / 2.75;
    return 7.5625 * t * t + 0.75;
  }
  if (t < 2.5 / 2.75) {
    t -= 2.25 / 2.75;
    return 7.5625 * t * t + 0.9375;
  }
  t -= 2.625 / 2.75;
  return 7.5625 * t * t + 0.984375;
}

double bounceInOutFn(double t) {
  if (t < 0.5) return (1.0 - bounceOutFn(1.0 - t * 2.0)) * 0.5;
  return bounceOutFn(t * 2.0 - 1.0) * 0.5 + 0.5;
}

double easeInQuadFn(double t) {
  return t * t;
}
double easeOutQuadFn(double t) {
  return 1.0 - (1.0 - t) * (1.0 - t);
}
double easeInOutSineFn(double t) {
  return (1.0 - std::cos(std::numbers::pi * t)) / 2.0;
}

}  // namespace

double Curve::identity(double t) {
  return t;
}

double Curve::transform(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  if (begin_ != 0.0 || end_ != 1.0) {
    // Testing the end first makes an empty window a step to 1, and the division below never sees a
    // zero span.
    if (t >= end_) return 1.0;
    if (t <= begin_) return 0.0;
    t = (t - begin_) / (end_ - begin_);
  }
  switch (kind_) {
    case Kind::Function:
      return function_(t);
    case Kind::Bezier:
      if (t == 0.0 || t == 1.0) return t;
      return bezierAt(bezier_.y1, bezier_.y2, solveBezierX(bezier_.x1, bezier_.x2, t));
  }
  return t;
}

namespace Curves {
// constinit turns an initialiser that needs run time into a compile error. The extern declarations
// in the header give these const objects external linkage.
constinit const Curve linear;
constinit const Curve easeIn = Curve::cubic(0.42, 0.0, 1.0, 1.0);
constinit const Curve easeOut = Curve::cubic(0.0, 0.0, 0.58, 1.0);
constinit const Curve easeInOut = Curve::cubic(0.42, 0.0, 0.58, 1.0);
constinit const Curve easeInQuad(&easeInQuadFn);
constinit const Curve easeOutQuad(&easeOutQuadFn);
constinit const Curve easeInCubic = Curve::cubic(0.55, 0.055, 0.675, 0.19);
constinit const Curve easeOutCubic = Curve::cubic(0.215, 0.61, 0.355, 1.0);
constinit const Curve easeInOutCubic = Curve::cubic(0.645, 0.045, 0.355, 1.0);
constinit const Curve easeOutQuart = Curve::cubic(0.165, 0.84, 0.44, 1.0);
constinit const Curve easeInBack = Curve::cubic(0.6, -0.28, 0.735, 0.045);
constinit const Curve easeOutBack = Curve::cubic(0.175, 0.885, 0.32, 1.275);
constinit const Curve elasticIn(&elasticInFn);
constinit const Curve elasticOut(&elasticOutFn);
constinit const Curve bounceOut(&bounceOutFn);
constinit const Curve bounceInOut(&bounceInOutFn);
constinit const Curve easeInOutSine(&easeInOutSineFn);
}  // namespace Curves

}  // namespace grivvet
