#include "canvas/key_colour_split.h"

#include <bit>

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

// The split of a row so far: the start of the key stretch reaching the next texel (or -1), and
// the columns [lo, hi) holding the row's other visible texels.
struct SplitRow {
  int open = -1;
  int lo = 0, hi = 0;
  void keep(int from, int to) {
    if (hi <= lo) lo = from;
    hi = to;
  }
};

void splitPlain(const std::uint32_t* in, std::uint32_t* out, int from, int to, std::uint32_t key,
                SplitRow& row, std::vector<std::pair<int, int>>& runs) {
  for (int i = from; i < to; ++i) {
    if (in[i] == key) {
      out[i] = 0;
      if (row.open < 0) row.open = i;
    } else {
      out[i] = in[i];
      if (row.open >= 0) runs.emplace_back(row.open, i);
      row.open = -1;
      if (in[i] != 0) row.keep(i, i + 1);
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same, eight texels at a time; returns how far it got.
__attribute__((target("avx2"))) int splitAvx2(const std::uint32_t* in, std::uint32_t* out, int n,
                                              std::uint32_t key, SplitRow& row,
                                              std::vector<std::pair<int, int>>& runs) {
  const __m256i keys = _mm256_set1_epi32(int(key));
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i eq = _mm256_cmpeq_epi32(t, keys);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_andnot_si256(eq, t));
    const unsigned mask = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(eq)));
    if (mask == 0xFFu) {
      if (row.open < 0) row.open = i;
      continue;
    }
    // The group's stretches of key texels, from the mask's bits (edges cross many groups).
    for (int k = 0; k < 8;) {
      const unsigned rest = mask >> k;
      if (rest & 1u) {
        if (row.open < 0) row.open = i + k;
        k += std::countr_one(rest);
      } else {
        if (row.open >= 0) runs.emplace_back(row.open, i + k);
        row.open = -1;
        k = rest == 0 ? 8 : k + std::countr_zero(rest);
      }
    }
    const unsigned clear =
        unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(t, zero))));
    if (const unsigned visible = ~(clear | mask) & 0xFFu)
      row.keep(i + std::countr_zero(visible), i + 32 - std::countl_zero(visible));
  }
  return i;
}
#endif

}  // namespace

std::pair<int, int> splitKeyColourRow(const std::uint32_t* in, std::uint32_t* out, int n,
                                      std::uint32_t key, std::vector<std::pair<int, int>>& runs) {
  SplitRow row;
  int done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) done = splitAvx2(in, out, n, key, row, runs);
#endif
  splitPlain(in, out, done, n, key, row, runs);
  if (row.open >= 0) runs.emplace_back(row.open, n);
  return {row.lo, row.hi};
}

}  // namespace grivvet
