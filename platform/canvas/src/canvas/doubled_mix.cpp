#include "canvas/doubled_mix.h"

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

bool mixWideAllowed = true;  // tests turn it off to cover the other route

#if defined(__x86_64__) && defined(__GNUC__)
// Whole blocks of four pairs while the samples after them last; answers where the plain loop
// takes over.
__attribute__((target("avx2"))) int mixDoubledAvx2(const double* a, const double* b, double wa,
                                                   double wb, int pairs, double* out) {
  const __m256d ka = _mm256_set1_pd(wa), kb = _mm256_set1_pd(wb), half = _mm256_set1_pd(0.5);
  int k = 0;
  for (; k + 4 <= pairs; k += 4) {
    const __m256d p = _mm256_loadu_pd(a + k), pNext = _mm256_loadu_pd(a + k + 1);
    const __m256d q = _mm256_loadu_pd(b + k), qNext = _mm256_loadu_pd(b + k + 1);
    const __m256d even = _mm256_add_pd(_mm256_mul_pd(ka, p), _mm256_mul_pd(kb, q));
    const __m256d odd =
        _mm256_add_pd(_mm256_mul_pd(ka, _mm256_mul_pd(_mm256_add_pd(p, pNext), half)),
                      _mm256_mul_pd(kb, _mm256_mul_pd(_mm256_add_pd(q, qNext), half)));
    // even0 odd0 even2 odd2 and even1 odd1 even3 odd3, put back in column order.
    const __m256d low = _mm256_unpacklo_pd(even, odd), high = _mm256_unpackhi_pd(even, odd);
    _mm256_storeu_pd(out + 2 * k, _mm256_permute2f128_pd(low, high, 0x20));
    _mm256_storeu_pd(out + 2 * k + 4, _mm256_permute2f128_pd(low, high, 0x31));
  }
  return k;
}
#endif

}  // namespace

void mixDoubled(const double* a, const double* b, double wa, double wb, int pairs, double* out) {
  int k = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (mixWideAllowed && cpuHasAvx2()) k = mixDoubledAvx2(a, b, wa, wb, pairs, out);
#endif
  for (; k < pairs; ++k) {
    out[2 * k] = wa * a[k] + wb * b[k];
    out[2 * k + 1] = wa * ((a[k] + a[k + 1]) * 0.5) + wb * ((b[k] + b[k + 1]) * 0.5);
  }
}

namespace detail {
void setDoubledMixWide(bool allowed) {
  mixWideAllowed = allowed;
}
}  // namespace detail

}  // namespace grivvet
