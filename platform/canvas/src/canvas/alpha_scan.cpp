#include "canvas/alpha_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grivvet {

namespace {

// With `opaque`, whether every pixel's alpha is 255; without, whether any pixel's is not 0: a scan
// for the pixel whose alpha is not the one wanted (255, or 0), sixteen at a time.
template <bool opaque>
bool scanAlpha(const QRgb* line, int n) {
  constexpr int wanted = opaque ? 255 : 0;
  int x = 0;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
  const __m128i want = opaque ? alpha : _mm_setzero_si128();
  for (; x + 16 <= n; x += 16) {
    const auto* p = reinterpret_cast<const __m128i*>(line + x);
    const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
    const __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
    // Every alpha 255 leaves 255 in their bits' and; every alpha 0 leaves 0 in their or.
    const __m128i joined = opaque ? _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d))
                                  : _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(joined, alpha), want)) != 0xffff)
      return !opaque;
  }
#endif
  for (; x < n; ++x)
    if (qAlpha(line[x]) != wanted) return !opaque;
  return opaque;
}

}  // namespace

bool anyLit(const QRgb* line, int n) {
  return scanAlpha<false>(line, n);
}

bool allOpaque(const QRgb* line, int n) {
  return scanAlpha<true>(line, n);
}

}  // namespace grivvet
