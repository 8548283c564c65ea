/*
 * Interpolates samples down one line between two lattice columns, choosing between a scalar loop
 * and an AVX2 loop at run time. The column pair and its fraction are shared by the whole call,
 * while rows and row fraction change per sample. The wide loop hands its remainder to the scalar
 * one.
 */
#include "canvas/bilinear_column_samples.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "canvas/avx2_pixels.h"
#include "canvas/bilinear_lanes.h"

namespace grivvet {

void bilinearColumnSamplesPlain(const float* lattice, std::int32_t left, std::int32_t right,
                                double columnFraction, const std::int32_t* top,
                                const std::int32_t* bottom, const double* fraction, int count,
                                double* out) {
  for (int m = 0; m < count; ++m) {
    // Offsets count floats, and a row offset plus a column has to fit 32 bits. Values widen to
    // double before any arithmetic.
    const double tl = lattice[top[m] + left], tr = lattice[top[m] + right];
    const double bl = lattice[bottom[m] + left], br = lattice[bottom[m] + right];
    // With a top row of 0 and 4, a bottom row of 8 and 8, columnFraction 0.25 and fraction 0.5, t
    // is 1, b is 8 and the sample 4.5.
    const double t = tl + (tr - tl) * columnFraction, b = bl + (br - bl) * columnFraction;
    out[m] = t + (b - t) * fraction[m];
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

__attribute__((target("avx2"))) void bilinearColumnSamplesAvx2(
    const float* lattice, std::int32_t left, std::int32_t right, double columnFraction,
    const std::int32_t* top, const std::int32_t* bottom, const double* fraction, int count,
    double* out) {
  const __m128i l = _mm_set1_epi32(left), r = _mm_set1_epi32(right);
  const __m256d s = _mm256_set1_pd(columnFraction);
  int m = 0;
  for (; m + 4 <= count; m += 4) {
    const __m128i t4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + m));
    const __m128i b4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + m));
    _mm256_storeu_pd(out + m,
                     bilinearLanes4(lattice, t4, b4, l, r, s, _mm256_loadu_pd(fraction + m)));
  }
  // For 10 samples the loop does 8 and this call the last 2; below 4 it does them all.
  bilinearColumnSamplesPlain(lattice, left, right, columnFraction, top + m, bottom + m,
                             fraction + m, count - m, out + m);
}

}  // namespace
#endif

void bilinearColumnSamples(const float* lattice, std::int32_t left, std::int32_t right,
                           double columnFraction, const std::int32_t* top,
                           const std::int32_t* bottom, const double* fraction, int count,
                           double* out) {
#if defined(__x86_64__) && defined(__GNUC__)
  // The AVX2 function would stop on an illegal instruction on a processor without it, so the check
  // comes first.
  if (cpuHasAvx2())
    return bilinearColumnSamplesAvx2(lattice, left, right, columnFraction, top, bottom, fraction,
                                     count, out);
#endif
  bilinearColumnSamplesPlain(lattice, left, right, columnFraction, top, bottom, fraction, count,
                             out);
}

}  // namespace grivvet
