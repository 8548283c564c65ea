/*
 * Interpolates samples along a line between two lattice rows, with the row pair and row fraction
 * fixed for the call and the columns and their fraction read per sample. bilinearRowSamples picks
 * the AVX2 loop when the processor has it and the switch allows it, else the scalar loop, which
 * also finishes the wide loop's remainder.
 */
#include "canvas/bilinear_samples.h"

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

// Shared by all calls in the process and kept until set again, so a test that turns it off affects
// later ones until it restores it. It is a plain bool, not to be changed while another thread
// samples.
bool samplesWideAllowed = true;  // tests turn it off to cover the other route

void samplesPlain(const float* top, const float* bottom, double rs, const std::int32_t* left,
                  const std::int32_t* right, const double* fraction, int count, double* out) {
  for (int k = 0; k < count; ++k) {
    const double tl = top[left[k]], tr = top[right[k]];
    const double bl = bottom[left[k]], br = bottom[right[k]];
    // Across first, then down: top values 2 and 6 at fraction 0.5 give 4, bottom values 8 and 8
    // give 8, and rs 0.25 gives 5.
    const double t = tl + (tr - tl) * fraction[k], b = bl + (br - bl) * fraction[k];
    out[k] = t + (b - t) * rs;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void samplesAvx2(const float* top, const float* bottom, double rs,
                                                 const std::int32_t* left,
                                                 const std::int32_t* right, const double* fraction,
                                                 int count, double* out) {
  const __m256d row = _mm256_set1_pd(rs);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + k));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + k));
    // The indices count floats, so the gather scales them by 4 bytes. Four floats are read and
    // widened to doubles before mixing.
    const __m256d tl = _mm256_cvtps_pd(_mm_i32gather_ps(top, l, 4));
    const __m256d tr = _mm256_cvtps_pd(_mm_i32gather_ps(top, r, 4));
    const __m256d bl = _mm256_cvtps_pd(_mm_i32gather_ps(bottom, l, 4));
    const __m256d br = _mm256_cvtps_pd(_mm_i32gather_ps(bottom, r, 4));
    const __m256d s = _mm256_loadu_pd(fraction + k);
    const __m256d t = _mm256_add_pd(tl, _mm256_mul_pd(_mm256_sub_pd(tr, tl), s));
    const __m256d b = _mm256_add_pd(bl, _mm256_mul_pd(_mm256_sub_pd(br, bl), s));
    _mm256_storeu_pd(out + k, _mm256_add_pd(t, _mm256_mul_pd(_mm256_sub_pd(b, t), row)));
  }
  // Takes the up to three samples left over, with the per-sample arrays advanced by k and the rows
  // unmoved, since column indices are relative to their start.
  samplesPlain(top, bottom, rs, left + k, right + k, fraction + k, count - k, out + k);
}
#endif

}  // namespace

void bilinearRowSamples(const float* top, const float* bottom, double rowFraction,
                        const std::int32_t* left, const std::int32_t* right, const double* fraction,
                        int count, double* out) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (samplesWideAllowed && cpuHasAvx2())
    return samplesAvx2(top, bottom, rowFraction, left, right, fraction, count, out);
#endif
  samplesPlain(top, bottom, rowFraction, left, right, fraction, count, out);
}

namespace detail {
// Allowing the wide route does not force it: the processor check still applies.
void setBilinearSamplesWide(bool allowed) {
  samplesWideAllowed = allowed;
}
}  // namespace detail

}  // namespace grivvet
