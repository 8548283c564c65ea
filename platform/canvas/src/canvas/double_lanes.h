#pragma once
// A formula written once over its number type: as plain doubles, one value at a time, and as
// DoubleLanes, four values in one AVX2 register. Both give the same bits: the lanes take the same
// IEEE operations in the same order (no fused multiply-add), lanesMin / lanesMax pick as std::min
// / std::max do, a comparison gives a mask (bool for doubles) that lanesSelect, lanesAll and
// lanesAny read. Whole numbers (table indices, rows, runs) travel as IndexLanes (int32_t for
// doubles), whose comparisons give an IndexMask. LaneIo<D> reads and writes a number type's values;
// withLanes runs a kernel on the widest type the processor has (asking cpuHasAvx2), so a kernel's
// file need not ask.
//
// A kernel's formula is a template over D; the AVX2 route inlines every call of the kernel into
// one AVX2 function (flatten), since GCC inlines AVX2 intrinsics only into AVX2 functions. The
// build has no FMA target and no -ffast-math, so nothing fuses or reorders the operations.

#include <cstdint>
#include <utility>

#include "canvas/avx2_pixels.h"
#include "canvas/lane_math.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "canvas/indexed_lanes.h"

#define GRIVVET_LANES __attribute__((target("avx2"))) inline

namespace grivvet {

// Four doubles; a double converts to four copies of itself. The lanes are kept as plain doubles
// between operations: a function without AVX2 (a formula when it is not inlined, as in an
// unoptimised build) passes and returns these as memory, as the AVX2 operations do, where an
// __m256d member would travel in registers on one side only. Once inlined, the copies go.
struct DoubleLanes {
  double lane[4];
  GRIVVET_LANES DoubleLanes(double d) { _mm256_storeu_pd(lane, _mm256_set1_pd(d)); }
  GRIVVET_LANES explicit DoubleLanes(__m256d v) { _mm256_storeu_pd(lane, v); }
  GRIVVET_LANES __m256d v() const { return _mm256_loadu_pd(lane); }
};
// Each lane all ones where its comparison held.
struct LaneMask {
  double lane[4];
  GRIVVET_LANES explicit LaneMask(__m256d v) { _mm256_storeu_pd(lane, v); }
  GRIVVET_LANES __m256d v() const { return _mm256_loadu_pd(lane); }
};
// Four 32-bit whole numbers: lattice cells and table indices (an SSE register, which every
// x86-64 function passes alike).
struct IndexLanes {
  __m128i v;
  GRIVVET_LANES IndexLanes(std::int32_t i) : v(_mm_set1_epi32(i)) {}
  GRIVVET_LANES IndexLanes(__m128i lanes) : v(lanes) {}
};

GRIVVET_LANES DoubleLanes operator+(const DoubleLanes& a, const DoubleLanes& b) {
  return DoubleLanes(_mm256_add_pd(a.v(), b.v()));
}
GRIVVET_LANES DoubleLanes operator-(const DoubleLanes& a, const DoubleLanes& b) {
  return DoubleLanes(_mm256_sub_pd(a.v(), b.v()));
}
GRIVVET_LANES DoubleLanes operator*(const DoubleLanes& a, const DoubleLanes& b) {
  return DoubleLanes(_mm256_mul_pd(a.v(), b.v()));
}
GRIVVET_LANES DoubleLanes operator/(const DoubleLanes& a, const DoubleLanes& b) {
  return DoubleLanes(_mm256_div_pd(a.v(), b.v()));
}
GRIVVET_LANES DoubleLanes operator-(const DoubleLanes& a) {
  return DoubleLanes(_mm256_xor_pd(a.v(), _mm256_set1_pd(-0.0)));
}

// Ordered, as the scalar comparisons are: a NaN lane compares false (and != true).
GRIVVET_LANES LaneMask operator<(const DoubleLanes& a, const DoubleLanes& b) {
  return LaneMask(_mm256_cmp_pd(a.v(), b.v(), _CMP_LT_OQ));
}
GRIVVET_LANES LaneMask operator<=(const DoubleLanes& a, const DoubleLanes& b) {
  return LaneMask(_mm256_cmp_pd(a.v(), b.v(), _CMP_LE_OQ));
}
GRIVVET_LANES LaneMask operator>(const DoubleLanes& a, const DoubleLanes& b) {
  return LaneMask(_mm256_cmp_pd(a.v(), b.v(), _CMP_GT_OQ));
}
GRIVVET_LANES LaneMask operator>=(const DoubleLanes& a, const DoubleLanes& b) {
  return LaneMask(_mm256_cmp_pd(a.v(), b.v(), _CMP_GE_OQ));
}
GRIVVET_LANES LaneMask operator==(const DoubleLanes& a, const DoubleLanes& b) {
  return LaneMask(_mm256_cmp_pd(a.v(), b.v(), _CMP_EQ_OQ));
}
GRIVVET_LANES LaneMask operator!=(const DoubleLanes& a, const DoubleLanes& b) {
  return LaneMask(_mm256_cmp_pd(a.v(), b.v(), _CMP_NEQ_UQ));
}

GRIVVET_LANES LaneMask operator&(const LaneMask& a, const LaneMask& b) {
  return LaneMask(_mm256_and_pd(a.v(), b.v()));
}
GRIVVET_LANES LaneMask operator|(const LaneMask& a, const LaneMask& b) {
  return LaneMask(_mm256_or_pd(a.v(), b.v()));
}
GRIVVET_LANES LaneMask operator!(const LaneMask& a) {
  return LaneMask(_mm256_xor_pd(a.v(), _mm256_castsi256_pd(_mm256_set1_epi32(-1))));
}
// Lane k's bit (1 << k) set where the mask holds.
GRIVVET_LANES int lanesBits(const LaneMask& m) {
  return _mm256_movemask_pd(m.v());
}
GRIVVET_LANES bool lanesAll(const LaneMask& m) {
  return _mm256_movemask_pd(m.v()) == 0xF;
}
GRIVVET_LANES bool lanesAny(const LaneMask& m) {
  return _mm256_movemask_pd(m.v()) != 0;
}
GRIVVET_LANES DoubleLanes lanesSelect(const LaneMask& m, const DoubleLanes& yes,
                                      const DoubleLanes& no) {
  return DoubleLanes(_mm256_blendv_pd(no.v(), yes.v(), m.v()));
}

// std::min(a, b) is b only where b < a, and _mm256_min_pd(x, y) is x only where x < y.
GRIVVET_LANES DoubleLanes lanesMin(const DoubleLanes& a, const DoubleLanes& b) {
  return DoubleLanes(_mm256_min_pd(b.v(), a.v()));
}
// std::max(a, b) is b only where a < b, and _mm256_max_pd(x, y) is x only where x > y.
GRIVVET_LANES DoubleLanes lanesMax(const DoubleLanes& a, const DoubleLanes& b) {
  return DoubleLanes(_mm256_max_pd(b.v(), a.v()));
}
// std::clamp, as the library works it out: std::min(std::max(v, lo), hi).
GRIVVET_LANES DoubleLanes lanesClamp(const DoubleLanes& v, const DoubleLanes& lo,
                                     const DoubleLanes& hi) {
  return lanesMin(lanesMax(v, lo), hi);
}
GRIVVET_LANES DoubleLanes lanesAbs(const DoubleLanes& v) {
  return DoubleLanes(_mm256_andnot_pd(_mm256_set1_pd(-0.0), v.v()));
}
GRIVVET_LANES DoubleLanes lanesFloor(const DoubleLanes& v) {
  return DoubleLanes(_mm256_floor_pd(v.v()));
}
GRIVVET_LANES DoubleLanes lanesSqrt(const DoubleLanes& v) {
  return DoubleLanes(_mm256_sqrt_pd(v.v()));
}
GRIVVET_LANES IndexLanes lanesTruncate(const DoubleLanes& v) {
  return {_mm256_cvttpd_epi32(v.v())};
}

// A mask of four doubles as four 32-bit lanes.
GRIVVET_LANES __m128i lanesWide32(const LaneMask& m) {
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
      _mm256_castpd_si256(m.v()), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

// Per lane, how many of the masks hold: the masks (all ones, -1, where they hold) summed as
// 64-bit lanes, then their low halves taken and negated.
template <class... More>
GRIVVET_LANES IndexLanes lanesCount(const LaneMask& m, const More&... more) {
  __m256i sum = _mm256_castpd_si256(m.v());
  ((sum = _mm256_add_epi64(sum, _mm256_castpd_si256(more.v()))), ...);
  return {_mm_sub_epi32(_mm_setzero_si128(), lanesWide32(LaneMask(_mm256_castsi256_pd(sum))))};
}

GRIVVET_LANES IndexLanes operator+(const IndexLanes& a, const IndexLanes& b) {
  return {_mm_add_epi32(a.v, b.v)};
}
GRIVVET_LANES IndexLanes operator+(const IndexLanes& a, std::int32_t b) {
  return {_mm_add_epi32(a.v, _mm_set1_epi32(b))};
}
GRIVVET_LANES IndexLanes operator*(const IndexLanes& a, std::int32_t b) {
  return {_mm_mullo_epi32(a.v, _mm_set1_epi32(b))};
}
GRIVVET_LANES IndexLanes lanesMin(const IndexLanes& a, const IndexLanes& b) {
  return {_mm_min_epi32(a.v, b.v)};
}
GRIVVET_LANES IndexLanes lanesMax(const IndexLanes& a, const IndexLanes& b) {
  return {_mm_max_epi32(a.v, b.v)};
}
GRIVVET_LANES IndexLanes operator&(const IndexLanes& a, std::int32_t b) {
  return {_mm_and_si128(a.v, _mm_set1_epi32(b))};
}
GRIVVET_LANES IndexLanes operator-(const IndexLanes& a, const IndexLanes& b) {
  return {_mm_sub_epi32(a.v, b.v)};
}
GRIVVET_LANES IndexLanes operator*(const IndexLanes& a, const IndexLanes& b) {
  return {_mm_mullo_epi32(a.v, b.v)};
}
// The whole numbers as doubles.
GRIVVET_LANES DoubleLanes lanesDouble(const IndexLanes& a) {
  return DoubleLanes(_mm256_cvtepi32_pd(a.v));
}
// Towards zero, as doubles.
GRIVVET_LANES DoubleLanes lanesTowardZero(const DoubleLanes& v) {
  return DoubleLanes(_mm256_round_pd(v.v(), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

// Each 32-bit lane all ones where its comparison held.
struct IndexMask {
  __m128i v;
};
GRIVVET_LANES IndexMask operator==(const IndexLanes& a, const IndexLanes& b) {
  return {_mm_cmpeq_epi32(a.v, b.v)};
}
GRIVVET_LANES IndexMask operator>(const IndexLanes& a, const IndexLanes& b) {
  return {_mm_cmpgt_epi32(a.v, b.v)};
}
GRIVVET_LANES IndexMask operator<(const IndexLanes& a, const IndexLanes& b) {
  return {_mm_cmpgt_epi32(b.v, a.v)};
}
GRIVVET_LANES IndexMask operator&(const IndexMask& a, const IndexMask& b) {
  return {_mm_and_si128(a.v, b.v)};
}
GRIVVET_LANES IndexMask operator|(const IndexMask& a, const IndexMask& b) {
  return {_mm_or_si128(a.v, b.v)};
}
GRIVVET_LANES IndexMask operator!(const IndexMask& a) {
  return {_mm_xor_si128(a.v, _mm_set1_epi32(-1))};
}
// A mask of four doubles as a mask of their whole-number lanes.
GRIVVET_LANES IndexMask lanesIndexMask(const LaneMask& m) {
  return {lanesWide32(m)};
}
GRIVVET_LANES int lanesBits(const IndexMask& m) {
  return _mm_movemask_ps(_mm_castsi128_ps(m.v));
}
GRIVVET_LANES bool lanesAny(const IndexMask& m) {
  return lanesBits(m) != 0;
}
GRIVVET_LANES IndexLanes lanesSelect(const IndexMask& m, const IndexLanes& yes,
                                     const IndexLanes& no) {
  return {_mm_blendv_epi8(no.v, yes.v, m.v)};
}
GRIVVET_LANES DoubleLanes lanesSelect(const IndexMask& m, const DoubleLanes& yes,
                                      const DoubleLanes& no) {
  return DoubleLanes(
      _mm256_blendv_pd(no.v(), yes.v(), _mm256_castsi256_pd(_mm256_cvtepi32_epi64(m.v))));
}

template <>
struct LaneIo<DoubleLanes> {
  static constexpr int width = 4;
  using Index = IndexLanes;
  GRIVVET_LANES static DoubleLanes load(const double* p) { return DoubleLanes(_mm256_loadu_pd(p)); }
  GRIVVET_LANES static DoubleLanes load(const float* p) {
    return DoubleLanes(_mm256_cvtps_pd(_mm_loadu_ps(p)));
  }
  GRIVVET_LANES static Index loadIndex(const std::int32_t* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
  }
  GRIVVET_LANES static Index loadIndex(const std::uint16_t* p) {
    return {_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
  }
  GRIVVET_LANES static Index gatherIndex(const std::int32_t* table, Index i) {
    return {loadIndexed4(table, i.v)};
  }
  GRIVVET_LANES static Index gatherIndex(const std::uint16_t* table, Index i) {
    return {loadIndexed4(table, i.v)};
  }
  GRIVVET_LANES static Index indexFrom(std::int32_t c) {
    return {_mm_add_epi32(_mm_set1_epi32(c), _mm_setr_epi32(0, 1, 2, 3))};
  }
  GRIVVET_LANES static DoubleLanes gather(const float* table, Index i) {
    return DoubleLanes(_mm256_cvtps_pd(loadIndexed4(table, i.v)));
  }
  GRIVVET_LANES static DoubleLanes gather(const double* table, Index i) {
    return DoubleLanes(loadIndexed4(table, i.v));
  }
  GRIVVET_LANES static Index pickOfEight(const std::uint32_t* table, Index i) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table));
    return {
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(words, _mm256_castsi128_si256(i.v)))};
  }
  GRIVVET_LANES static DoubleLanes from(int c) {
    return DoubleLanes(_mm256_add_pd(_mm256_set1_pd(double(c)), _mm256_setr_pd(0, 1, 2, 3)));
  }
  GRIVVET_LANES static void store(double* p, const DoubleLanes& v) { _mm256_storeu_pd(p, v.v()); }
  GRIVVET_LANES static void storeIndex(std::int32_t* p, Index v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.v);
  }
  GRIVVET_LANES static void storeWords(std::uint8_t* p, Index v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.v);
  }
  // From an even position `at`.
  GRIVVET_LANES static DoubleLanes halfSteps(const double* even, int at) {
    const __m128d here = _mm_loadu_pd(even + (at >> 1)), next = _mm_loadu_pd(even + (at >> 1) + 1);
    const __m128d mean = _mm_mul_pd(_mm_add_pd(here, next), _mm_set1_pd(0.5));
    return DoubleLanes(_mm256_set_m128d(_mm_unpackhi_pd(here, mean), _mm_unpacklo_pd(here, mean)));
  }
  GRIVVET_LANES static void addKeptFloats(float* p, const DoubleLanes& v, const LaneMask& keep) {
    const __m128 was = _mm_loadu_ps(p);
    const __m128 kept = _mm_castsi128_ps(lanesWide32(keep));
    _mm_storeu_ps(p, _mm_blendv_ps(was, _mm_add_ps(was, _mm256_cvtpd_ps(v.v())), kept));
  }
  GRIVVET_LANES static void storeKeptBytes(std::uint8_t* p, Index v, const LaneMask& keep) {
    const __m128i kept = _mm_and_si128(v.v, lanesWide32(keep));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(kept, kept), kept);
    const auto word = std::uint32_t(_mm_cvtsi128_si32(bytes));
    std::memcpy(p, &word, 4);
  }
};

}  // namespace grivvet

#undef GRIVVET_LANES
#endif

namespace grivvet {

#if defined(__x86_64__) && defined(__GNUC__)
template <class Kernel>
__attribute__((target("avx2"), flatten)) decltype(auto) runOnDoubleLanes(Kernel& kernel) {
  return kernel.template operator()<DoubleLanes>();
}
#endif

// kernel.operator()<D>() with D DoubleLanes where `wide` and the processor has AVX2, else double.
template <class Kernel>
decltype(auto) withLanes(bool wide, Kernel&& kernel) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (wide && cpuHasAvx2()) return runOnDoubleLanes(kernel);
#endif
  return kernel.template operator()<double>();
}

}  // namespace grivvet
