#pragma once

// Eight premultiplied pixels at a time as 16-bit lanes, for the routes that choose AVX2 when the
// processor has it (the build itself stays plain x86-64): ask cpuHasAvx2() first (false where
// there is no such route).
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstdint>

namespace grivvet {

inline bool cpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Per lane holding at most 255 * 255: v / 255, rounded as the engine's byte multiplications are.
__attribute__((target("avx2"))) inline __m256i div255Avx2(__m256i v) {
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), _mm256_set1_epi16(0x80)), 8);
}

// Each channel of eight premultiplied pixels times a / 255 (`alpha16`: a in every 16-bit lane),
// rounded as byteMul rounds it.
__attribute__((target("avx2"))) inline __m256i fadedAvx2(__m256i t, __m256i alpha16) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi16(
      div255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), alpha16)),
      div255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), alpha16)));
}

// Each pixel's alpha lane copied to its four lanes.
__attribute__((target("avx2"))) inline __m256i alphasAvx2(__m256i v) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF);
}

// Eight premultiplied pixels `src` over `dst`: src plus each channel of dst times 255 - alpha(src),
// divided by 255 as the raster engine rounds (an opaque pixel gives src, a clear one dst).
__attribute__((target("avx2"))) inline __m256i sourceOverAvx2(__m256i src, __m256i dst) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
  const __m256i sl = _mm256_unpacklo_epi8(src, zero), sh = _mm256_unpackhi_epi8(src, zero);
  const __m256i kept =
      _mm256_packus_epi16(div255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero),
                                                        _mm256_sub_epi16(full, alphasAvx2(sl)))),
                          div255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero),
                                                        _mm256_sub_epi16(full, alphasAvx2(sh)))));
  return _mm256_add_epi32(src, kept);
}

// The premultiplied colour `c` over eight pixels `d`, as a solid fill blends it: with `keep` each
// 16-bit lane's 255 - alpha(c) and `lift` from colourLiftAvx2(c), each channel's
// (t + (t >> 8) + 0x80) >> 8 of t = d * keep, with the colour's channel added above the byte before
// the shift, so that no add follows the pack (c + byteMul(d, keep) never passes 255).
__attribute__((target("avx2"))) inline __m256i colourOverAvx2(__m256i d, __m256i keep,
                                                              __m256i lift) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), keep);
  const __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), keep);
  return _mm256_packus_epi16(
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), lift), 8),
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), lift), 8));
}

// Per channel lane: the colour's byte above the rounding constant.
__attribute__((target("avx2"))) inline __m256i colourLiftAvx2(std::uint32_t c) {
  return _mm256_add_epi16(
      _mm256_slli_epi16(_mm256_unpacklo_epi8(_mm256_set1_epi32(int(c)), _mm256_setzero_si256()), 8),
      _mm256_set1_epi16(0x80));
}

// Eight pixels `dst` with `src` added (Plus: each byte saturates at 255) under a coverage `cov`
// (16-bit lanes, 0 to 255): the sum where covered, else mixed with dst as the raster engine mixes
// a partly covered pixel. The sum is taken byte by byte before the lanes are widened.
__attribute__((target("avx2"))) inline __m256i plusCoveredAvx2(__m256i src, __m256i dst,
                                                               __m256i cov, bool covered) {
  const __m256i sum = _mm256_adds_epu8(dst, src);
  if (covered) return sum;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(255), cov);
  const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sum, zero), cov),
                                      _mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), keep));
  const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sum, zero), cov),
                                      _mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), keep));
  return _mm256_packus_epi16(div255Avx2(lo), div255Avx2(hi));
}

}  // namespace grivvet
#else
namespace grivvet {
inline bool cpuHasAvx2() {
  return false;
}
}  // namespace grivvet
#endif
