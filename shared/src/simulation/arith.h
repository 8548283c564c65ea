#pragma once
// Integer arithmetic of the rules: 64-bit signed values, rounding halves away from zero, and
// overflow checks for values that grow with outside input (levels, stacked bonuses).

#include <cmath>
#include <cstdint>

namespace grivvet {

[[noreturn]] void throwArithmeticOverflow();

namespace detail {
// 2^63 is exactly representable; every double below it converts without overflow.
inline constexpr double kTwoPow63 = 9223372036854775808.0;
inline std::int64_t toInt64Checked(double v) {
  if (!(v < kTwoPow63 && v >= -kTwoPow63)) throwArithmeticOverflow();  // also catches NaN
  return static_cast<std::int64_t>(v);
}
}  // namespace detail

// Real to integer, halves away from zero (2.5 -> 3, -2.5 -> -3). Throws std::overflow_error when
// the value is not finite or lies outside the 64-bit range.
inline std::int64_t roundHalfAway(double value) {
  return detail::toInt64Checked(std::round(value));
}

// Real to integer toward zero, with the same range check.
inline std::int64_t truncToInt(double value) {
  return detail::toInt64Checked(std::trunc(value));
}

// Overflow-checked sum and product; throw std::overflow_error instead of wrapping.
inline std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) throwArithmeticOverflow();
  return r;
}
inline std::int64_t checkedMul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throwArithmeticOverflow();
  return r;
}

}  // namespace grivvet
