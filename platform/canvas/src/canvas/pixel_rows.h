#pragma once
// Runs of premultiplied pixels drawn onto a row of a raster: copied, copied with every pixel
// doubled (mirrored or not), or blended source-over at full opacity or at an opacity with Qt's
// rounding. The blends take eight pixels a step where the processor has AVX2, four otherwise.

#include <QRgb>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace grivvet {

// Runs are short (tens of pixels): an inline loop the compiler vectorises beats a memcpy call (a
// file calling it is built with -fno-tree-loop-distribute-patterns).
inline void copyPixels(QRgb* __restrict out, const QRgb* __restrict in, int n) {
  for (int i = 0; i < n; ++i) out[i] = in[i];
}

// out[i] = blendOver(in[i], out[i]) for i in [0, n).
void blendRunOver(QRgb* out, const QRgb* in, int n);

// out[i] = blendOver(in[i], out[i], alpha) for i in [0, n) (alpha 0..255), clear texels skipped.
void blendRunOver(QRgb* out, const QRgb* in, int n, uint alpha);

// out[2i] = out[2i + 1] = in[i] for i in [0, n): a row drawn at twice its width.
inline void copyDoubled(QRgb* out, const QRgb* in, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi32(v, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 4), _mm_unpackhi_epi32(v, v));
  }
#endif
  for (; i < n; ++i) out[2 * i] = out[2 * i + 1] = in[i];
}

// The same mirrored: out[2i] = out[2i + 1] = in[n - 1 - i].
inline void copyDoubledReversed(QRgb* out, const QRgb* in, int n) {
  int i = 0;
#if defined(__SSE2__)
  // Texels in[n-1-i-3 .. n-1-i] reversed and doubled.
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n - 4 - i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                     _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 3, 3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 4),
                     _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 1, 1)));
  }
#endif
  for (; i < n; ++i) out[2 * i] = out[2 * i + 1] = in[n - 1 - i];
}

namespace detail {
// For tests: whether the blends may take their eight-pixel route where the processor has it.
void setPixelRowsWide(bool allowed);
}  // namespace detail

}  // namespace grivvet
