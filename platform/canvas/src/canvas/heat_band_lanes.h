#pragma once
// Four texels at a time for the AVX2 routes of heat_bands (ask cpuHasAvx2() of avx2_pixels.h
// first): a column's texels as lanes with their noise, and the bands' write.

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstdint>

#include "canvas/heat_bands.h"
#include "canvas/indexed_lanes.h"

namespace grivvet {

// Four texels of a column as lanes, with the noise at each: row y / 2's at even[y / 2], an odd
// row's the mean of the even rows either side (the same double operations as a texel at a time).
struct ReachTexelLanes {
  __m128i rows, run, baseRow;
  __m256d distance, noise;
};
__attribute__((target("avx2"))) inline ReachTexelLanes reachTexelLanes(const ReachTexel* texels,
                                                                       const double* even) {
  static_assert(sizeof(ReachTexel) == 16);
  const float* const at = reinterpret_cast<const float*>(texels);
  __m128 y = _mm_loadu_ps(at), run = _mm_loadu_ps(at + 4), base = _mm_loadu_ps(at + 8);
  __m128 distance = _mm_loadu_ps(at + 12);
  _MM_TRANSPOSE4_PS(y, run, base, distance);
  const __m128i rows = _mm_castps_si128(y);
  const __m128i half = _mm_srli_epi32(rows, 1);
  const __m128i oddBit = _mm_set1_epi32(1);
  const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(rows, oddBit), oddBit);
  const __m256d lower = loadIndexed4(even, half);
  // An even row's lane reads its own row again: the row after the column's top may not exist.
  const __m256d upper = loadIndexed4(even, _mm_sub_epi32(half, odd));
  const __m256d noise =
      _mm256_blendv_pd(lower, _mm256_div_pd(_mm256_add_pd(lower, upper), _mm256_set1_pd(2.0)),
                       _mm256_castsi256_pd(_mm256_cvtepi32_epi64(odd)));
  return {rows, _mm_castps_si128(run), _mm_castps_si128(base), _mm256_cvtps_pd(distance), noise};
}

// Of the lanes in `drawn`, each texel's band colour written to column[row * W]; a band's lower
// bound belongs to it.
__attribute__((target("avx2"))) inline void writeHeatBands4(std::uint32_t* column, __m128i rows,
                                                            int W, __m256d heat, int drawn,
                                                            const HeatBands& bands) {
  const int band1 =
      _mm256_movemask_pd(_mm256_cmp_pd(heat, _mm256_set1_pd(bands.bounds[0]), _CMP_GE_OQ));
  const int band2 =
      _mm256_movemask_pd(_mm256_cmp_pd(heat, _mm256_set1_pd(bands.bounds[1]), _CMP_GE_OQ));
  const int band3 =
      _mm256_movemask_pd(_mm256_cmp_pd(heat, _mm256_set1_pd(bands.bounds[2]), _CMP_GE_OQ));
  alignas(16) std::int32_t index[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_mullo_epi32(rows, _mm_set1_epi32(W)));
  for (int lane = 0; lane < 4; ++lane)
    if ((drawn >> lane) & 1)
      column[index[lane]] =
          bands.colours[((band1 >> lane) & 1) + ((band2 >> lane) & 1) + ((band3 >> lane) & 1)];
}

}  // namespace grivvet
#endif
