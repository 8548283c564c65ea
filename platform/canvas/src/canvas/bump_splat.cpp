/*
 * Adds soft bumps into one row of floats, a round one from precomputed squared column offsets or a
 * turned ellipse from cell positions. Each public function lets the AVX2 version take as many
 * whole groups of four cells as fit, then passes the first cell left to the plain version, which
 * finishes the row or does all of it where AVX2 is missing. The two versions must keep the same
 * operations in the same order, or a cell's value would depend on which of them reached it.
 */
#include "canvas/bump_splat.h"

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

void roundRowPlain(float* row, const double* dxx, int lo, int hi, double dy2, double r2) {
  for (int c = lo; c <= hi; ++c) {
    // With dxx = 1, dy2 = 1 and r2 = 4, v is 0.5 and the cell gains 0.25.
    const double v = 1 - (dxx[c] + dy2) / r2;
    if (v > 0) row[c] += float(v * v);
  }
}

void turnedRowPlain(float* row, int c0, int c1, double cell, double originX, double dy,
                    const TurnedBump& b) {
  for (int c = c0; c <= c1; ++c) {
    // The offset is turned into the ellipse's own axes, so that each part can be scaled by its own
    // half axis.
    const double dx = originX + (c + 0.5) * cell - b.x;
    const double along = dx * b.cos + dy * b.sin;
    const double across = -dx * b.sin + dy * b.cos;
    const double q = 1 - along * along / (b.rx * b.rx) - across * across / (b.ry * b.ry);
    if (q <= 0) continue;
    row[c] += float(b.negative ? -q * q : q * q);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four cells a turn; returns the first cell left for the plain path.
__attribute__((target("avx2"))) int roundRowAvx2(float* row, const double* dxx, int lo, int hi,
                                                 double dy2, double r2) {
  const __m256d dyy = _mm256_set1_pd(dy2), rr = _mm256_set1_pd(r2);
  const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
  int c = lo;
  // Whole groups only, so nothing past hi is read or written: for cells 0..9 two turns cover 0..7
  // and 8 is returned.
  for (; c + 3 <= hi; c += 4) {
    const __m256d q = _mm256_add_pd(_mm256_loadu_pd(dxx + c), dyy);
    const __m256d v = _mm256_sub_pd(one, _mm256_div_pd(q, rr));
    // The compare gives all ones or all zeros per lane, so cells outside the bump add 0, as the
    // plain path's test would skip them.
    const __m256d w = _mm256_and_pd(_mm256_mul_pd(v, v), _mm256_cmp_pd(v, zero, _CMP_GT_OQ));
    _mm_storeu_ps(row + c, _mm_add_ps(_mm_loadu_ps(row + c), _mm256_cvtpd_ps(w)));
  }
  return c;
}

__attribute__((target("avx2"))) int turnedRowAvx2(float* row, int c0, int c1, double cell,
                                                  double originX, double dy, const TurnedBump& b) {
  const __m256d half = _mm256_set1_pd(0.5), cellv = _mm256_set1_pd(cell);
  const __m256d ox = _mm256_set1_pd(originX), bx = _mm256_set1_pd(b.x);
  const __m256d cs = _mm256_set1_pd(b.cos), sn = _mm256_set1_pd(b.sin);
  const __m256d dyv = _mm256_set1_pd(dy), one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
  const __m256d rx2 = _mm256_set1_pd(b.rx * b.rx), ry2 = _mm256_set1_pd(b.ry * b.ry);
  const __m256d dySin = _mm256_mul_pd(dyv, sn), dyCos = _mm256_mul_pd(dyv, cs);
  // Flipping the sign bit negates q * q without a branch; the mask applied afterwards still clears
  // the lanes outside the ellipse.
  const __m256d sign = _mm256_set1_pd(b.negative ? -0.0 : 0.0);
  int c = c0;
  for (; c + 3 <= c1; c += 4) {
    // _mm_set_epi32 takes the highest lane first, so lane 0 holds column c, in step with the row's
    // memory.
    const __m256d col = _mm256_cvtepi32_pd(_mm_set_epi32(c + 3, c + 2, c + 1, c));
    const __m256d dx =
        _mm256_sub_pd(_mm256_add_pd(ox, _mm256_mul_pd(_mm256_add_pd(col, half), cellv)), bx);
    const __m256d along = _mm256_add_pd(_mm256_mul_pd(dx, cs), dySin);
    const __m256d across =
        _mm256_add_pd(_mm256_mul_pd(_mm256_xor_pd(dx, _mm256_set1_pd(-0.0)), sn), dyCos);
    const __m256d q =
        _mm256_sub_pd(_mm256_sub_pd(one, _mm256_div_pd(_mm256_mul_pd(along, along), rx2)),
                      _mm256_div_pd(_mm256_mul_pd(across, across), ry2));
    const __m256d w =
        _mm256_and_pd(_mm256_xor_pd(_mm256_mul_pd(q, q), sign), _mm256_cmp_pd(q, zero, _CMP_GT_OQ));
    _mm_storeu_ps(row + c, _mm_add_ps(_mm_loadu_ps(row + c), _mm256_cvtpd_ps(w)));
  }
  return c;
}
#endif

}  // namespace

void addRoundBumpRow(float* row, const double* dxx, int lo, int hi, double dy2, double r2) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) lo = roundRowAvx2(row, dxx, lo, hi, dy2, r2);
#endif
  roundRowPlain(row, dxx, lo, hi, dy2, r2);
}

void addTurnedBumpRow(float* row, int c0, int c1, double cell, double originX, double dy,
                      const TurnedBump& b) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) c0 = turnedRowAvx2(row, c0, c1, cell, originX, dy, b);
#endif
  turnedRowPlain(row, c0, c1, cell, originX, dy, b);
}

}  // namespace grivvet
