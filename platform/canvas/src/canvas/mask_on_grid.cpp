#include "canvas/mask_on_grid.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "canvas/avx2_pixels.h"

namespace grivvet {

GridWindow layMaskOnGridPlain(const SquareMask& mask, const MaskPlacement& at, float* distance,
                              std::uint8_t* flags) {
  GridWindow out{at.W, at.H, at.W, -1, at.H, -1};
  int row = 0, rowStart = 0;
  for (std::size_t k = 0; k < mask.setCount; ++k) {
    const int index = int(mask.set[k]);
    maskRowOf(index, at.n, row, rowStart);
    const int x = index - rowStart + at.b, y = row + at.c;
    const std::size_t i = std::size_t(y) * std::size_t(at.W) + std::size_t(x);
    distance[i] = 0;
    flags[i] = 1;
    if (x >= 2) flags[i - 2] = 1;
    if (x + 2 < at.W) flags[i + 2] = 1;
    out.x0 = std::min(out.x0, x);
    out.x1 = std::max(out.x1, x);
    out.y0 = std::min(out.y0, y);
    out.y1 = std::max(out.y1, y);
  }
  return out;
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Row by row over the mask's rows that hold set cells: each texel's distance and flag from the
// mask's row (and the cells two either side of it), eight and thirty-two cells a step.
__attribute__((target("avx2"))) GridWindow layMaskOnGridAvx2(const SquareMask& mask,
                                                             const MaskPlacement& g,
                                                             float* distance, std::uint8_t* flags) {
  GridWindow out{g.W, g.H, g.W, -1, g.H, -1};
  if (mask.setCount == 0) return out;
  const int n = g.n;
  const int firstRow = int(mask.set[0]) / n, lastRow = int(mask.set[mask.setCount - 1]) / n;
  const __m256 seed = _mm256_setzero_ps();
  const __m256i none = _mm256_setzero_si256(), ones = _mm256_set1_epi8(1);
  // A flag column's mask cells two either side: only those inside the grid take flags.
  const int flagLo = std::max(g.b - 2, 0), flagHi = std::min(g.b + n + 1, g.W - 1);
  for (int r = firstRow; r <= lastRow; ++r) {
    const std::uint8_t* const solid = mask.cells + std::size_t(r) * std::size_t(n);
    const std::size_t rowAt = std::size_t(r + g.c) * std::size_t(g.W);
    float* const d = distance + rowAt + std::size_t(g.b);
    int lo = n, hi = -1, j = 0;
    for (; j + 8 <= n; j += 8) {
      const __m256i s =
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(solid + j)));
      const __m256 isSet = _mm256_castsi256_ps(_mm256_cmpgt_epi32(s, none));
      const int bits = _mm256_movemask_ps(isSet);
      if (bits == 0) continue;
      _mm256_storeu_ps(d + j, _mm256_blendv_ps(_mm256_loadu_ps(d + j), seed, isSet));
      lo = std::min(lo, j + __builtin_ctz(unsigned(bits)));
      hi = std::max(hi, j + 31 - __builtin_clz(unsigned(bits)));
    }
    for (; j < n; ++j)
      if (solid[j]) {
        d[j] = 0;
        lo = std::min(lo, j);
        hi = std::max(hi, j);
      }
    if (hi < 0) continue;
    out.x0 = std::min(out.x0, lo + g.b);
    out.x1 = std::max(out.x1, hi + g.b);
    out.y0 = std::min(out.y0, r + g.c);
    out.y1 = std::max(out.y1, r + g.c);
    // Flags over the grid columns from two before the row's first set cell to two past its
    // last: the cell itself or one two either side. Away from the row's ends the three cells
    // are read thirty-two at a time.
    std::uint8_t* const f = flags + rowAt;
    auto cell = [&](int k) { return k >= 0 && k < n && solid[k] != 0; };
    const int from = std::max(lo + g.b - 2, flagLo), to = std::min(hi + g.b + 2, flagHi);
    int x = from;
    // Mask cells x - b - 2 .. x - b + 2 + 31 lie inside the row.
    const int wideFrom = std::max(from, g.b + 2), wideTo = g.b + n - 3;
    for (; x < wideFrom && x <= to; ++x)
      if (cell(x - g.b) || cell(x - g.b - 2) || cell(x - g.b + 2)) f[x] = 1;
    for (; x + 31 <= std::min(to, wideTo); x += 32) {
      const std::uint8_t* const at = solid + (x - g.b);
      const __m256i any = _mm256_or_si256(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
          _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 2)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2))));
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + x));
      const __m256i set = _mm256_andnot_si256(_mm256_cmpeq_epi8(any, none), ones);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(f + x), _mm256_or_si256(old, set));
    }
    for (; x <= to; ++x)
      if (cell(x - g.b) || cell(x - g.b - 2) || cell(x - g.b + 2)) f[x] = 1;
  }
  return out;
}

}  // namespace
#endif

GridWindow layMaskOnGrid(const SquareMask& mask, const MaskPlacement& at, float* distance,
                         std::uint8_t* flags) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) return layMaskOnGridAvx2(mask, at, distance, flags);
#endif
  return layMaskOnGridPlain(mask, at, distance, flags);
}

}  // namespace grivvet
