/*
 * Erases one image by another's alpha, and lays a layer onto a painter's image, both by direct
 * access to premultiplied 32-bit pixels. cutOut and composeAndClear walk the rows, narrow each to
 * its column span and hand it to an AVX2 or a plain row function; the AVX2 ones leave the last few
 * pixels of a row to the plain ones. What a row function consumes it zeroes in the same pass.
 */
#include "canvas/layer_erase.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include "canvas/avx2_pixels.h"
#include "canvas/painting.h"
#include "canvas/pixels.h"

namespace grivvet {

namespace {

// Read once at the start of cutOut and composeAndClear, so a change counts from their next call.
bool cutOutWideAllowed = true;

bool wide() {
#if defined(__x86_64__) && defined(__GNUC__)
  return cutOutWideAllowed && cpuHasAvx2();
#else
  return false;
#endif
}

inline void erasePixel(QRgb& out, QRgb cut) {
  const uint keep = 255u - qAlpha(cut);
  if (keep == 255u || out == 0) return;
  // Two channels are scaled at once, as the mask leaves a free byte above each for its product.
  // Adding the product's high byte and 128 before the shift divides by 255 with rounding: channel
  // 200 under cut alpha 127 gives 200 * 128 = 25600, plus 100 and 128 is 25828, and 25828 / 256
  // gives 100.
  uint rb = (out & 0x00ff00ffu) * keep;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
  // Alpha and green are shifted down before the multiplication, so their results already end in
  // their own bytes and need only the mask.
  uint ag = ((out >> 8) & 0x00ff00ffu) * keep;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
  out = rb | ag;
}

void cutOutRow(QRgb* out, QRgb* cut, int w) {
  for (int x = 0; x < w; ++x) {
#if defined(__SSE2__)
    // Most of a mask is clear (only the fighters have pixels): four clear ones at a time.
    while (x + 4 <= w) {
      const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cut + x));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(m, _mm_setzero_si128())) != 0xffff) break;
      x += 4;
    }
    // The skip above can run to the end of the row, and cut[x] would then lie past it.
    if (x >= w) break;
#endif
    if (cut[x] == 0) continue;
    erasePixel(out[x], cut[x]);
    cut[x] = 0;
  }
}

// Leaves every pixel of the row clear, writing only the blocks that are not.
void wipeRow(QRgb* cut, int w) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 4 <= w; x += 4) {
    auto* at = reinterpret_cast<__m128i*>(cut + x);
    const __m128i m = _mm_loadu_si128(at);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(m, _mm_setzero_si128())) != 0xffff)
      _mm_storeu_si128(at, _mm_setzero_si128());
  }
#endif
  for (; x < w; ++x) cut[x] = 0;
}

// Row y's columns [first, last) that may hold pixels: the whole row without spans.
std::pair<int, int> spanOf(const std::pair<int, int>* rowSpans, int y, int w) {
  if (!rowSpans) return {0, w};
  const int first = std::clamp(rowSpans[y].first, 0, w);
  // An end before the start becomes an empty range, so no width taken from it is negative: with w
  // 100, (60, 40) gives {60, 60} and (-5, 30) gives {0, 30}.
  return {first, std::clamp(rowSpans[y].second, first, w)};
}

void composeRow(QRgb* out, QRgb* in, int w) {
  for (int x = 0; x < w; ++x) {
    const QRgb s = in[x];
    if (s == 0) continue;
    // Premultiplied channels are no larger than their alpha, so the sum cannot carry into the next
    // channel.
    out[x] = qAlpha(s) == 255 ? s : s + byteMul(out[x], 255u - qAlpha(s));
    in[x] = 0;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels a step, passed over where the mask or the layer (sparse particles) is clear; the
// others take the same byte multiplication in 16-bit lanes.
__attribute__((target("avx2"))) void cutOutRowAvx2(QRgb* out, QRgb* cut, int w) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    auto* cutAt = reinterpret_cast<__m256i*>(cut + x);
    const __m256i m = _mm256_loadu_si256(cutAt);
    if (_mm256_testz_si256(m, m)) continue;
    // Cleared before the layer is tested, because the skip for a clear layer must leave the mask
    // clear too.
    _mm256_storeu_si256(cutAt, zero);
    auto* at = reinterpret_cast<__m256i*>(out + x);
    const __m256i o = _mm256_loadu_si256(at);
    if (_mm256_testz_si256(o, o)) continue;
    const __m256i keepLo = _mm256_sub_epi16(full, alphasAvx2(_mm256_unpacklo_epi8(m, zero)));
    const __m256i keepHi = _mm256_sub_epi16(full, alphasAvx2(_mm256_unpackhi_epi8(m, zero)));
    const __m256i lo = div255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(o, zero), keepLo));
    const __m256i hi = div255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(o, zero), keepHi));
    // The unpacks and this pack all work within 128-bit halves, so the pixels return to their
    // original order.
    _mm256_storeu_si256(at, _mm256_packus_epi16(lo, hi));
  }
  cutOutRow(out + x, cut + x, w - x);
}

__attribute__((target("avx2"))) void wipeRowAvx2(QRgb* cut, int w) {
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    auto* at = reinterpret_cast<__m256i*>(cut + x);
    const __m256i m = _mm256_loadu_si256(at);
    if (!_mm256_testz_si256(m, m)) _mm256_storeu_si256(at, zero);
  }
  wipeRow(cut + x, w - x);
}

__attribute__((target("avx2"))) void composeRowAvx2(QRgb* out, QRgb* in, int w) {
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    auto* inAt = reinterpret_cast<__m256i*>(in + x);
    const __m256i s = _mm256_loadu_si256(inAt);
    if (_mm256_testz_si256(s, s)) continue;
    auto* at = reinterpret_cast<__m256i*>(out + x);
    _mm256_storeu_si256(at, sourceOverAvx2(s, _mm256_loadu_si256(at)));
    _mm256_storeu_si256(inAt, zero);
  }
  composeRow(out + x, in + x, w - x);
}
#endif

}  // namespace

// Both images are walked with the layer's width and height, so the mask must be no smaller.
void cutOut(QImage& layer, QImage& mask, const std::pair<int, int>* rowSpans) {
  const int w = layer.width(), h = layer.height();
  const bool useWide = wide();
  uchar* const layerBits = layer.bits();
  uchar* const maskBits = mask.bits();
  const qsizetype layerStride = layer.bytesPerLine(), maskStride = mask.bytesPerLine();
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<QRgb*>(layerBits + y * layerStride);
    auto* cut = reinterpret_cast<QRgb*>(maskBits + y * maskStride);
    const auto [x0, x1] = spanOf(rowSpans, y, w);
    // Where the layer is clear the mask only has to be left clear.
#if defined(__x86_64__) && defined(__GNUC__)
    if (useWide) {
      // The ranges [0, x0), [x0, x1) and [x1, w) cover the whole row, so mask pixels outside the
      // span are cleared as well.
      wipeRowAvx2(cut, x0);
      cutOutRowAvx2(out + x0, cut + x0, x1 - x0);
      wipeRowAvx2(cut + x1, w - x1);
      continue;
    }
#endif
    wipeRow(cut, x0);
    cutOutRow(out + x0, cut + x0, x1 - x0);
    wipeRow(cut + x1, w - x1);
  }
}

bool composeAndClear(QPainter& painter, QPoint at, QImage& layer,
                     const std::pair<int, int>* rowSpans) {
  QImage* image = premultipliedRasterImage(painter);
  // All the checks come before the first write, so a caller told false can still draw the layer
  // another way.
  if (!image || layer.format() != QImage::Format_ARGB32_Premultiplied || painter.hasClipping() ||
      painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
      !painter.deviceTransform().isIdentity() || !image->rect().contains(QRect(at, layer.size())))
    return false;
  // The painter's own buffer (begin() made the image's data its own).
  auto* bits = const_cast<uchar*>(image->constBits());
  const qsizetype stride = image->bytesPerLine();
  const bool useWide = wide();
  // bits() detaches a shared image, so the clearing below reaches this layer's pixels and not
  // those of its copies.
  uchar* const layerBits = layer.bits();
  const qsizetype layerStride = layer.bytesPerLine();
  for (int y = 0; y < layer.height(); ++y) {
    const auto [x0, x1] = spanOf(rowSpans, y, layer.width());
    // Unlike the mask in cutOut, pixels outside the span are neither drawn nor cleared, so the
    // spans must cover everything painted, or leftovers stay in the layer for its next use.
    if (x0 >= x1) continue;
    auto* out = reinterpret_cast<QRgb*>(bits + (at.y() + y) * stride) + at.x() + x0;
    auto* in = reinterpret_cast<QRgb*>(layerBits + y * layerStride) + x0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (useWide) {
      composeRowAvx2(out, in, x1 - x0);
      continue;
    }
#endif
    composeRow(out, in, x1 - x0);
  }
  return true;
}

void setWideCutOutAllowed(bool allowed) {
  cutOutWideAllowed = allowed;
}

}  // namespace grivvet
