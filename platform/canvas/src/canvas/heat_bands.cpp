/*
 * Colours the listed texels of one grid column from their distance, run and noise, skipping those
 * that are too cool. The public function picks the route by processor. The AVX2 route loads four
 * texels as lanes, works out their heats and lets the lane helper write the colours, then passes
 * up to three leftover texels to the plain loop. Both routes must keep the same formulas, or a
 * texel's colour could depend on its place in the list.
 */
#include "canvas/heat_bands.h"

#include <algorithm>

#include "canvas/avx2_pixels.h"
#include "canvas/heat_band_lanes.h"

namespace grivvet {

void shadeHeatColumnPlain(const ReachTexel* texels, std::size_t count, const double* even,
                          const HeatBands& b, std::uint32_t* column, int W) {
  for (std::size_t k = 0; k < count; ++k) {
    const ReachTexel& t = texels[k];
    // Rows are not negative: halved by a shift, an odd row between its halves.
    const double* const pair = even + (std::uint32_t(t.y) >> 1);
    // Row 7 takes the mean of even[3] and even[4]; row 6 reads even[3] alone, as there may be no
    // even[4] when it is the column's last row.
    const double V = (t.y & 1) == 0 ? pair[0] : (pair[0] + pair[1]) / 2;
    const double S = t.distance;
    const double h = 1 - S / b.halo;
    // The floor of 1 keeps the division below clear of zero and negative heights. At height 4, a
    // run of 1 gives 0.75, and a run beyond 4 goes negative, where nearness can still win.
    const double height = std::max(1.0, (b.rise * V * V + b.base) * b.scale);
    const double l = 1 - t.run / height;
    const double hot = std::max(h, l) * (b.gain * V + b.lift);
    if (hot < b.least) continue;
    // Strict comparisons put a heat equal to a bound in the band above it: with bounds 0.2, 0.5
    // and 0.8, a heat of 0.5 takes colours[2]. `column` points at the column's texel in row 0, and
    // W is the step from row to row.
    column[std::size_t(t.y) * std::size_t(W)] = hot < b.bounds[0]   ? b.colours[0]
                                                : hot < b.bounds[1] ? b.colours[1]
                                                : hot < b.bounds[2] ? b.colours[2]
                                                                    : b.colours[3];
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Four texels a step with the same double operations (no fused multiply-add; max taking the
// same side on a tie), the texels' fields turned into lanes in registers.
__attribute__((target("avx2"))) void shadeHeatColumnAvx2(const ReachTexel* texels,
                                                         std::size_t count, const double* even,
                                                         const HeatBands& b, std::uint32_t* column,
                                                         int W) {
  const __m256d one = _mm256_set1_pd(1.0), halo = _mm256_set1_pd(b.halo);
  const __m256d rise = _mm256_set1_pd(b.rise), base = _mm256_set1_pd(b.base);
  const __m256d scale = _mm256_set1_pd(b.scale);
  const __m256d gain = _mm256_set1_pd(b.gain), lift = _mm256_set1_pd(b.lift);
  const __m256d least = _mm256_set1_pd(b.least);
  std::size_t k = 0;
  // Adding to k, not subtracting from the unsigned count, keeps lists shorter than four texels
  // from wrapping round.
  for (; k + 4 <= count; k += 4) {
    const ReachTexelLanes t = reachTexelLanes(texels + k, even);
    const __m256d V = t.noise;
    const __m256d h = _mm256_sub_pd(one, _mm256_div_pd(t.distance, halo));
    // max(a, b) here is b unless a is greater, as std::max(b, a).
    const __m256d height = _mm256_max_pd(
        _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(rise, V), V), base), scale), one);
    const __m256d l = _mm256_sub_pd(one, _mm256_div_pd(_mm256_cvtepi32_pd(t.run), height));
    const __m256d heat =
        _mm256_mul_pd(_mm256_max_pd(l, h), _mm256_add_pd(_mm256_mul_pd(gain, V), lift));
    const int drawn = _mm256_movemask_pd(_mm256_cmp_pd(heat, least, _CMP_GE_OQ));
    // The helper multiplies row by W in 32-bit lanes, so that product has to fit an int; the plain
    // loop multiplies in size_t.
    if (drawn != 0) writeHeatBands4(column, t.rows, W, heat, drawn, b);
  }
  shadeHeatColumnPlain(texels + k, count - k, even, b, column, W);
}

}  // namespace
#endif

void shadeHeatColumn(const ReachTexel* texels, std::size_t count, const double* even,
                     const HeatBands& bands, std::uint32_t* column, int W) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) {
    shadeHeatColumnAvx2(texels, count, even, bands, column, W);
    return;
  }
#endif
  shadeHeatColumnPlain(texels, count, even, bands, column, W);
}

}  // namespace grivvet
