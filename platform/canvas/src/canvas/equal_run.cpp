#include "canvas/equal_run.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grivvet {

// Four cells compared at a time (most stretches run for dozens of cells).
int equalRunEnd(const int* values, int from, int to) {
  const int value = values[from];
  int end = from;
#if defined(__SSE2__)
  const __m128i same = _mm_set1_epi32(value);
  for (; end + 4 <= to; end += 4) {
    const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + end + 1)), same)));
    if (equal != 0xF) return end + __builtin_ctz(unsigned(~equal));
  }
#endif
  while (end < to && values[end + 1] == value) ++end;
  return end;
}

}  // namespace grivvet
