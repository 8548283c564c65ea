#include "canvas/byte_runs.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grivvet {

namespace {

// The first byte of the run of equal bytes that ends at e, lo at the furthest.
inline int runStart(const std::uint8_t* bytes, int lo, int e) {
#if defined(__SSE2__)
  const __m128i code = _mm_set1_epi8(char(bytes[e]));
  int s = e;
  while (s > lo) {
    // Bit 15 is the byte left of s, bit 0 the one sixteen left of it.
    const unsigned differ =
        ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + s - 16)), code))) &
        0xFFFFu;
    if (differ == 0) {
      s -= 16;
      continue;
    }
    s -= std::countl_zero(differ << 16);
    break;
  }
  return std::max(s, lo);
#else
  int s = e;
  while (s > lo && bytes[s - 1] == bytes[e]) --s;
  return s;
#endif
}

}  // namespace

int byteRunsFromRight(const std::uint8_t* bytes, int lo, int hi, std::int32_t* starts) {
  int count = 0;
  for (int e = hi; e >= lo; ++count) {
    const int s = runStart(bytes, lo, e);
    starts[count] = s;
    e = s - 1;
  }
  return count;
}

int byteRunsFromRightPlain(const std::uint8_t* bytes, int lo, int hi, std::int32_t* starts) {
  int count = 0;
  for (int e = hi; e >= lo; ++count) {
    int s = e;
    while (s > lo && bytes[s - 1] == bytes[e]) --s;
    starts[count] = s;
    e = s - 1;
  }
  return count;
}

}  // namespace grivvet
