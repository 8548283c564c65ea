/*
 * Blends a run of premultiplied texels over the pixels already there, each result being s + d *
 * (255 - alpha of s) / 255, with an overload that first scales the texels by an opacity. On builds
 * with SSE2, both overloads choose at run time between an eight-pixel AVX2 loop and a four-pixel
 * SSE2 loop whose left-over pixels go through blendOver; other builds use blendOver throughout.
 */
#include "canvas/pixel_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/avx2_pixels.h"
#include "canvas/pixel_runs.h"

namespace grivvet {

namespace {

bool rowsWideAllowed = true;  // tests turn it off to cover the other route

#if defined(__SSE2__)
// x * a / 255 in 16-bit lanes, rounded as blendOver rounds.
inline __m128i byteMul16(__m128i x, __m128i a) {
  // Adding t >> 8 and 0x80 before the shift replaces the division: x = 200, a = 128 gives t =
  // 25600, then 25600 + 100 + 128 = 25828, and >> 8 leaves 100 (25600 / 255 is about 100.4). The
  // largest sum, 65025 + 254 + 128 = 65407, still fits an unsigned 16-bit lane.
  const __m128i t = _mm_mullo_epi16(x, a);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)),
                        8);
}

// blendOver(src, dst, alpha) for two pixels held as 16-bit lanes.
inline __m128i blendOver16(__m128i s, __m128i d, __m128i alpha) {
  // Opacity scales colour and alpha alike, so the texel stays premultiplied; the inverse must be
  // taken from this scaled alpha, not the original one.
  s = byteMul16(s, alpha);
  // Each pixel's 255 - alpha in all four of its lanes.
  __m128i inv = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
  inv = _mm_shufflehi_epi16(inv, _MM_SHUFFLE(3, 3, 3, 3));
  inv = _mm_sub_epi16(_mm_set1_epi16(255), inv);
  return _mm_add_epi16(s, byteMul16(d, inv));
}

// blendOver(src, dst) for two pixels held as 16-bit lanes.
inline __m128i blendOver16(__m128i s, __m128i d) {
  __m128i inv = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
  inv = _mm_shufflehi_epi16(inv, _MM_SHUFFLE(3, 3, 3, 3));
  inv = _mm_sub_epi16(_mm_set1_epi16(255), inv);
  // With premultiplied input no channel of s exceeds its alpha, and the other term is at most 255
  // - alpha, so the sum stays within 255.
  return _mm_add_epi16(s, byteMul16(d, inv));
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// blendRunOver eight pixels at a time, the last few through a mask; `faded`: the texels are
// scaled by `alpha` first.
template <bool faded>
__attribute__((target("avx2"))) inline __m256i blendOverHalfAvx2(__m256i s, __m256i d, __m256i a) {
  if (faded) s = div255Avx2(_mm256_mullo_epi16(s, a));
  const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), alphasAvx2(s));
  return _mm256_add_epi16(s, div255Avx2(_mm256_mullo_epi16(d, inv)));
}

template <bool faded>
__attribute__((target("avx2"))) void blendAvx2(QRgb* out, const QRgb* in, int n, uint alpha) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_set1_epi16(short(alpha));
  for (int x = 0; x < n; x += 8) {
    const bool whole = n - x >= 8;
    // For a tail of n - x = 3, lanes 0, 1 and 2 are set and the other five clear, so the masked
    // loads and stores leave memory past the run untouched.
    const __m256i mask =
        whole ? _mm256_set1_epi32(-1) : _mm256_cmpgt_epi32(_mm256_set1_epi32(n - x), lanes);
    auto* from = reinterpret_cast<const int*>(in + x);
    auto* to = reinterpret_cast<int*>(out + x);
    const __m256i s = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from))
                            : _mm256_maskload_epi32(from, mask);
    // Clear texels leave the pixels; opaque ones at full opacity replace them.
    if (_mm256_testz_si256(s, s)) continue;
    // Only for the unfaded blend: an opaque texel scaled by an opacity below 255 still lets the
    // pixel beneath show.
    if (!faded && _mm256_testc_si256(s, _mm256_set1_epi32(int(0xff000000u)))) {
      if (whole)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), s);
      else
        _mm256_maskstore_epi32(to, mask, s);
      continue;
    }
    const __m256i d = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to))
                            : _mm256_maskload_epi32(to, mask);
    // Unpacking and packing both work within each 128-bit half, so the order is restored: the low
    // unpack takes pixels 0, 1, 4, 5 and the high one 2, 3, 6, 7.
    const __m256i r = _mm256_packus_epi16(
        blendOverHalfAvx2<faded>(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), a),
        blendOverHalfAvx2<faded>(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), a));
    if (whole)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), r);
    else
      _mm256_maskstore_epi32(to, mask, r);
  }
}
#endif

}  // namespace

#if defined(__SSE2__)
void blendRunOver(QRgb* out, const QRgb* in, int n) {
#if defined(__x86_64__) && defined(__GNUC__)
  // The 255 merely fills the parameter; the unfaded blend never multiplies by it.
  if (rowsWideAllowed && cpuHasAvx2()) return blendAvx2<false>(out, in, n, 255);
#endif
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m128i lo = blendOver16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = blendOver16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
  for (; x < n; ++x) out[x] = blendOver(in[x], out[x]);
}

// `alpha` must lie in 0..255, since the vector routes multiply it in 16-bit lanes.
void blendRunOver(QRgb* out, const QRgb* in, int n, uint alpha) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (rowsWideAllowed && cpuHasAvx2()) return blendAvx2<true>(out, in, n, alpha);
#endif
  const __m128i a = _mm_set1_epi16(short(alpha)), zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    // Four clear texels would leave their pixels unchanged, so the load, blend and store are
    // skipped.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m128i lo = blendOver16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), a);
    const __m128i hi = blendOver16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
  for (; x < n; ++x)
    if (const QRgb texel = in[x]) out[x] = blendOver(texel, out[x], alpha);
}
#else
void blendRunOver(QRgb* out, const QRgb* in, int n) {
  for (int x = 0; x < n; ++x) out[x] = blendOver(in[x], out[x]);
}

void blendRunOver(QRgb* out, const QRgb* in, int n, uint alpha) {
  for (int x = 0; x < n; ++x)
    if (const QRgb texel = in[x]) out[x] = blendOver(texel, out[x], alpha);
}
#endif

namespace detail {
// Applies to later calls of both overloads; turned off, they take the SSE2 route even where the
// processor has AVX2.
void setPixelRowsWide(bool allowed) {
  rowsWideAllowed = allowed;
}
}  // namespace detail

}  // namespace grivvet
