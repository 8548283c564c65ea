#pragma once
// The plain side of double_lanes.h: each lane helper for one double at a time, and LaneIo<double>.
// Light enough for headers whose formulas are templates over their number type.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace grivvet {

inline bool lanesAll(bool m) {
  return m;
}
inline bool lanesAny(bool m) {
  return m;
}
// Lane k's bit (1 << k) set where the mask holds.
inline int lanesBits(bool m) {
  return m ? 1 : 0;
}
inline double lanesSelect(bool m, double yes, double no) {
  return m ? yes : no;
}
inline double lanesMin(double a, double b) {
  return std::min(a, b);
}
inline double lanesMax(double a, double b) {
  return std::max(a, b);
}
inline std::int32_t lanesMin(std::int32_t a, std::int32_t b) {
  return std::min(a, b);
}
inline std::int32_t lanesMax(std::int32_t a, std::int32_t b) {
  return std::max(a, b);
}
inline double lanesClamp(double v, double lo, double hi) {
  return std::clamp(v, lo, hi);
}
inline double lanesAbs(double v) {
  return std::abs(v);
}
inline double lanesFloor(double v) {
  return std::floor(v);
}
inline double lanesSqrt(double v) {
  return std::sqrt(v);
}
// The int conversion: towards zero.
inline int lanesTruncate(double v) {
  return int(v);
}
inline double lanesDouble(std::int32_t a) {
  return double(a);
}
// Towards zero, as a double (exact while it fits 64 bits).
inline double lanesTowardZero(double v) {
  return double(std::int64_t(v));
}
inline bool lanesIndexMask(bool m) {
  return m;
}
inline std::int32_t lanesSelect(bool m, std::int32_t yes, std::int32_t no) {
  return m ? yes : no;
}
// How many of the masks hold.
template <class... More>
std::int32_t lanesCount(bool m, More... more) {
  return (std::int32_t(m) + ... + std::int32_t(more));
}

template <class D>
struct LaneIo;

template <>
struct LaneIo<double> {
  static constexpr int width = 1;
  using Index = std::int32_t;
  static double load(const double* p) { return *p; }
  static double load(const float* p) { return double(*p); }
  static Index loadIndex(const std::int32_t* p) { return *p; }
  static Index loadIndex(const std::uint16_t* p) { return *p; }
  static Index gatherIndex(const std::int32_t* table, Index i) { return table[i]; }
  static Index gatherIndex(const std::uint16_t* table, Index i) { return table[i]; }
  // Whole number c, or c + k in lane k.
  static Index indexFrom(std::int32_t c) { return c; }
  static double gather(const float* table, Index i) { return double(table[i]); }
  static double gather(const double* table, Index i) { return table[i]; }
  // Entry i of a table of eight words.
  static Index pickOfEight(const std::uint32_t* table, Index i) { return Index(table[i]); }
  // Column c, or c + k in lane k.
  static double from(int c) { return double(c); }
  static void store(double* p, double v) { *p = v; }
  static void storeIndex(std::int32_t* p, Index v) { *p = v; }
  // Whole numbers as 32-bit words at any byte address.
  static void storeWords(std::uint8_t* p, Index v) { std::memcpy(p, &v, 4); }
  // Position `at` of a row kept at its even positions: an even one reads even[at / 2], an odd one
  // the mean of the two either side.
  static double halfSteps(const double* even, int at) {
    const int k = at >> 1;
    return (at & 1) == 0 ? even[k] : (even[k] + even[k + 1]) * 0.5;
  }
  // Each value added to the float where kept.
  static void addKeptFloats(float* p, double v, bool keep) {
    if (keep) *p += float(v);
  }
  // Each value's low byte where kept, else 0.
  static void storeKeptBytes(std::uint8_t* p, Index v, bool keep) {
    *p = keep ? std::uint8_t(v) : std::uint8_t(0);
  }
};

}  // namespace grivvet
