#include "canvas/column_runs.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "canvas/avx2_pixels.h"

namespace grivvet {

void windowColumnsPlain(const float* values, const std::uint8_t* flags, const GridWindow& window,
                        float* columnValue, std::uint16_t* columnRuns) {
  const int wh = window.y1 - window.y0 + 1;
  if (wh <= 0) return;
  for (int x = window.x0; x <= window.x1; ++x) {
    int run = 10000;
    const std::size_t column = std::size_t(x - window.x0) * std::size_t(wh);
    for (int y = window.y1; y >= window.y0; --y) {
      const std::size_t i = std::size_t(y) * std::size_t(window.W) + std::size_t(x);
      run = flags[i] ? 0 : run + 1;
      columnValue[column + std::size_t(y - window.y0)] = values[i];
      columnRuns[column + std::size_t(y - window.y0)] = std::uint16_t(std::min(run, 65535));
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Rows of eight lanes to columns: lane j of row m to lane m of row j.
__attribute__((target("avx2"))) inline void transpose8(__m256 (&r)[8]) {
  __m256 t[8], s[8];
  for (int k = 0; k < 4; ++k) {
    t[2 * k] = _mm256_unpacklo_ps(r[2 * k], r[2 * k + 1]);
    t[2 * k + 1] = _mm256_unpackhi_ps(r[2 * k], r[2 * k + 1]);
  }
  for (int k = 0; k < 2; ++k) {
    s[4 * k] = _mm256_shuffle_ps(t[4 * k], t[4 * k + 2], 0x44);
    s[4 * k + 1] = _mm256_shuffle_ps(t[4 * k], t[4 * k + 2], 0xEE);
    s[4 * k + 2] = _mm256_shuffle_ps(t[4 * k + 1], t[4 * k + 3], 0x44);
    s[4 * k + 3] = _mm256_shuffle_ps(t[4 * k + 1], t[4 * k + 3], 0xEE);
  }
  for (int k = 0; k < 4; ++k) {
    r[k] = _mm256_permute2f128_ps(s[k], s[k + 4], 0x20);
    r[k + 4] = _mm256_permute2f128_ps(s[k], s[k + 4], 0x31);
  }
}

// Eight columns at a time up the window in tiles of eight rows, each tile's rows turned into
// its columns; the columns past the last eight and the rows above the last whole tile as the
// plain walk takes them, the runs carried on.
__attribute__((target("avx2"))) void windowColumnsAvx2(const float* values,
                                                       const std::uint8_t* flags,
                                                       const GridWindow& window, float* columnValue,
                                                       std::uint16_t* columnRuns) {
  const int W = window.W, x0 = window.x0, y0 = window.y0, y1 = window.y1;
  const int wh = y1 - y0 + 1;
  if (wh <= 0) return;
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i none = _mm256_setzero_si256();
  int x = x0;
  for (; x + 7 <= window.x1; x += 8) {
    __m256i run = _mm256_set1_epi32(10000);
    int y = y1;
    for (; y - 7 >= y0; y -= 8) {
      // Row m of the tile is grid row y - 7 + m; the runs count up from the bottom row.
      __m256 d[8], r[8];
      for (int m = 7; m >= 0; --m) {
        const std::size_t i = std::size_t(y - 7 + m) * std::size_t(W) + std::size_t(x);
        const __m256i flag = _mm256_cmpgt_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags + i))),
            none);
        run = _mm256_andnot_si256(flag, _mm256_add_epi32(run, one));
        r[m] = _mm256_castsi256_ps(run);
        d[m] = _mm256_loadu_ps(values + i);
      }
      transpose8(d);
      transpose8(r);
      const std::size_t at = std::size_t(y - 7 - y0);
      for (int j = 0; j < 8; ++j) {
        const std::size_t column = std::size_t(x + j - x0) * std::size_t(wh) + at;
        _mm256_storeu_ps(columnValue + column, d[j]);
        // Packed with unsigned saturation: a run past 65535 is held there.
        const __m256i runs = _mm256_castps_si256(r[j]);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(columnRuns + column),
            _mm_packus_epi32(_mm256_castsi256_si128(runs), _mm256_extracti128_si256(runs, 1)));
      }
    }
    alignas(32) std::int32_t carried[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(carried), run);
    for (int j = 0; j < 8; ++j) {
      int columnRun = carried[j];
      const std::size_t column = std::size_t(x + j - x0) * std::size_t(wh);
      for (int row = y; row >= y0; --row) {
        const std::size_t i = std::size_t(row) * std::size_t(W) + std::size_t(x + j);
        columnRun = flags[i] ? 0 : columnRun + 1;
        columnValue[column + std::size_t(row - y0)] = values[i];
        columnRuns[column + std::size_t(row - y0)] = std::uint16_t(std::min(columnRun, 65535));
      }
    }
  }
  if (x > window.x1) return;
  GridWindow rest = window;
  rest.x0 = x;
  const std::size_t skipped = std::size_t(x - x0) * std::size_t(wh);
  windowColumnsPlain(values, flags, rest, columnValue + skipped, columnRuns + skipped);
}

}  // namespace
#endif

void windowColumns(const float* values, const std::uint8_t* flags, const GridWindow& window,
                   float* columnValue, std::uint16_t* columnRuns) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) {
    windowColumnsAvx2(values, flags, window, columnValue, columnRuns);
    return;
  }
#endif
  windowColumnsPlain(values, flags, window, columnValue, columnRuns);
}

}  // namespace grivvet
