#include "fx/whole_image_tint.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRgba64>

#include <cstdint>

#include "canvas/avx2_pixels.h"
#include "canvas/pixels.h"

namespace grivvet::fx {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The row's source-over of c (c + byteMul(pixel, keep)) eight pixels at a time; the tail is left to
// the caller.
__attribute__((target("avx2"))) int tintRowAvx2(std::uint32_t* row, int w, std::uint32_t c,
                                                std::uint32_t keep) {
  const __m256i colour = _mm256_set1_epi32(int(c));
  const __m256i k = _mm256_set1_epi16(short(keep));
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + x);
    const __m256i d = _mm256_loadu_si256(p);
    const __m256i lo = div255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), k));
    const __m256i hi = div255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), k));
    _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_packus_epi16(lo, hi), colour));
  }
  return x;
}
#endif

}  // namespace

bool tintWholeImage(QPainter& painter, const QRectF& rect, const QColor& colour) {
  if (!painter.isActive() || !painter.paintEngine() ||
      painter.paintEngine()->type() != QPaintEngine::Raster || !painter.device() ||
      painter.device()->devType() != QInternal::Image)
    return false;
  auto* image = static_cast<QImage*>(painter.device());
  if (image->format() != QImage::Format_ARGB32_Premultiplied || painter.hasClipping() ||
      painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  const QTransform m = painter.deviceTransform();
  if (m.type() > QTransform::TxScale || !m.mapRect(rect).contains(QRectF(image->rect())))
    return false;
  // The engine keeps a solid colour premultiplied at 16 bits a channel, then narrows it.
  const std::uint32_t c = qPremultiply(colour.rgba64()).toArgb32();
  const std::uint32_t keep = 255 - qAlpha(c);
  // The painter's own buffer (begin() made the image's data its own).
  auto* bits = const_cast<uchar*>(image->constBits());
  const qsizetype stride = image->bytesPerLine();
  const int w = image->width();
  for (int y = 0; y < image->height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(bits + y * stride);
    int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (cpuHasAvx2()) x = tintRowAvx2(row, w, c, keep);
#endif
    for (; x < w; ++x) row[x] = c + byteMul(row[x], keep);
  }
  return true;
}

}  // namespace grivvet::fx
