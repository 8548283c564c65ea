#include "canvas/alpha_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grivvet {

bool anyLit(const QRgb* line, int n) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
  for (; x + 16 <= n; x += 16) {
    const auto* p = reinterpret_cast<const __m128i*>(line + x);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                     _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alpha), _mm_setzero_si128())) !=
        0xffff)
      return true;
  }
#endif
  for (; x < n; ++x)
    if (qAlpha(line[x]) != 0) return true;
  return false;
}

bool allOpaque(const QRgb* line, int n) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
  for (; x + 16 <= n; x += 16) {
    const auto* p = reinterpret_cast<const __m128i*>(line + x);
    const __m128i all =
        _mm_and_si128(_mm_and_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                      _mm_and_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alpha), alpha)) != 0xffff)
      return false;
  }
#endif
  for (; x < n; ++x)
    if (qAlpha(line[x]) != 255) return false;
  return true;
}

}  // namespace grivvet
