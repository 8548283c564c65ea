#include "canvas/colour_block.h"

#include <algorithm>

#include "canvas/avx2_pixels.h"
#include "canvas/pixels.h"

namespace grivvet {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The colour over rows [top, bottom] of a block `width` pixels wide from `left`, its constants and
// masks made once for every row (a block is mostly a pixel or few wide and a few rows high): one
// at most four pixels wide two rows a turn, a wider one eight pixels a turn and the rest of each
// row in one masked turn.
__attribute__((target("avx2"))) void blendBlockAvx2(std::uint8_t* bits, std::ptrdiff_t stride,
                                                    int left, int top, int bottom, int width,
                                                    std::uint32_t c) {
  const __m256i keep = _mm256_set1_epi16(short(255 - (c >> 24)));
  const __m256i lift = colourLiftAvx2(c);
  auto row = [&](int y) { return reinterpret_cast<int*>(bits + y * stride) + left; };
  if (width <= 4) {
    const __m128i mask = _mm_cmpgt_epi32(_mm_set1_epi32(width), _mm_setr_epi32(0, 1, 2, 3));
    int y = top;
    for (; y < bottom; y += 2) {
      int* const a = row(y);
      int* const b = row(y + 1);
      const __m256i blended = colourOverAvx2(
          _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_maskload_epi32(a, mask)),
                                  _mm_maskload_epi32(b, mask), 1),
          keep, lift);
      _mm_maskstore_epi32(a, mask, _mm256_castsi256_si128(blended));
      _mm_maskstore_epi32(b, mask, _mm256_extracti128_si256(blended, 1));
    }
    if (y == bottom) {
      int* const a = row(y);
      const __m256i d = _mm256_castsi128_si256(_mm_maskload_epi32(a, mask));
      _mm_maskstore_epi32(a, mask, _mm256_castsi256_si128(colourOverAvx2(d, keep, lift)));
    }
    return;
  }
  const int whole = width & ~7;
  const __m256i rest = _mm256_cmpgt_epi32(_mm256_set1_epi32(width - whole),
                                          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  for (int y = top; y <= bottom; ++y) {
    int* const at = row(y);
    for (int x = 0; x < whole; x += 8) {
      auto* eight = reinterpret_cast<__m256i*>(at + x);
      _mm256_storeu_si256(eight, colourOverAvx2(_mm256_loadu_si256(eight), keep, lift));
    }
    if (whole < width)
      _mm256_maskstore_epi32(at + whole, rest,
                             colourOverAvx2(_mm256_maskload_epi32(at + whole, rest), keep, lift));
  }
}
#endif

}  // namespace

void fillColourBlock(std::uint8_t* bits, std::ptrdiff_t stride, int left, int top, int width,
                     int height, std::uint32_t c) {
  const std::uint32_t alpha = c >> 24;
  if (alpha == 0 || width <= 0 || height <= 0) return;
  const int bottom = top + height - 1;
#if defined(__x86_64__) && defined(__GNUC__)
  if (alpha < 255 && cpuHasAvx2()) return blendBlockAvx2(bits, stride, left, top, bottom, width, c);
#endif
  for (int y = top; y <= bottom; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(bits + y * stride) + left;
    if (alpha == 255)
      std::fill(row, row + width, c);
    else
      blendColourSpan(row, width, c);
  }
}

}  // namespace grivvet
