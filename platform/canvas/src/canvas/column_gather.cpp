/*
 * Reads texels of one source row at the columns a table gives, optionally fading them, and writes
 * them side by side. Each public function asks gatherWide() whether to take the AVX2 route and
 * otherwise works texel by texel with the same results. The plain gather shares its work between
 * the routes, the vector code doing whole eights and the scalar loop the rest, while the faded one
 * finishes its own tail and also reports on the row as a whole. Column indices are not checked, so
 * they must lie inside the source row.
 */
#include "canvas/column_gather.h"

#include "canvas/avx2_pixels.h"
#include "canvas/pixels.h"

namespace grivvet {

namespace {

bool gatherWideAllowed = true;  // tests turn it off to cover the other route

// The switch can only forbid the wide route; allowing it on a processor without AVX2 changes
// nothing.
bool gatherWide() {
  return gatherWideAllowed && cpuHasAvx2();
}

#if defined(__x86_64__) && defined(__GNUC__)
// Whole steps of eight; answers the first index left.
__attribute__((target("avx2"))) int gatherColumnsAvx2(QRgb* out, const QRgb* line,
                                                      const int* columns, int n) {
  const auto* base = reinterpret_cast<const int*>(line);
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i));
    const __m256i t = _mm256_i32gather_epi32(base, index, 4);
    // Only the alpha byte is compared, so a texel with alpha 0 but leftover colour bits is stored
    // as 0.
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(t, 24), zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_andnot_si256(clear, t));
  }
  return i;
}

// The tail through a mask, its lanes past n gathered as 0 (and counted as opaque).
__attribute__((target("avx2"))) GatheredRow gatherColumnsFadedAvx2(QRgb* out, const QRgb* line,
                                                                   const int* columns, int n,
                                                                   uint fade) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1);
  const __m256i fade16 = _mm256_set1_epi16(short(fade));
  const auto* base = reinterpret_cast<const int*>(line);
  // `all` keeps the bits set in every texel and `any` those set in at least one, so two tests
  // after the loop answer for the whole row.
  __m256i all = ones, any = zero;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i));
    __m256i t = _mm256_i32gather_epi32(base, index, 4);
    if (fade < 255) t = fadedAvx2(t, fade16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), t);
    all = _mm256_and_si256(all, t);
    any = _mm256_or_si256(any, t);
  }
  if (i < n) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
    const __m256i index = _mm256_maskload_epi32(columns + i, mask);
    __m256i t = _mm256_mask_i32gather_epi32(zero, base, index, mask, 4);
    if (fade < 255) t = fadedAvx2(t, fade16);
    // With n = 11 the last three texels are followed by five zeros in out[11] to out[15], which is
    // why `out` needs spare room.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), t);
    // Lanes past n are filled with ones here, or their zeros would make an opaque row look
    // translucent.
    all = _mm256_and_si256(all, _mm256_or_si256(t, _mm256_xor_si256(mask, ones)));
    any = _mm256_or_si256(any, t);
  }
  const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
  return {
      .opaque = _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(all, alpha), alpha)) == -1,
      .clear = bool(_mm256_testz_si256(any, any))};
}
#endif

}  // namespace

namespace detail {
void setColumnGatherWide(bool allowed) {
  gatherWideAllowed = allowed;
}
}  // namespace detail

void gatherColumns(QRgb* out, const QRgb* line, const int* columns, int n) {
  int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (gatherWide()) i = gatherColumnsAvx2(out, line, columns, n);
#endif
  // Takes up the columns the wide route left, or the full row when it did not run.
  for (; i < n; ++i) {
    const QRgb texel = line[columns[i]];
    out[i] = qAlpha(texel) ? texel : 0;
  }
}

GatheredRow gatherColumnsFaded(QRgb* out, const QRgb* line, const int* columns, int n, uint fade) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (gatherWide()) return gatherColumnsFadedAvx2(out, line, columns, n, fade);
#endif
  // Both flags start true, so an empty row reports opaque and clear at once, as the wide route
  // does.
  GatheredRow row{.opaque = true, .clear = true};
  for (int i = 0; i < n; ++i) {
    const QRgb t = line[columns[i]];
    out[i] = fade < 255 ? byteMul(t, fade) : t;
    row.opaque = row.opaque && out[i] >= 0xff000000u;
    row.clear = row.clear && out[i] == 0;
  }
  return row;
}

}  // namespace grivvet
