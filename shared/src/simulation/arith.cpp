#include "simulation/arith.h"

#include <cmath>
#include <stdexcept>

namespace grivvet {
namespace {

// 2^63 is exactly representable; every double below it converts without overflow.
constexpr double kTwoPow63 = 9223372036854775808.0;

std::int64_t toInt64Checked(double v) {
  if (!std::isfinite(v) || v >= kTwoPow63 || v < -kTwoPow63)
    throw std::overflow_error("value out of the 64-bit integer range");
  return static_cast<std::int64_t>(v);
}

}  // namespace

std::int64_t roundHalfAway(double value) { return toInt64Checked(std::round(value)); }

std::int64_t truncToInt(double value) { return toInt64Checked(std::trunc(value)); }

std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) throw std::overflow_error("integer overflow");
  return r;
}

std::int64_t checkedMul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throw std::overflow_error("integer overflow");
  return r;
}

}  // namespace grivvet
