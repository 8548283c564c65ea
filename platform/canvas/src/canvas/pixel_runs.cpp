/*
 * Scans rows of pixels by alpha alone and records where each stretch of opaque or translucent
 * pixels begins and ends. PixelRuns::of walks a row left to right, asking endOf where the current
 * stretch stops and using the answer as the start of the next. The scanners behind endOf give the
 * same column and differ only in step width, the wider one handing its last columns to the
 * narrower.
 */
#include "canvas/pixel_runs.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

enum class Kind { Clear, Translucent, Opaque };

// The first column from `x` whose pixel is not of `kind` (or `width`). Sheets are mostly long
// stretches of one kind (clear space, flat art): four pixels a step, the pixel found by its bit.
int endOfPlain(const QRgb* line, int x, int width, Kind kind) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi32(255);
  for (; x + 4 <= width; x += 4) {
    // The shift leaves alpha alone in each lane, so colour bits can't disturb the compares with 0
    // and 255.
    const __m128i a =
        _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x)), 24);
    const __m128i clear = _mm_cmpeq_epi32(a, zero);
    const __m128i opaque = _mm_cmpeq_epi32(a, full);
    const __m128i same = kind == Kind::Clear ? clear
                         : kind == Kind::Opaque
                             ? opaque
                             : _mm_andnot_si128(_mm_or_si128(clear, opaque), _mm_set1_epi32(-1));
    const int bits = _mm_movemask_epi8(same);
    // The mask holds four bits per pixel, hence the division: 0x00ff means two pixels matched, the
    // lowest set bit of the inverse is 8, and the answer is x + 2.
    if (bits != 0xffff) return x + __builtin_ctz(~bits & 0xffff) / 4;
  }
#endif
  for (; x < width; ++x) {
    const uint a = qAlpha(line[x]);
    const Kind k = a == 0 ? Kind::Clear : (a == 255 ? Kind::Opaque : Kind::Translucent);
    if (k != kind) return x;
  }
  return width;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same eight pixels a step, and clear space (most of an image made each frame, such as an
// aura's) sixteen a step.
__attribute__((target("avx2"))) int endOfAvx2(const QRgb* line, int x, int width, Kind kind) {
  if (kind == Kind::Clear) {
    const __m256i alphas = _mm256_set1_epi32(int(0xFF000000u));
    for (; x + 16 <= width; x += 16) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + x));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + x + 8));
      // Stops with x still at the start of the block, leaving the loop below to find the exact
      // pixel.
      if (!_mm256_testz_si256(_mm256_or_si256(a, b), alphas)) break;
    }
  }
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(255);
  for (; x + 8 <= width; x += 8) {
    const __m256i a =
        _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + x)), 24);
    const __m256i clear = _mm256_cmpeq_epi32(a, zero);
    const __m256i opaque = _mm256_cmpeq_epi32(a, full);
    const __m256i same =
        kind == Kind::Clear ? clear
        : kind == Kind::Opaque
            ? opaque
            : _mm256_andnot_si256(_mm256_or_si256(clear, opaque), _mm256_set1_epi32(-1));
    const int bits = _mm256_movemask_ps(_mm256_castsi256_ps(same));
    // One bit per pixel here, so no division: 0xF7 inverts to 0x08 and gives x + 3.
    if (bits != 0xFF) return x + __builtin_ctz(~unsigned(bits) & 0xFFu);
  }
  return endOfPlain(line, x, width, kind);
}
#endif

int endOf(const QRgb* line, int x, int width, Kind kind) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) return endOfAvx2(line, x, width, kind);
#endif
  return endOfPlain(line, x, width, kind);
}

}  // namespace

PixelRuns PixelRuns::of(const QRgb* first, int width, int height, std::ptrdiff_t stride) {
  PixelRuns out;
  // A negative height would wrap to a huge size without the clamp.
  out.rowStart.reserve(std::size_t(std::max(height, 0)) + 1);
  for (int y = 0; y < height; ++y) {
    // A fully clear row adds no runs, so its start equals the next row's and its range is empty.
    out.rowStart.push_back(int(out.runs.size()));
    const QRgb* line = first + stride * y;
    int x = endOf(line, 0, width, Kind::Clear);
    while (x < width) {
      const bool opaque = qAlpha(line[x]) == 255;
      const int begin = x;
      // Pixel x is already classified, so the search starts one further on and the loop always
      // advances.
      x = endOf(line, x + 1, width, opaque ? Kind::Opaque : Kind::Translucent);
      out.runs.push_back({begin, x, opaque});
      // Opaque and translucent runs may touch, so clear space is skipped only if present: alphas
      // 0, 0, 255, 255, 128, 0 give {2, 4, opaque} and {4, 5, translucent}.
      if (x < width && qAlpha(line[x]) == 0) x = endOf(line, x + 1, width, Kind::Clear);
    }
  }
  // The closing entry lets the last row's range end like the others.
  out.rowStart.push_back(int(out.runs.size()));
  return out;
}

}  // namespace grivvet
