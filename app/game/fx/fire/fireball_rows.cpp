#include "fx/fire/fireball_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numbers>

#include "canvas/double_lanes.h"

namespace grivvet::game {

namespace {

// A blast's texels [x, hi] of a row, lanes at a time while whole ones fit, then one at a time:
// each shown texel's band + 1, widening [first, last] (band columns) by those it sets. Lanes left
// out are written 0, which they hold already.
template <class D>
void blastRowFrom(const BlastRow& b, int x, int hi, int& first, int& last) {
  using Io = LaneIo<D>;
  for (; x + Io::width - 1 <= hi; x += Io::width) {
    const D w = Io::load(b.weights + x);
    auto keep = !(w < 0.2475);
    if (!lanesAny(keep)) continue;
    const D n = Io::load(b.noise + x);
    // The blast's threshold stays under 0.7875: heavier cells pass without its cube.
    const D e = lanesAbs(2 * n - 1), u = 1 - e;
    keep = keep & !((w < 0.788) & (w < ((1 - u * u * u) * 1.4 + 0.35) * 0.45));
    if (!lanesAny(keep)) continue;
    D T = Io::load(b.heats + x) / w;
    const D depth = Io::load(b.depth + (x - b.xa));
    const auto deep = depth > 0.0;
    if (lanesAny(deep & keep)) {
      const D r = lanesSqrt(Io::load(b.square + (x - b.xa)) + b.rowSquare);
      const D cool = 0.95 - r / (1.2 * b.m) * 1.15;
      T = lanesSelect(deep, T + (lanesMin(T, cool) - T) * depth, T);
      if (b.front) {
        const D theta = fireFastAtan2Of(D(b.dy), Io::from(x) - b.blastX);
        // Truncation for floor: the angle is at least -pi less a rounding, and a slightly
        // negative index becomes 0 either way.
        const auto idx =
            lanesMin(lanesTruncate((theta + std::numbers::pi) * 360 / (2 * std::numbers::pi)), 359);
        const D J = Io::gather(b.frontRadius, lanesMax(idx, 0));
        keep = keep & !(deep & (r > ((1 - depth) * 4 + 1) * J));
        const D g = r / J - ballBandOffsetOf(b.lattice62, theta, r, b.time);
        const D O = lanesSelect(g < 0.42, (8 + 0.5) / 9,
                                lanesSelect(g < 0.72, (5 + 0.5) / 9, (2 + 0.5) / 9));
        T = lanesSelect(deep, T + (O + (T - O) * b.s - T) * depth, T);
      }
    }
    const int kept = lanesBits(keep);
    if (kept == 0) continue;
    T = T + (n - 0.5) * 0.16;
    Io::storeKeptBytes(b.bands + (x - b.xa), fireTempIndexOf(T, 9) + 1, keep);
    first = std::min(first, x - b.xa + std::countr_zero(unsigned(kept)));
    last = std::max(last, x - b.xa + 31 - std::countl_zero(unsigned(kept)));
  }
  if constexpr (Io::width > 1) blastRowFrom<double>(b, x, hi, first, last);
}

}  // namespace

void blastRowPlain(const BlastRow& b, int lo, int hi, int& first, int& last) {
  blastRowFrom<double>(b, lo, hi, first, last);
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// A noise's four texels from an even column: the even samples and the means between them.
__attribute__((target("avx2"))) inline __m256d cometNoiseAvx2(const double* e, int k) {
  const __m128d at = _mm_loadu_pd(e + k), next = _mm_loadu_pd(e + k + 1);
  const __m128d mean = _mm_mul_pd(_mm_add_pd(at, next), _mm_set1_pd(0.5));
  return _mm256_set_m128d(_mm_unpackhi_pd(at, mean), _mm_unpacklo_pd(at, mean));
}

// stampComet's texels four at a time from an even column x while whole blocks fit before xTo:
// the same double operations in the same order (no fused multiply-add), the minima and maxima
// picking as std::min and std::max do. Widens [lo, hi] by the texels it stamps and answers where
// the plain texels take over.
__attribute__((target("avx2"))) int cometRowAvx2(const CometRow& c, int x, int xTo, int& lo,
                                                 int& hi) {
  const __m256d signBit = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
  const __m256d one = _mm256_set1_pd(1), two = _mm256_set1_pd(2), half = _mm256_set1_pd(0.5);
  const __m256d R = _mm256_set1_pd(c.R), T = _mm256_set1_pd(c.T);
  const __m256d cx = _mm256_set1_pd(c.cx), d = _mm256_set1_pd(c.d);
  const __m256d front = _mm256_set1_pd(1.2 * c.R), back = _mm256_set1_pd(-c.T - c.R);
  const __m256d V = _mm256_set1_pd(c.V), absV = _mm256_set1_pd(std::abs(c.V));
  const __m256d w13 = _mm256_set1_pd(1.3 * c.w);
  const __m256d lanes = _mm256_setr_pd(0, 1, 2, 3);
  for (; x + 3 <= xTo; x += 4) {
    const __m256d F = _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(x), lanes), cx), d);
    __m256d skip =
        _mm256_or_pd(_mm256_cmp_pd(F, front, _CMP_GT_OQ), _mm256_cmp_pd(F, back, _CMP_LT_OQ));
    const __m256d behind = _mm256_max_pd(_mm256_xor_pd(F, signBit), zero);
    skip = _mm256_or_pd(skip, _mm256_cmp_pd(behind, T, _CMP_GT_OQ));
    const __m256d g = _mm256_div_pd(behind, T);
    const __m256d H = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(one, g), R), half);
    const __m256d I = _mm256_max_pd(_mm256_sub_pd(absV, _mm256_mul_pd(w13, g)), zero);
    const __m256d K = _mm256_add_pd(one, _mm256_mul_pd(_mm256_set1_pd(0.125), g));
    const __m256d KR = _mm256_mul_pd(K, R);
    const __m256d FF = _mm256_mul_pd(F, F);
    skip = _mm256_or_pd(
        skip, _mm256_and_pd(_mm256_cmp_pd(_mm256_add_pd(FF, _mm256_mul_pd(I, I)),
                                          _mm256_mul_pd(KR, KR), _CMP_GT_OQ),
                            _mm256_or_pd(_mm256_cmp_pd(F, zero, _CMP_GE_OQ),
                                         _mm256_cmp_pd(I, _mm256_mul_pd(K, H), _CMP_GT_OQ))));
    if (_mm256_movemask_pd(skip) == 15) continue;
    const int k = (x - c.first) >> 1;
    const __m256d tail = _mm256_cmp_pd(g, zero, _CMP_GT_OQ);
    const __m256d a = _mm256_sub_pd(cometNoiseAvx2(c.e51, k), half);
    const __m256d sign =
        _mm256_or_pd(_mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_GT_OQ), one),
                     _mm256_and_pd(_mm256_cmp_pd(a, zero, _CMP_LT_OQ), _mm256_set1_pd(-1)));
    const __m256d sway = _mm256_add_pd(
        _mm256_mul_pd(
            _mm256_mul_pd(_mm256_sub_pd(one, _mm256_andnot_pd(signBit, _mm256_mul_pd(two, a))),
                          half),
            sign),
        _mm256_mul_pd(_mm256_sub_pd(cometNoiseAvx2(c.e52, k), half), half));
    const __m256d Y = _mm256_blendv_pd(
        V,
        _mm256_add_pd(
            V, _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(sway, _mm256_set1_pd(1.17)), R), g)),
        tail);
    __m256d J = _mm256_div_pd(_mm256_sqrt_pd(_mm256_add_pd(FF, _mm256_mul_pd(Y, Y))), R);
    J = _mm256_blendv_pd(J, _mm256_min_pd(_mm256_div_pd(_mm256_andnot_pd(signBit, Y), H), J),
                         _mm256_cmp_pd(F, zero, _CMP_LT_OQ));
    const __m256d edge = _mm256_blendv_pd(
        one,
        _mm256_add_pd(one,
                      _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(cometNoiseAvx2(c.e53, k), half),
                                                  _mm256_set1_pd(0.25)),
                                    g)),
        tail);
    skip = _mm256_or_pd(skip, _mm256_cmp_pd(J, edge, _CMP_GT_OQ));
    const int kept = 15 & ~_mm256_movemask_pd(skip);
    if (kept == 0) continue;
    const __m256d n =
        _mm256_andnot_pd(signBit, _mm256_sub_pd(_mm256_mul_pd(two, cometNoiseAvx2(c.e91, k)), one));
    const __m256d M = _mm256_add_pd(
        _mm256_add_pd(_mm256_div_pd(J, edge),
                      _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(half, n), _mm256_set1_pd(0.48)),
                                    _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(1.6), g),
                                                  _mm256_set1_pd(0.4)))),
        _mm256_div_pd(_mm256_mul_pd(g, _mm256_set1_pd(0.55)), _mm256_set1_pd(0.7)));
    // The band + 0.5: the nested thresholds from the widest in, so the narrowest met wins.
    __m256d band = _mm256_set1_pd(1.5);
    constexpr std::array<std::array<double, 2>, 6> kBands = {
        {{0.95, 2.5}, {0.84, 3.5}, {0.72, 4.5}, {0.6, 5.5}, {0.46, 7.5}, {0.3, 8.5}}};
    for (const auto& [below, value] : kBands)
      band = _mm256_blendv_pd(band, _mm256_set1_pd(value),
                              _mm256_cmp_pd(M, _mm256_set1_pd(below), _CMP_LT_OQ));
    const __m256d q =
        _mm256_min_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(4), _mm256_sub_pd(edge, J)),
                                    _mm256_set1_pd(0.25)),
                      one);
    const __m256d q3 = _mm256_mul_pd(_mm256_set1_pd(3), q);
    const __m128 weight = _mm256_cvtpd_ps(q3);
    const __m128 heat = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_mul_pd(q3, band), _mm256_set1_pd(9)));
    const __m128 keep = _mm_castsi128_ps(
        lanesWide32(LaneMask(_mm256_xor_pd(skip, _mm256_castsi256_pd(_mm256_set1_epi32(-1))))));
    const __m128 w0 = _mm_loadu_ps(c.weights + x), h0 = _mm_loadu_ps(c.heats + x);
    _mm_storeu_ps(c.weights + x, _mm_blendv_ps(w0, _mm_add_ps(w0, weight), keep));
    _mm_storeu_ps(c.heats + x, _mm_blendv_ps(h0, _mm_add_ps(h0, heat), keep));
    lo = std::min(lo, x + std::countr_zero(unsigned(kept)));
    hi = std::max(hi, x + 31 - std::countl_zero(unsigned(kept)));
  }
  return x;
}
}  // namespace
#endif

bool fireballLanes() {
#if defined(__x86_64__) && defined(__GNUC__)
  return fireSplatAvx2Allowed() && cpuHasAvx2();
#else
  return false;
#endif
}

void blastRow(const BlastRow& b, int lo, int hi, int& first, int& last) {
  withLanes(fireSplatAvx2Allowed(), [&]<class D>() { blastRowFrom<D>(b, lo, hi, first, last); });
}

int cometRowLanes(const CometRow& c, int x, int xTo, int& lo, int& hi) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (fireballLanes()) return cometRowAvx2(c, x, xTo, lo, hi);
#endif
  (void)c;
  (void)xTo;
  (void)lo;
  (void)hi;
  return x;
}

}  // namespace grivvet::game
