#pragma once
// Four bilinear samples of a float lattice at a time, in doubles, for AVX2 kernels (ask
// cpuHasAvx2() of avx2_pixels.h first): the lanes of canvas/bilinear_column_samples and of the
// effects' four-texel noise.

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "canvas/indexed_lanes.h"

namespace grivvet {

// Lane k between the lattice rows that start at top[k] and bottom[k] (offsets into `lattice`),
// t[k] of the way down, and between columns left[k] and right[k], s[k] of the way across: each
// row's l + (r - l) * s, then the top row's value + (bottom's - top's) * t (no fused
// multiply-add, as a sample at a time in doubles).
__attribute__((target("avx2"))) inline __m256d bilinearLanes4(const float* lattice, __m128i top,
                                                              __m128i bottom, __m128i left,
                                                              __m128i right, __m256d s, __m256d t) {
  const __m256d tl = _mm256_cvtps_pd(loadIndexed4(lattice, _mm_add_epi32(top, left)));
  const __m256d tr = _mm256_cvtps_pd(loadIndexed4(lattice, _mm_add_epi32(top, right)));
  const __m256d bl = _mm256_cvtps_pd(loadIndexed4(lattice, _mm_add_epi32(bottom, left)));
  const __m256d br = _mm256_cvtps_pd(loadIndexed4(lattice, _mm_add_epi32(bottom, right)));
  const __m256d upper = _mm256_add_pd(tl, _mm256_mul_pd(_mm256_sub_pd(tr, tl), s));
  const __m256d lower = _mm256_add_pd(bl, _mm256_mul_pd(_mm256_sub_pd(br, bl), s));
  return _mm256_add_pd(upper, _mm256_mul_pd(_mm256_sub_pd(lower, upper), t));
}

}  // namespace grivvet
#endif
