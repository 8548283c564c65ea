/*
 * Darkens the wet cells of one row of tones in place, by the band of the ellipse each cell falls
 * in. The public function picks a route on each call: the AVX2 one when both the file's test
 * switch and the processor allow it, otherwise the plain loop. The AVX2 route also hands its last
 * few cells to the plain loop, so a change to the arithmetic or the comparisons of one has to be
 * made in the other too.
 */
#include "canvas/ellipse_tone_bands.h"

#include <algorithm>

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

bool toneBandsWideAllowed = true;  // tests turn it off to cover the other route

void shadeToneBandsPlain(int* tones, int c0, int c1, double centre, double halfWidth,
                         double rowTerm, const std::array<ToneBand, 3>& bands) {
  for (int c = c0; c <= c1; ++c) {
    int& tone = tones[c];
    if (tone < 0) continue;
    const double a = (c + 0.5 - centre) / halfWidth;
    const double q = a * a + rowTerm;
    // A sum that is NaN (0 / 0, when halfWidth is 0 and centre is the cell's middle) fails this
    // test and both tests below, which puts it in the last band.
    if (q > bands[2].upTo) continue;
    const ToneBand& band = q <= bands[0].upTo ? bands[0] : q <= bands[1].upTo ? bands[1] : bands[2];
    // std::clamp needs low <= high. The clamp can also raise a tone: 5 with drop 2, low 4 and high
    // 9 becomes 3, then 4.
    tone = std::clamp(tone - band.drop, band.low, band.high);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// A lane mask of four doubles as four ints (every bit set or none).
__attribute__((target("avx2"))) inline __m128i laneMask(__m256d mask) {
  // An all-ones double is a NaN, and narrowing keeps its sign and upper payload bits, so it turns
  // into an all-ones float; zero stays zero.
  return _mm_castps_si128(_mm256_cvtpd_ps(mask));
}

// A band's tone of four cells.
__attribute__((target("avx2"))) inline __m128i bandTone(__m128i tone, const ToneBand& band) {
  return _mm_min_epi32(
      _mm_max_epi32(_mm_sub_epi32(tone, _mm_set1_epi32(band.drop)), _mm_set1_epi32(band.low)),
      _mm_set1_epi32(band.high));
}

__attribute__((target("avx2"))) void shadeToneBandsAvx2(int* tones, int c0, int c1, double centre,
                                                        double halfWidth, double rowTerm,
                                                        const std::array<ToneBand, 3>& bands) {
  const __m256d half = _mm256_set1_pd(0.5), col = _mm256_set1_pd(centre);
  const __m256d width = _mm256_set1_pd(halfWidth), row = _mm256_set1_pd(rowTerm);
  const __m256d inner = _mm256_set1_pd(bands[0].upTo), middle = _mm256_set1_pd(bands[1].upTo);
  const __m256d outer = _mm256_set1_pd(bands[2].upTo);
  const __m128i steps = _mm_setr_epi32(0, 1, 2, 3), dry = _mm_set1_epi32(-1);
  int c = c0;
  // c1 is inclusive: for cells 0..9 the steps start at 0 and 4, and cells 8 and 9 are left to the
  // plain loop.
  for (; c + 3 <= c1; c += 4) {
    const __m128i tone = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tones + c));
    const __m256d at =
        _mm256_add_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(c), steps)), half);
    const __m256d a = _mm256_div_pd(_mm256_sub_pd(at, col), width);
    const __m256d q = _mm256_add_pd(_mm256_mul_pd(a, a), row);
    // Wet lanes whose sum is not over the last band's.
    const __m128i under =
        _mm_andnot_si128(laneMask(_mm256_cmp_pd(q, outer, _CMP_GT_OQ)), _mm_cmpgt_epi32(tone, dry));
    if (_mm_movemask_epi8(under) == 0) continue;
    const __m128i inFirst = laneMask(_mm256_cmp_pd(q, inner, _CMP_LE_OQ));
    const __m128i inSecond = laneMask(_mm256_cmp_pd(q, middle, _CMP_LE_OQ));
    // The first band is blended in last because its sums lie within the second as well: with
    // limits 0.3, 0.6 and 1, a sum of 0.2 sets both masks.
    const __m128i shaded = _mm_blendv_epi8(
        _mm_blendv_epi8(bandTone(tone, bands[2]), bandTone(tone, bands[1]), inSecond),
        bandTone(tone, bands[0]), inFirst);
    // All four cells are stored, so lanes outside `under` get back the tone they were loaded with.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tones + c), _mm_blendv_epi8(tone, shaded, under));
  }
  shadeToneBandsPlain(tones, c, c1, centre, halfWidth, rowTerm, bands);
}
#endif

}  // namespace

void shadeToneBands(int* tones, int c0, int c1, double centre, double halfWidth, double rowTerm,
                    const std::array<ToneBand, 3>& bands) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (toneBandsWideAllowed && cpuHasAvx2())
    return shadeToneBandsAvx2(tones, c0, c1, centre, halfWidth, rowTerm, bands);
#endif
  shadeToneBandsPlain(tones, c0, c1, centre, halfWidth, rowTerm, bands);
}

namespace detail {
// The setting holds for later calls until it is set again, so a test that turns it off has to turn
// it back on.
void setToneBandsWide(bool allowed) {
  toneBandsWideAllowed = allowed;
}
}  // namespace detail

}  // namespace grivvet
