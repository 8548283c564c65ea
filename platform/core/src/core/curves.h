#pragma once
// Timing curves shared by the UI toolkit's animations and the game engine's effects.
//
// A Curve maps progress t in [0, 1] to an eased value; back, elastic and bounce curves may leave
// [0, 1] in between, but every curve maps 0 to 0 and 1 to 1. Curves are small values: copy them.

namespace grivvet {

class Curve {
 public:
  using Function = double (*)(double);

  // The identity curve.
  constexpr Curve() : function_(&identity) {}
  // A curve computed by a plain function of t.
  constexpr explicit Curve(Function function) : function_(function ? function : &identity) {}

  // The standard cubic Bezier timing curve from (0, 0) to (1, 1) through the inner control
  // points (x1, y1) and (x2, y2); x1 and x2 are clamped to [0, 1].
  static constexpr Curve cubic(double x1, double y1, double x2, double y2) {
    Curve c;
    c.kind_ = Kind::Bezier;
    c.function_ = nullptr;
    c.bezier_ = {x1 < 0 ? 0 : (x1 > 1 ? 1 : x1), y1, x2 < 0 ? 0 : (x2 > 1 ? 1 : x2), y2};
    return c;
  }
  // 0 before begin, 1 after end and inner((t - begin) / (end - begin)) between.
  static constexpr Curve interval(double begin, double end, const Curve& inner = Curve()) {
    Curve c = inner;
    const double span = end - begin;
    c.begin_ = begin + inner.begin_ * span;
    c.end_ = begin + inner.end_ * span;
    return c;
  }

  // The eased value at t. t outside [0, 1] is clamped first.
  double transform(double t) const;
  double operator()(double t) const { return transform(t); }

 private:
  static double identity(double t);

  struct Bezier {
    double x1, y1, x2, y2;
  };
  enum class Kind { Function, Bezier };

  Kind kind_ = Kind::Function;
  Function function_ = nullptr;
  Bezier bezier_{};
  // The window of t that the shape spans (see interval); [0, 1] for a plain curve.
  double begin_ = 0.0;
  double end_ = 1.0;
};

// The named curves, constant-initialised (safe to use from other static initialisers).
namespace Curves {
extern const Curve linear;
extern const Curve easeIn;          // (0.42, 0) (1, 1)
extern const Curve easeOut;         // (0, 0) (0.58, 1)
extern const Curve easeInOut;       // (0.42, 0) (0.58, 1)
extern const Curve easeInQuad;      // t^2
extern const Curve easeOutQuad;     // 1 - (1 - t)^2
extern const Curve easeInCubic;     // (0.55, 0.055) (0.675, 0.19)
extern const Curve easeOutCubic;    // (0.215, 0.61) (0.355, 1)
extern const Curve easeInOutCubic;  // (0.645, 0.045) (0.355, 1)
extern const Curve easeOutQuart;    // (0.165, 0.84) (0.44, 1)
extern const Curve easeInBack;      // (0.6, -0.28) (0.735, 0.045)
extern const Curve easeOutBack;     // (0.175, 0.885) (0.32, 1.275): overshoots 1
extern const Curve elasticIn;       // -2^(10(t - 1)) sin((t - 1 - p/4) 2 pi / p), p = 0.4
extern const Curve elasticOut;      // 2^(-10 t) sin((t - p/4) 2 pi / p) + 1, p = 0.4
extern const Curve bounceOut;       // the standard four-bounce curve (7.5625 t^2 pieces)
extern const Curve bounceInOut;     // bounce-in for the first half, bounce-out for the second
extern const Curve easeInOutSine;   // (1 - cos(pi t)) / 2
}  // namespace Curves

}  // namespace grivvet
