/*
 * Scales each pixel of a layer by 255 minus the mask's alpha, row by row and in place. eraseUnder
 * picks one row routine for the whole call: the AVX2 one when the processor has it and the switch
 * below allows it, else the narrower one. Both leave single pixels to erasePixel, whose rounding
 * the wide path has to match.
 */
#include "fx/layer_erase.h"

#include <QImage>

#include <emmintrin.h>

#include "canvas/avx2_pixels.h"

namespace grivvet::fx {

namespace {

bool wideAllowed = true;

inline void erasePixel(QRgb& out, QRgb cut) {
  const uint keep = 255u - qAlpha(cut);
  if (keep == 255u || out == 0) return;
  // Two channels share one multiplication, each in its own 16-bit half; 255 * 255 is 65025, so
  // neither spills over. The next line divides by 255 with rounding: channel 200 with keep 100
  // gives 20000, then (20000 + 78 + 128) >> 8 = 78.
  uint rb = (out & 0x00ff00ffu) * keep;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
  uint ag = ((out >> 8) & 0x00ff00ffu) * keep;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
  out = rb | ag;
}

void eraseRow(QRgb* out, const QRgb* cut, int w) {
  for (int x = 0; x < w; ++x) {
#if defined(__SSE2__)
    // Most of a mask is clear (only the fighters have pixels): four clear ones at a time.
    while (x + 4 <= w) {
      const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cut + x));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(m, 24), _mm_setzero_si128())) != 0xffff)
        break;
      x += 4;
    }
    // The skip can end exactly at the row's end, where x no longer names a pixel.
    if (x >= w) break;
#endif
    erasePixel(out[x], cut[x]);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels a step, passed over where the mask or the layer (sparse particles) is clear; the
// others take the same byte multiplication in 16-bit lanes.
__attribute__((target("avx2"))) void eraseRowAvx2(QRgb* out, const QRgb* cut, int w) {
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cut + x));
    if (_mm256_testz_si256(m, alpha)) continue;
    auto* at = reinterpret_cast<__m256i*>(out + x);
    const __m256i o = _mm256_loadu_si256(at);
    if (_mm256_testz_si256(o, o)) continue;
    const __m256i keepLo = _mm256_sub_epi16(full, alphasAvx2(_mm256_unpacklo_epi8(m, zero)));
    const __m256i keepHi = _mm256_sub_epi16(full, alphasAvx2(_mm256_unpackhi_epi8(m, zero)));
    const __m256i lo = div255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(o, zero), keepLo));
    const __m256i hi = div255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(o, zero), keepHi));
    // Unpack and pack both work within each 128-bit half, so the pixels return to their own
    // places.
    _mm256_storeu_si256(at, _mm256_packus_epi16(lo, hi));
  }
  for (; x < w; ++x) erasePixel(out[x], cut[x]);
}
#endif

}  // namespace

void eraseUnder(QImage& layer, const QImage& mask) {
  const int w = layer.width(), h = layer.height();
  bool wide = false;
#if defined(__x86_64__) && defined(__GNUC__)
  wide = wideAllowed && cpuHasAvx2();
#endif
  for (int y = 0; y < h; ++y) {
    // bits() detaches a shared QImage before the write, so other copies of the layer keep their
    // pixels.
    auto* out = reinterpret_cast<QRgb*>(layer.bits() + y * layer.bytesPerLine());
    const auto* cut = reinterpret_cast<const QRgb*>(mask.constBits() + y * mask.bytesPerLine());
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide) {
      eraseRowAvx2(out, cut, w);
      continue;
    }
#endif
    eraseRow(out, cut, w);
  }
}

void setWideEraseAllowed(bool allowed) {
  wideAllowed = allowed;
}

}  // namespace grivvet::fx
