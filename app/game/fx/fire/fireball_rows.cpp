#include "fx/fire/fireball_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numbers>

#include "canvas/avx2_pixels.h"

namespace grivvet::game {

namespace {

// A blast texel's band, or -1 where it shows nothing.
inline int blastBand(const BlastRow& b, int x) {
  const double w = b.weights[x];
  if (w < 0.2475) return -1;
  const double n = b.noise[x];
  if (w < 0.788) {
    // The blast's threshold stays under 0.7875: heavier cells pass without its cube.
    const double e = std::abs(2 * n - 1), u = 1 - e;
    if (w < ((1 - u * u * u) * 1.4 + 0.35) * 0.45) return -1;
  }
  double T = b.heats[x] / w;
  const double D = b.depth[x - b.xa];
  if (D > 0) {
    const double r = std::sqrt(b.square[x - b.xa] + b.rowSquare);
    const double cool = 0.95 - r / (1.2 * b.m) * 1.15;
    T += (std::min(T, cool) - T) * D;
    if (b.front) {
      const double theta = fireFastAtan2(b.dy, x - b.blastX);
      // Truncation for floor: the angle is at least -pi less a rounding, and a slightly
      // negative index becomes 0 either way.
      const int idx = std::min(359, int((theta + std::numbers::pi) * 360 / (2 * std::numbers::pi)));
      const double J = b.frontRadius[std::size_t(std::max(idx, 0))];
      if (r > ((1 - D) * 4 + 1) * J) return -1;
      const double g = r / J - ballBandOffset(b.lattice62, theta, r, b.time);
      const int N = g < 0.42 ? 8 : g < 0.72 ? 5 : 2;
      const double O = (N + 0.5) / 9;
      T += (O + (T - O) * b.s - T) * D;
    }
  }
  T += (n - 0.5) * 0.16;
  return fireTempIndex(T, 9);
}

}  // namespace

void blastRowPlain(const BlastRow& b, int lo, int hi, int& first, int& last) {
  for (int x = lo; x <= hi; ++x) {
    const int band = blastBand(b, x);
    if (band < 0) continue;
    b.bands[x - b.xa] = std::uint8_t(band + 1);
    first = std::min(first, x - b.xa);
    last = std::max(last, x - b.xa);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// The same four texels at a time: the same double operations in the same order (no fused
// multiply-add), the minima and maxima picking as std::min and std::max do, so the same bands.
// Cells it leaves out are written 0, which they hold already.
// Four lattice values (row offsets times 256 plus columns) as doubles.
__attribute__((target("avx2"))) inline __m256d latticeAvx2(const float* lattice, __m128i row,
                                                           __m128i column) {
  return _mm256_cvtps_pd(_mm_i32gather_ps(lattice, _mm_add_epi32(row, column), 4));
}

// A mask of four doubles as four 32-bit lanes.
__attribute__((target("avx2"))) inline __m128i narrowMaskAvx2(__m256d mask) {
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
      _mm256_castpd_si256(mask), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

__attribute__((target("avx2"))) void blastRowAvx2(const BlastRow& b, int lo, int hi, int& first,
                                                  int& last) {
  const __m256d signBit = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
  const __m256d one = _mm256_set1_pd(1), two = _mm256_set1_pd(2);
  const __m256d m12 = _mm256_set1_pd(1.2 * b.m), rowSquare = _mm256_set1_pd(b.rowSquare);
  const __m256d lanes = _mm256_setr_pd(0, 1, 2, 3);
  // The front's per-row parts: the angle's y and what its noise subtracts.
  const double ay0 = std::abs(b.dy);
  const __m256d dy = _mm256_set1_pd(b.dy), ay = _mm256_set1_pd(ay0);
  const __m256d dyNegative = _mm256_cmp_pd(dy, zero, _CMP_LT_OQ);
  const __m256d time5 = _mm256_set1_pd(5 * b.time), time7 = _mm256_set1_pd(7 * b.time);
  const __m256d s = _mm256_set1_pd(b.s);
  int x = lo;
  for (; x + 3 <= hi; x += 4) {
    const __m256d w = _mm256_cvtps_pd(_mm_loadu_ps(b.weights + x));
    __m256d keep = _mm256_cmp_pd(w, _mm256_set1_pd(0.2475), _CMP_GE_OQ);
    if (_mm256_movemask_pd(keep) == 0) continue;
    const __m256d n = _mm256_loadu_pd(b.noise + x);
    const __m256d e = _mm256_andnot_pd(signBit, _mm256_sub_pd(_mm256_mul_pd(two, n), one));
    const __m256d u = _mm256_sub_pd(one, e);
    const __m256d threshold = _mm256_mul_pd(
        _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(one, _mm256_mul_pd(_mm256_mul_pd(u, u), u)),
                                    _mm256_set1_pd(1.4)),
                      _mm256_set1_pd(0.35)),
        _mm256_set1_pd(0.45));
    keep = _mm256_and_pd(keep, _mm256_or_pd(_mm256_cmp_pd(w, _mm256_set1_pd(0.788), _CMP_GE_OQ),
                                            _mm256_cmp_pd(w, threshold, _CMP_GE_OQ)));
    if (_mm256_movemask_pd(keep) == 0) continue;
    __m256d T = _mm256_div_pd(_mm256_cvtps_pd(_mm_loadu_ps(b.heats + x)), w);
    const __m256d D = _mm256_loadu_pd(b.depth + (x - b.xa));
    const __m256d deep = _mm256_cmp_pd(D, zero, _CMP_GT_OQ);
    if (_mm256_movemask_pd(deep) != 0) {
      const __m256d r =
          _mm256_sqrt_pd(_mm256_add_pd(_mm256_loadu_pd(b.square + (x - b.xa)), rowSquare));
      const __m256d cool = _mm256_sub_pd(
          _mm256_set1_pd(0.95), _mm256_mul_pd(_mm256_div_pd(r, m12), _mm256_set1_pd(1.15)));
      T = _mm256_blendv_pd(
          T, _mm256_add_pd(T, _mm256_mul_pd(_mm256_sub_pd(_mm256_min_pd(cool, T), T), D)), deep);
      if (b.front) {
        // fireFastAtan2(dy, dx).
        const __m256d dx = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(double(x)), lanes),
                                         _mm256_set1_pd(b.blastX));
        const __m256d ax = _mm256_andnot_pd(signBit, dx);
        const __m256d ratio = _mm256_div_pd(_mm256_min_pd(ay, ax), _mm256_max_pd(ay, ax));
        const __m256d sq = _mm256_mul_pd(ratio, ratio);
        __m256d theta = _mm256_mul_pd(_mm256_set1_pd(-0.0464964749), sq);
        theta = _mm256_mul_pd(_mm256_add_pd(theta, _mm256_set1_pd(0.15931422)), sq);
        theta = _mm256_mul_pd(_mm256_sub_pd(theta, _mm256_set1_pd(0.327622764)), sq);
        theta = _mm256_add_pd(_mm256_mul_pd(theta, ratio), ratio);
        theta = _mm256_blendv_pd(theta, _mm256_sub_pd(_mm256_set1_pd(1.57079637), theta),
                                 _mm256_cmp_pd(ax, ay, _CMP_LT_OQ));
        theta = _mm256_blendv_pd(theta, _mm256_sub_pd(_mm256_set1_pd(3.14159274), theta),
                                 _mm256_cmp_pd(dx, zero, _CMP_LT_OQ));
        theta = _mm256_blendv_pd(theta, _mm256_xor_pd(theta, signBit), dyNegative);
        if (ay0 == 0) theta = _mm256_andnot_pd(_mm256_cmp_pd(ax, zero, _CMP_EQ_OQ), theta);
        // The front's radius at the angle's index (std::min / std::max order kept).
        const __m128i raw = _mm256_cvttpd_epi32(
            _mm256_div_pd(_mm256_mul_pd(_mm256_add_pd(theta, _mm256_set1_pd(std::numbers::pi)),
                                        _mm256_set1_pd(360)),
                          _mm256_set1_pd(2 * std::numbers::pi)));
        const __m128i idx =
            _mm_max_epi32(_mm_min_epi32(raw, _mm_set1_epi32(359)), _mm_setzero_si128());
        const __m256d J = _mm256_i32gather_pd(b.frontRadius, idx, 8);
        const __m256d far = _mm256_cmp_pd(
            r,
            _mm256_mul_pd(
                _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(one, D), _mm256_set1_pd(4)), one), J),
            _CMP_GT_OQ);
        keep = _mm256_andnot_pd(_mm256_and_pd(deep, far), keep);
        // ballBandOffset(theta, r).
        const __m256d nx = _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(5), theta), time5);
        const __m256d ny = _mm256_sub_pd(_mm256_div_pd(r, _mm256_set1_pd(9)), time7);
        const __m256d fx0 = _mm256_floor_pd(nx), fy0 = _mm256_floor_pd(ny);
        const __m256d fx = _mm256_sub_pd(nx, fx0), fy = _mm256_sub_pd(ny, fy0);
        const __m256d three = _mm256_set1_pd(3);
        const __m256d sx =
            _mm256_mul_pd(_mm256_mul_pd(fx, fx), _mm256_sub_pd(three, _mm256_mul_pd(two, fx)));
        const __m256d sy =
            _mm256_mul_pd(_mm256_mul_pd(fy, fy), _mm256_sub_pd(three, _mm256_mul_pd(two, fy)));
        const __m128i byte = _mm_set1_epi32(255), step = _mm_set1_epi32(1);
        const __m128i ix = _mm256_cvttpd_epi32(fx0), iy = _mm256_cvttpd_epi32(fy0);
        const __m128i c0 = _mm_and_si128(ix, byte),
                      c1 = _mm_and_si128(_mm_add_epi32(ix, step), byte);
        const __m128i r0 = _mm_slli_epi32(_mm_and_si128(iy, byte), 8);
        const __m128i r1 = _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(iy, step), byte), 8);
        const __m256d tl = latticeAvx2(b.lattice62, r0, c0), tr = latticeAvx2(b.lattice62, r0, c1);
        const __m256d bl = latticeAvx2(b.lattice62, r1, c0), br = latticeAvx2(b.lattice62, r1, c1);
        const __m256d top = _mm256_add_pd(tl, _mm256_mul_pd(_mm256_sub_pd(tr, tl), sx));
        const __m256d bottom = _mm256_add_pd(bl, _mm256_mul_pd(_mm256_sub_pd(br, bl), sx));
        const __m256d noise = _mm256_add_pd(top, _mm256_mul_pd(_mm256_sub_pd(bottom, top), sy));
        const __m256d v = _mm256_sub_pd(
            one, _mm256_andnot_pd(signBit, _mm256_sub_pd(_mm256_mul_pd(two, noise), one)));
        const __m256d offset =
            _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(v, v), v), _mm256_set1_pd(0.22));
        const __m256d g = _mm256_sub_pd(_mm256_div_pd(r, J), offset);
        constexpr double kO8 = (8 + 0.5) / 9, kO5 = (5 + 0.5) / 9, kO2 = (2 + 0.5) / 9;
        const __m256d O = _mm256_blendv_pd(
            _mm256_blendv_pd(_mm256_set1_pd(kO2), _mm256_set1_pd(kO5),
                             _mm256_cmp_pd(g, _mm256_set1_pd(0.72), _CMP_LT_OQ)),
            _mm256_set1_pd(kO8), _mm256_cmp_pd(g, _mm256_set1_pd(0.42), _CMP_LT_OQ));
        const __m256d banded = _mm256_add_pd(
            T, _mm256_mul_pd(
                   _mm256_sub_pd(_mm256_add_pd(O, _mm256_mul_pd(_mm256_sub_pd(T, O), s)), T), D));
        T = _mm256_blendv_pd(T, banded, deep);
      }
    }
    const int kept = _mm256_movemask_pd(keep);
    if (kept == 0) continue;
    T = _mm256_add_pd(T,
                      _mm256_mul_pd(_mm256_sub_pd(n, _mm256_set1_pd(0.5)), _mm256_set1_pd(0.16)));
    // fireTempIndex(T, 9) + 1 where kept, else 0.
    const __m256d c = _mm256_min_pd(_mm256_max_pd(T, zero), _mm256_set1_pd(0.999));
    const __m128i band =
        _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(c, _mm256_set1_pd(9))), _mm_set1_epi32(1));
    const __m128i keep32 = narrowMaskAvx2(keep);
    const __m128i packed =
        _mm_packus_epi16(_mm_packs_epi32(_mm_and_si128(band, keep32), band), band);
    const auto bytes = std::uint32_t(_mm_cvtsi128_si32(packed));
    std::memcpy(b.bands + (x - b.xa), &bytes, 4);
    first = std::min(first, x - b.xa + std::countr_zero(unsigned(kept)));
    last = std::max(last, x - b.xa + 31 - std::countl_zero(unsigned(kept)));
  }
  blastRowPlain(b, x, hi, first, last);
}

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
        narrowMaskAvx2(_mm256_xor_pd(skip, _mm256_castsi256_pd(_mm256_set1_epi32(-1)))));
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
#if defined(__x86_64__) && defined(__GNUC__)
  if (fireballLanes()) return blastRowAvx2(b, lo, hi, first, last);
#endif
  blastRowPlain(b, lo, hi, first, last);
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
