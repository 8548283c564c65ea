#pragma once
// Integer arithmetic of the rules: 64-bit signed values, rounding halves away from zero, and
// overflow checks for values that grow with outside input (levels, stacked bonuses).

#include <cstdint>

namespace grivvet {

// Real to integer, halves away from zero (2.5 -> 3, -2.5 -> -3). Throws std::overflow_error when
// the value is not finite or lies outside the 64-bit range.
std::int64_t roundHalfAway(double value);

// Real to integer toward zero, with the same range check.
std::int64_t truncToInt(double value);

// Overflow-checked sum and product; throw std::overflow_error instead of wrapping.
std::int64_t checkedAdd(std::int64_t a, std::int64_t b);
std::int64_t checkedMul(std::int64_t a, std::int64_t b);

}  // namespace grivvet
