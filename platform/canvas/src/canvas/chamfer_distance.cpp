#include "canvas/chamfer_distance.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

// The neighbouring row's share of texels from..to of a row, eight at a time, with the same sums;
// the least of the same values whatever the order they are compared in. Answers the first texel
// left to the caller.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) inline int chamferAcrossAvx2(float* row, const float* nb, int from,
                                                             int to) {
  const __m256 straight = _mm256_set1_ps(1.f), diagonal = _mm256_set1_ps(1.414f);
  int x = from;
  for (; x + 7 <= to; x += 8) {
    const __m256 up = _mm256_add_ps(_mm256_loadu_ps(nb + x), straight);
    const __m256 left = _mm256_add_ps(_mm256_loadu_ps(nb + x - 1), diagonal);
    const __m256 right = _mm256_add_ps(_mm256_loadu_ps(nb + x + 1), diagonal);
    _mm256_storeu_ps(row + x, _mm256_min_ps(_mm256_min_ps(_mm256_loadu_ps(row + x), up),
                                            _mm256_min_ps(left, right)));
  }
  return x;
}

// The chain along texels from..to of a row (to the right: each the least of itself and the one
// before it plus 1), eight texels at a time where none of them would be lowered: the one before
// each (the first's already final) plus 1 is no less than it, so each keeps its own value, as
// the chain would leave it. The others go a texel at a time. Answers the first texel left.
__attribute__((target("avx2"))) inline int chainRightAvx2(float* row, int from, int to) {
  const __m256 straight = _mm256_set1_ps(1.f);
  int x = from;
  for (; x + 7 <= to; x += 8) {
    const __m256 before = _mm256_add_ps(_mm256_loadu_ps(row + x - 1), straight);
    if (_mm256_movemask_ps(_mm256_cmp_ps(before, _mm256_loadu_ps(row + x), _CMP_LT_OQ)) == 0)
      continue;
    for (int k = x; k < x + 8; ++k) row[k] = std::min(row[k], row[k - 1] + 1.f);
  }
  return x;
}

// The same to the left, from `to` down to `from`; answers the last texel left.
__attribute__((target("avx2"))) inline int chainLeftAvx2(float* row, int from, int to) {
  const __m256 straight = _mm256_set1_ps(1.f);
  int x = to;
  for (; x - 7 >= from; x -= 8) {
    const __m256 after = _mm256_add_ps(_mm256_loadu_ps(row + x - 6), straight);
    if (_mm256_movemask_ps(_mm256_cmp_ps(after, _mm256_loadu_ps(row + x - 7), _CMP_LT_OQ)) == 0)
      continue;
    for (int k = x; k > x - 8; --k) row[k] = std::min(row[k], row[k + 1] + 1.f);
  }
  return x;
}
#endif

// One chamfer pass over the window: kDir 1 takes the row above and the texel to the left,
// top down; -1 the row below and the texel to the right, bottom up. Each row's share of the
// neighbouring row goes a block of columns at a time, then the chain along the block. A row runs
// two blocks behind the row it reads, so the blocks handed out one after another are independent
// and their chains overlap instead of each waiting on the last texel; every texel still takes
// the same sums in the same order as row after row.
template <int kDir, bool kWide>
[[gnu::always_inline]] inline void chamferPass(float* dist, const GridWindow& w) {
  constexpr int kBlock = 16;
  const int W = w.W, H = w.H, x0 = w.x0, x1 = w.x1, y0 = w.y0, y1 = w.y1;
  const int rows = y1 - y0 + 1, cols = x1 - x0 + 1;
  if (rows <= 0 || cols <= 0) return;
  const int blocks = (cols + kBlock - 1) / kBlock;
  // The chain's texels: none reads across the grid's edge.
  const int chainLo = kDir > 0 ? std::max(x0, 1) : x0;
  const int chainHi = kDir > 0 ? x1 : std::min(x1, W - 2);
  for (int t = 0; t < blocks + 2 * (rows - 1); ++t) {
    const int kLo = t - blocks + 1 > 0 ? (t - blocks + 2) / 2 : 0;
    const int kHi = std::min(rows - 1, t / 2);
    for (int k = kLo; k <= kHi; ++k) {
      const int b = t - 2 * k;
      const int y = kDir > 0 ? y0 + k : y1 - k;
      const int xa = kDir > 0 ? x0 + b * kBlock : std::max(x0, x1 - b * kBlock - kBlock + 1);
      const int xb = kDir > 0 ? std::min(x1, xa + kBlock - 1) : x1 - b * kBlock;
      float* const row = dist + std::size_t(y) * std::size_t(W);
      const int ny = y - kDir;
      if (ny >= 0 && ny < H) {
        const float* const nb = dist + std::size_t(ny) * std::size_t(W);
        int x = std::max(xa, 1);
        const int across = std::min(xb, W - 2);
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (kWide) x = chamferAcrossAvx2(row, nb, x, across);
#endif
        for (; x <= across; ++x)
          row[x] = std::min(std::min(row[x], nb[x] + 1.f),
                            std::min(nb[x - 1] + 1.414f, nb[x + 1] + 1.414f));
        if (xa == 0) {
          row[0] = std::min(row[0], nb[0] + 1.f);
          if (W > 1) row[0] = std::min(row[0], nb[1] + 1.414f);
        }
        if (xb == W - 1 && W > 1)
          row[W - 1] = std::min(std::min(row[W - 1], nb[W - 1] + 1.f), nb[W - 2] + 1.414f);
      }
      const int chainFrom = std::max(xa, chainLo), chainTo = std::min(xb, chainHi);
      if (kDir > 0) {
        int x = chainFrom;
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (kWide) x = chainRightAvx2(row, x, chainTo);
#endif
        for (; x <= chainTo; ++x) row[x] = std::min(row[x], row[x - 1] + 1.f);
      } else {
        int x = chainTo;
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (kWide) x = chainLeftAvx2(row, chainFrom, x);
#endif
        for (; x >= chainFrom; --x) row[x] = std::min(row[x], row[x + 1] + 1.f);
      }
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void chamferWindowAvx2(float* distance, const GridWindow& window) {
  chamferPass<1, true>(distance, window);
  chamferPass<-1, true>(distance, window);
}
#endif

}  // namespace

void chamferWindowPlain(float* distance, const GridWindow& window) {
  chamferPass<1, false>(distance, window);
  chamferPass<-1, false>(distance, window);
}

void chamferWindow(float* distance, const GridWindow& window) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) {
    chamferWindowAvx2(distance, window);
    return;
  }
#endif
  chamferWindowPlain(distance, window);
}

}  // namespace grivvet
