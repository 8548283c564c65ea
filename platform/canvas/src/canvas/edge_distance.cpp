#include "canvas/edge_distance.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// One doubling step: each cell's least of itself and the cell kCells before it along the pass
// plus 3 kCells, cells from before the block standing as 255 (never the least).
template <bool kForward, int kCells>
__attribute__((target("avx2"))) inline __m128i scanStepAvx2(__m128i d) {
  const __m128i full = _mm_set1_epi8(char(0xFF));
  __m128i before;
  if constexpr (kForward)
    before = _mm_or_si128(_mm_slli_si128(d, kCells), _mm_srli_si128(full, 16 - kCells));
  else
    before = _mm_or_si128(_mm_srli_si128(d, kCells), _mm_slli_si128(full, 16 - kCells));
  return _mm_min_epu8(d, _mm_adds_epu8(before, _mm_set1_epi8(char(3 * kCells))));
}

// The distances sixteen cells at a time. Along a row a pass is the recurrence
// d[k] = min(v[k], d[k -/+ 1] + 3) with byte sums saturating at 255 (the passes cap at 255 too),
// which doubling steps work out as a prefix scan; `edge` is the neighbour before the block.
template <bool kForward>
__attribute__((target("avx2"))) inline __m128i scanAvx2(__m128i d, int edge) {
  d = scanStepAvx2<kForward, 8>(
      scanStepAvx2<kForward, 4>(scanStepAvx2<kForward, 2>(scanStepAvx2<kForward, 1>(d))));
  const __m128i ramp =
      kForward ? _mm_setr_epi8(3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48)
               : _mm_setr_epi8(48, 45, 42, 39, 36, 33, 30, 27, 24, 21, 18, 15, 12, 9, 6, 3);
  return _mm_min_epu8(d, _mm_adds_epu8(_mm_set1_epi8(char(edge)), ramp));
}

// The forward pass over a row's interior cells from k on, sixteen at a time while whole blocks
// fit before b: each filled cell's least of its left neighbour + 3, the cell above + 3 and the
// upper corners + 4; empty cells stay 0. Where the plain pass takes over.
__attribute__((target("avx2"))) int forwardDistancesAvx2(const std::uint8_t* row,
                                                         const std::uint8_t* up, std::uint8_t* dist,
                                                         int k, int b) {
  const __m128i three = _mm_set1_epi8(3), four = _mm_set1_epi8(4), zero = _mm_setzero_si128();
  int edge = dist[k - 1];
  for (; k + 15 <= b; k += 16) {
    auto at = [](const std::uint8_t* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    __m128i v = _mm_min_epu8(
        _mm_adds_epu8(at(up + k), three),
        _mm_min_epu8(_mm_adds_epu8(at(up + k - 1), four), _mm_adds_epu8(at(up + k + 1), four)));
    v = _mm_andnot_si128(_mm_cmpeq_epi8(at(row + k), zero), v);
    const __m128i d = scanAvx2<true>(v, edge);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dist + k), d);
    edge = dist[k + 15];
  }
  return k;
}

// The backward pass over the sixteen cells from k: each cell's least of its own distance, its
// right neighbour + 3, the cell below + 3 and the lower corners + 4 (an empty cell's own 0 keeps
// it 0).
__attribute__((target("avx2"))) void backwardDistancesAvx2(const std::uint8_t* down,
                                                           std::uint8_t* dist, int k) {
  const __m128i three = _mm_set1_epi8(3), four = _mm_set1_epi8(4);
  auto at = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const __m128i v = _mm_min_epu8(
      _mm_min_epu8(at(dist + k), _mm_adds_epu8(at(down + k), three)),
      _mm_min_epu8(_mm_adds_epu8(at(down + k + 1), four), _mm_adds_epu8(at(down + k - 1), four)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dist + k), scanAvx2<false>(v, dist[k + 16]));
}
#endif

template <bool kWide>
void edgeDistancesDownWith(const std::uint8_t* cells, std::uint8_t* dist, std::size_t stride,
                           int cols, int rows, const std::int32_t* rowLo,
                           const std::int32_t* rowHi) {
  // Empty neighbours count as 0, which is what an empty cell holds; cells on the box's edge are
  // 3 whatever their neighbours, so the pass takes them apart from the rest.
  for (int j = 0; j < rows; ++j) {
    const std::uint8_t* const row = cells + std::size_t(j) * stride;
    std::uint8_t* const d = dist + std::size_t(j) * stride;
    const int lo = rowLo[j], hi = rowHi[j];
    // Interior cells a..b; none on the first row.
    const int a = std::max(lo, 1), b = j == 0 ? a - 1 : std::min(hi, cols - 2);
    auto edge = [&](int k) {
      if (row[k]) d[k] = 3;
    };
    if (b < a) {
      for (int k = lo; k <= hi; ++k) edge(k);
      continue;
    }
    const std::uint8_t* const up = d - stride;
    for (int k = lo; k < a; ++k) edge(k);
    int from = a;
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (kWide) from = forwardDistancesAvx2(row, up, d, a, b);
#endif
    for (int k = from; k <= b; ++k) {
      if (!row[k]) continue;
      const int v = std::min({d[k - 1] + 3, up[k] + 3, up[k - 1] + 4, up[k + 1] + 4});
      d[k] = std::uint8_t(std::min(v, 255));
    }
    for (int k = b + 1; k <= hi; ++k) edge(k);
  }
}

template <bool kWide>
void edgeDistancesUpRowWith(const std::uint8_t* cells, std::uint8_t* dist, std::size_t stride,
                            int cols, int rows, int j, int lo, int hi) {
  const std::uint8_t* const row = cells + std::size_t(j) * stride;
  std::uint8_t* const d = dist + std::size_t(j) * stride;
  // Interior cells a..b, none on the last row.
  const int a = std::max(lo, 1), b = j == rows - 1 ? a - 1 : std::min(hi, cols - 2);
  auto edge = [&](int k) {
    if (row[k]) d[k] = 3;
  };
  if (b < a) {
    for (int k = hi; k >= lo; --k) edge(k);
    return;
  }
  const std::uint8_t* const down = d + stride;
  for (int k = hi; k > b; --k) edge(k);
  int from = b;
#if defined(__x86_64__) && defined(__GNUC__)
  if constexpr (kWide)
    for (; from - 15 >= a; from -= 16) backwardDistancesAvx2(down, d, from - 15);
#endif
  for (int k = from; k >= a; --k)
    if (row[k])
      d[k] = std::uint8_t(
          std::min({int(d[k]), d[k + 1] + 3, down[k] + 3, down[k + 1] + 4, down[k - 1] + 4, 255}));
  for (int k = a - 1; k >= lo; --k) edge(k);
}

}  // namespace

void edgeDistancesDownPlain(const std::uint8_t* cells, std::uint8_t* dist, std::size_t stride,
                            int cols, int rows, const std::int32_t* rowLo,
                            const std::int32_t* rowHi) {
  edgeDistancesDownWith<false>(cells, dist, stride, cols, rows, rowLo, rowHi);
}

void edgeDistancesDown(const std::uint8_t* cells, std::uint8_t* dist, std::size_t stride, int cols,
                       int rows, const std::int32_t* rowLo, const std::int32_t* rowHi) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2())
    return edgeDistancesDownWith<true>(cells, dist, stride, cols, rows, rowLo, rowHi);
#endif
  edgeDistancesDownPlain(cells, dist, stride, cols, rows, rowLo, rowHi);
}

void edgeDistancesUpRowPlain(const std::uint8_t* cells, std::uint8_t* dist, std::size_t stride,
                             int cols, int rows, int j, int lo, int hi) {
  edgeDistancesUpRowWith<false>(cells, dist, stride, cols, rows, j, lo, hi);
}

void edgeDistancesUpRow(const std::uint8_t* cells, std::uint8_t* dist, std::size_t stride, int cols,
                        int rows, int j, int lo, int hi) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) return edgeDistancesUpRowWith<true>(cells, dist, stride, cols, rows, j, lo, hi);
#endif
  edgeDistancesUpRowPlain(cells, dist, stride, cols, rows, j, lo, hi);
}

}  // namespace grivvet
