#include "canvas/source_in_fill.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRgba64>
#include <QTransform>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "canvas/avx2_pixels.h"
#include "canvas/painting.h"
#include "canvas/pixels.h"
#include "canvas/turned_line.h"

namespace grivvet {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// byteMul(c, alpha of each pixel) eight pixels at a time in 16-bit lanes (the same rounding); a
// last pixel alone is left to the caller.
__attribute__((target("avx2"))) int sourceInRowAvx2(std::uint32_t* row, int n, std::uint32_t c) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i colour = _mm256_set1_epi32(int(c));
  const __m256i lo = _mm256_unpacklo_epi8(colour, zero), hi = _mm256_unpackhi_epi8(colour, zero);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + x);
    const __m256i d = _mm256_loadu_si256(p);
    const __m256i alo = alphasAvx2(_mm256_unpacklo_epi8(d, zero));
    const __m256i ahi = alphasAvx2(_mm256_unpackhi_epi8(d, zero));
    _mm256_storeu_si256(p, _mm256_packus_epi16(div255Avx2(_mm256_mullo_epi16(lo, alo)),
                                               div255Avx2(_mm256_mullo_epi16(hi, ahi))));
  }
  // Two to seven left (a band is often narrower than eight): one masked turn.
  if (n - x >= 2) {
    const __m256i mask =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(n - x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    auto* p = reinterpret_cast<int*>(row + x);
    const __m256i d = _mm256_maskload_epi32(p, mask);
    const __m256i alo = alphasAvx2(_mm256_unpacklo_epi8(d, zero));
    const __m256i ahi = alphasAvx2(_mm256_unpackhi_epi8(d, zero));
    _mm256_maskstore_epi32(p, mask,
                           _mm256_packus_epi16(div255Avx2(_mm256_mullo_epi16(lo, alo)),
                                               div255Avx2(_mm256_mullo_epi16(hi, ahi))));
    x = n;
  }
  return x;
}
#endif

// Whether rows go eight pixels at a time.
bool wideRows() {
#if defined(__x86_64__) && defined(__GNUC__)
  return cpuHasAvx2();
#else
  return false;
#endif
}

// Pixels first..last of row y of `bits` (rows `stride` bytes apart) in source-in of `c`.
inline void sourceInRun(uchar* bits, qsizetype stride, bool wide, int y, int first, int last,
                        std::uint32_t c) {
  auto* row = reinterpret_cast<std::uint32_t*>(bits + y * stride) + first;
  const int n = last - first + 1;
  int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (wide) x = sourceInRowAvx2(row, n, c);
#else
  (void)wide;
#endif
  for (; x < n; ++x) row[x] = byteMul(c, row[x] >> 24);
}

}  // namespace

bool SourceInFill::open(QPainter& painter) {
  QImage* image = premultipliedRasterImage(painter);
  if (!image || image->devicePixelRatio() != 1.0 || painter.hasClipping() ||
      painter.opacity() != 1.0 || painter.testRenderHint(QPainter::Antialiasing))
    return false;
  const QTransform t = painter.deviceTransform();
  turned_ = t.type() == QTransform::TxRotate;
  if (!turned_ && (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0)) return false;
  painter_ = &painter;
  image_ = image;
  scale_ = t.type() == QTransform::TxScale;
  m11_ = t.m11();
  m12_ = t.m12();
  m21_ = t.m21();
  m22_ = t.m22();
  dx_ = t.dx();
  dy_ = t.dy();
  return true;
}

void SourceInFill::fill(const QRectF& rect, const QColor& colour) {
  if (turned_) {
    thread_local std::vector<RowRun> rows;
    if (!turnedRectRows(rect, QTransform(m11_, m12_, m21_, m22_, dx_, dy_), image_->rect(), rows)) {
      painter_->fillRect(rect, colour);
      return;
    }
    const std::uint32_t c = qPremultiply(colour.rgba64()).toArgb32();
    auto* bits = const_cast<uchar*>(image_->constBits());
    const qsizetype stride = image_->bytesPerLine();
    const bool wide = wideRows();
    for (const RowRun& run : rows) sourceInRun(bits, stride, wide, run.y, run.first, run.last, c);
    return;
  }
  // The engine's mapping of a level rectangle (QTransform::mapRect's arithmetic) and its rounding
  // of the mapped edges.
  const QRectF mapped = scale_
                            ? QRectF(m11_ * rect.x() + dx_, m22_ * rect.y() + dy_,
                                     m11_ * rect.width(), m22_ * rect.height())
                            : QRectF(rect.x() + dx_, rect.y() + dy_, rect.width(), rect.height());
  int x1 = qRound(mapped.x()), x2 = qRound(mapped.right());
  int y1 = qRound(mapped.y()), y2 = qRound(mapped.bottom());
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const QRect area = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)) & image_->rect();
  if (area.isEmpty()) return;
  // The engine keeps a solid colour premultiplied at 16 bits a channel, then narrows it.
  const std::uint32_t c = qPremultiply(colour.rgba64()).toArgb32();
  // The painter's own buffer (begin() made the image's data its own).
  auto* bits = const_cast<uchar*>(image_->constBits());
  const qsizetype stride = image_->bytesPerLine();
  const bool wide = wideRows();
  for (int y = area.top(); y <= area.bottom(); ++y)
    sourceInRun(bits, stride, wide, y, area.left(), area.right(), c);
}

}  // namespace grivvet
