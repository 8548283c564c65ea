#include "canvas/pinhole_fill.h"

#include <algorithm>
#include <bit>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

// Cell k of `row` filled from its neighbours when three or four of them are filled.
inline void fillPinhole(std::uint8_t* row, const std::uint8_t* up, const std::uint8_t* down,
                        int k) {
  const int n[4] = {row[k - 1], row[k + 1], up[k], down[k]};
  int filled = 0, largest = 0;
  for (int v : n)
    if (v) {
      ++filled;
      largest = std::max(largest, v);
    }
  if (filled >= 3) row[k] = std::uint8_t(largest);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The empty cells among the sixteen from k that may fill: those with at least two filled
// neighbours now. A cell fills with three, and of its neighbours only the left one can fill
// before it does.
__attribute__((target("avx2"))) unsigned pinholeCandidatesAvx2(const std::uint8_t* row,
                                                               const std::uint8_t* up,
                                                               const std::uint8_t* down, int k) {
  const __m128i zero = _mm_setzero_si128();
  auto emptyAt = [&](const std::uint8_t* p) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero);
  };
  // Each empty neighbour adds -1: two filled of four leave at least -2.
  const __m128i empties = _mm_add_epi8(_mm_add_epi8(emptyAt(row + k - 1), emptyAt(row + k + 1)),
                                       _mm_add_epi8(emptyAt(up + k), emptyAt(down + k)));
  return unsigned(_mm_movemask_epi8(
      _mm_and_si128(emptyAt(row + k), _mm_cmpgt_epi8(empties, _mm_set1_epi8(-3)))));
}
#endif

template <bool kWide>
void fillPinholesWith(std::uint8_t* cells, std::size_t stride, int cols, int rows,
                      const std::int32_t* rowLo, const std::int32_t* rowHi) {
  for (int j = 1; j <= rows - 2; ++j) {
    std::uint8_t* const row = cells + std::size_t(j) * stride;
    const std::uint8_t* const up = row - stride;
    const std::uint8_t* const down = row + stride;
    const int end = std::min(rowHi[j], cols - 2);
    int k = std::max(rowLo[j], 1);
#if defined(__x86_64__) && defined(__GNUC__)
    // Only the empty cells that can fill need a look, in the same order.
    if constexpr (kWide)
      for (; k + 15 <= end; k += 16)
        for (unsigned m = pinholeCandidatesAvx2(row, up, down, k); m != 0; m &= m - 1)
          fillPinhole(row, up, down, k + std::countr_zero(m));
#endif
    for (; k <= end; ++k)
      if (!row[k]) fillPinhole(row, up, down, k);
  }
}

}  // namespace

void fillPinholesPlain(std::uint8_t* cells, std::size_t stride, int cols, int rows,
                       const std::int32_t* rowLo, const std::int32_t* rowHi) {
  fillPinholesWith<false>(cells, stride, cols, rows, rowLo, rowHi);
}

void fillPinholes(std::uint8_t* cells, std::size_t stride, int cols, int rows,
                  const std::int32_t* rowLo, const std::int32_t* rowHi) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) return fillPinholesWith<true>(cells, stride, cols, rows, rowLo, rowHi);
#endif
  fillPinholesPlain(cells, stride, cols, rows, rowLo, rowHi);
}

}  // namespace grivvet
