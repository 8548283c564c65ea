#include "canvas/byte_runs.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grivvet {

namespace {

// The first byte of the run of equal bytes that ends at e, lo at the furthest, eight bytes a
// look (most runs of a row of colour codes are short).
inline int runStart(const std::uint8_t* bytes, int lo, int e) {
  static_assert(std::endian::native == std::endian::little);
  const std::uint64_t pattern = 0x0101010101010101ull * bytes[e];
  for (int j = e;; j -= 8) {
    std::uint64_t eight;
    std::memcpy(&eight, bytes + j - 7, 8);
    // bytes[j] is the most significant byte: the leading equal bytes are the run's.
    if (const std::uint64_t differ = eight ^ pattern; differ != 0)
      return std::max(j - std::countl_zero(differ) / 8 + 1, lo);
    if (j - 8 < lo) return lo;
  }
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

int byteRunEnd(const std::uint8_t* bytes, int from, int end, std::ptrdiff_t readable,
               std::uint8_t code) {
  int q = from;
#if defined(__SSE2__)
  const __m128i same = _mm_set1_epi8(char(code));
  for (; q < end && q + 16 <= readable; q += 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + q));
    const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, same)));
    if (equal != 0xFFFFu) return std::min(q + std::countr_zero(~equal), end);
  }
  if (q >= end) return end;
#endif
  while (q < end && bytes[q] == code) ++q;
  return q;
}

}  // namespace grivvet
