/*
 * Shades one column of aura flame texels, turning each texel's distance, run and noise into a heat
 * and writing the matching colour into the pixel column. The entry point chooses a walk at run
 * time: four texels a step where the processor has AVX2, otherwise one at a time. The wide walk
 * hands its remainder to the plain one, so a change to a constant or to the order of operations in
 * one must be made in the other, or neighbouring texels would be shaded by different rules.
 */
#include "fx/fire/aura_plan_texels.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "canvas/avx2_pixels.h"
#include "fx/fire/aura_lanes.h"
#endif

namespace grivvet::game {

void auraShadeColumnPlain(const ReachTexel* texels, std::size_t count, const double* even, double N,
                          const std::uint32_t heat[4], std::uint32_t* column, int W) {
  for (std::size_t k = 0; k < count; ++k) {
    const ReachTexel& t = texels[k];
    // Rows are not negative: halved by a shift, an odd row between its halves.
    const double* const pair = even + (std::uint32_t(t.y) >> 1);
    // An odd row reads one entry further, so `even` must reach the even row below it: row 7 takes
    // the mean of even[3] and even[4].
    const double V = (t.y & 1) == 0 ? pair[0] : (pair[0] + pair[1]) / 2;
    const double S = t.distance;
    const double h = 1 - S / 5;
    // The floor of 1 keeps the division below from blowing up when N is small. With N = 1, V =
    // 0.5, run 10 and distance 4, height is 19.5, l about 0.49 and h 0.2, so hot is about 0.49 and
    // takes heat[1].
    const double height = std::max(1.0, (46 * V * V + 8) * N);
    const double l = 1 - t.run / height;
    const double hot = std::max(h, l) * (0.9 * V + 0.55);
    if (hot < 0.18) continue;
    column[std::size_t(t.y) * std::size_t(W)] = hot < 0.35   ? heat[0]
                                                : hot < 0.6  ? heat[1]
                                                : hot < 0.95 ? heat[2]
                                                             : heat[3];
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four texels a step with the same double operations (no fused multiply-add; max taking the
// same side on a tie), the texels' fields turned into lanes in registers.
__attribute__((target("avx2"))) void auraShadeColumnAvx2(const ReachTexel* texels,
                                                         std::size_t count, const double* even,
                                                         double N, const std::uint32_t heat[4],
                                                         std::uint32_t* column, int W) {
  const __m256d one = _mm256_set1_pd(1.0), five = _mm256_set1_pd(5.0);
  const __m256d rise = _mm256_set1_pd(46.0), eight = _mm256_set1_pd(8.0), cells = _mm256_set1_pd(N);
  const __m256d gain = _mm256_set1_pd(0.9), lift = _mm256_set1_pd(0.55);
  const __m256d cool = _mm256_set1_pd(0.18);
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const AuraTexelLanes t = auraTexelLanes(texels + k, even);
    const __m256d V = t.noise;
    const __m256d h = _mm256_sub_pd(one, _mm256_div_pd(t.distance, five));
    // max(a, b) here is b unless a is greater, as std::max(b, a).
    const __m256d height = _mm256_max_pd(
        _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(rise, V), V), eight), cells), one);
    const __m256d l = _mm256_sub_pd(one, _mm256_div_pd(_mm256_cvtepi32_pd(t.run), height));
    // With l first, a tie yields h, as std::max(h, l) does.
    const __m256d heatOf =
        _mm256_mul_pd(_mm256_max_pd(l, h), _mm256_add_pd(_mm256_mul_pd(gain, V), lift));
    const int drawn = _mm256_movemask_pd(_mm256_cmp_pd(heatOf, cool, _CMP_GE_OQ));
    if (drawn != 0) auraWriteHeat4(column, t.rows, W, heatOf, drawn, heat);
  }
  // For a count of 10, k is 8 here and the last two texels go through the plain walk; `even` is
  // passed unshifted because it is indexed by row, not by k.
  auraShadeColumnPlain(texels + k, count - k, even, N, heat, column, W);
}
#endif

void auraShadeColumn(const ReachTexel* texels, std::size_t count, const double* even, double N,
                     const std::uint32_t heat[4], std::uint32_t* column, int W) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) {
    auraShadeColumnAvx2(texels, count, even, N, heat, column, W);
    return;
  }
#endif
  auraShadeColumnPlain(texels, count, even, N, heat, column, W);
}

}  // namespace grivvet::game
