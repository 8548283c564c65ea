#include "kit/widgets/nearest_blit.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "canvas/avx2_pixels.h"
#include "canvas/pixel_rows.h"
#include "canvas/pixels.h"
#include "grivvet/ui/render_paint.h"

namespace grivvet::kit {

namespace {

bool wideAllowed = true;  // tests turn it off to cover the other route

// Whether the engine's rounding of a clip edge at `v` is certain: far from a half, where a
// rounding error of the clip's bounds taken back and forth through the transform could tip it.
bool roundsSurely(double v) {
  const double f = v - std::floor(v);
  return std::abs(f - 0.5) > 1e-6;
}

// One source row as its device columns see it (already faded), and its runs of visible pixels
// (the scalar route) or whether it is all opaque or all clear (the wide one).
struct ExpandedRow {
  std::vector<std::uint32_t> pixels;
  struct Run {
    int begin, end;
    bool opaque;
  };
  std::vector<Run> runs;
  bool opaque = false, clear = false;
};

void expand(ExpandedRow& row, const std::uint32_t* src, const std::vector<int>& columns,
            std::uint32_t fade) {
  const int w = int(columns.size());
  row.pixels.resize(std::size_t(w));
  row.runs.clear();
  std::uint32_t* out = row.pixels.data();
  for (int i = 0; i < w; ++i) {
    const std::uint32_t t = src[columns[std::size_t(i)]];
    out[i] = fade < 255 ? grivvet::byteMul(t, fade) : t;
  }
  for (int i = 0; i < w;) {
    if (out[i] == 0) {
      ++i;
      continue;
    }
    const int begin = i;
    bool opaque = true;
    for (; i < w && out[i] != 0; ++i) opaque &= out[i] >= 0xff000000u;
    row.runs.push_back({begin, i, opaque});
  }
  row.clear = row.runs.empty();
}

void blend(std::uint32_t* out, const ExpandedRow& row) {
  const std::uint32_t* in = row.pixels.data();
  for (const ExpandedRow::Run& run : row.runs) {
    if (run.opaque) {
      std::memcpy(out + run.begin, in + run.begin, std::size_t(run.end - run.begin) * 4);
      continue;
    }
    blendRunOver(out + run.begin, in + run.begin, run.end - run.begin);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define GRIVVET_NEAREST_AVX2 1

// BYTE_MUL(t, alpha) on the channels of eight pixels.
__attribute__((target("avx2"))) inline __m256i fadedAvx2(__m256i t, __m256i alpha16) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi16(
      div255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), alpha16)),
      div255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), alpha16)));
}

// Eight texels gathered per step. Source-over needs no branch per pixel: an opaque texel leaves
// t + 0 and a clear one d + d * 255 / 255 = d, as the engine's own formula does.
__attribute__((target("avx2"))) void expandAvx2(ExpandedRow& row, const std::uint32_t* src,
                                                const std::vector<int>& columns,
                                                std::uint32_t fade) {
  const int w = int(columns.size());
  row.pixels.resize(std::size_t(w) + 8);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1);
  const __m256i fade16 = _mm256_set1_epi16(short(fade));
  const auto* base = reinterpret_cast<const int*>(src);
  std::uint32_t* out = row.pixels.data();
  __m256i all = ones, any = zero;
  int i = 0;

  for (; i + 8 <= w; i += 8) {
    const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.data() + i));
    __m256i t = _mm256_i32gather_epi32(base, index, 4);
    if (fade < 255) t = fadedAvx2(t, fade16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), t);
    all = _mm256_and_si256(all, t);
    any = _mm256_or_si256(any, t);
  }
  if (i < w) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(w - i), lanes);
    const __m256i index = _mm256_maskload_epi32(columns.data() + i, mask);
    __m256i t = _mm256_mask_i32gather_epi32(zero, base, index, mask, 4);
    if (fade < 255) t = fadedAvx2(t, fade16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), t);
    all = _mm256_and_si256(all, _mm256_or_si256(t, _mm256_xor_si256(mask, ones)));
    any = _mm256_or_si256(any, t);
  }
  const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
  row.opaque = _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(all, alpha), alpha)) == -1;
  row.clear = _mm256_testz_si256(any, any);
}
#endif

}  // namespace

namespace detail {
void setNearestBlitWide(bool allowed) {
  wideAllowed = allowed;
}
}  // namespace detail

std::optional<QRect> deviceClipRect(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  if (!device || device->devType() != QInternal::Image) return std::nullopt;
  const QRect deviceRect(QPoint(), static_cast<const QImage*>(device)->size());
  if (!painter.hasClipping()) return deviceRect;
  // The painter would build the shape's region line by line only for it to be refused here.
  if (ui::paintingUnderShapedClip(painter)) return std::nullopt;
  if (painter.clipRegion().rectCount() != 1) return std::nullopt;
  const QRectF b = painter.deviceTransform().mapRect(painter.clipBoundingRect());
  if (!roundsSurely(b.left()) || !roundsSurely(b.top()) || !roundsSurely(b.right()) ||
      !roundsSurely(b.bottom()))
    return std::nullopt;
  const QRect r(QPoint(qRound(b.left()), qRound(b.top())),
                QPoint(qRound(b.right()) - 1, qRound(b.bottom()) - 1));
  return r.intersected(deviceRect);
}

bool blitNearestScaled(QPainter& painter, const QRectF& target, const QImage& image,
                       const QRectF& source, const QRect& deviceClip) {
  if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster) return false;
  auto* device = static_cast<QImage*>(painter.device());
  // The painter's own buffer (begin() made the image's data its own).
  const NearestDestination dest{.bits = const_cast<uchar*>(device->constBits()),
                                .stride = device->bytesPerLine(),
                                .origin = QPoint()};
  return blitNearestScaled(dest, painter.deviceTransform(),
                           painter.testRenderHint(QPainter::Antialiasing), painter.opacity(),
                           target, image, source, deviceClip);
}

bool blitNearestScaled(const NearestDestination& dest, const QTransform& m, bool antialiased,
                       double opacity, const QRectF& r, const QImage& image, const QRectF& sr,
                       const QRect& deviceClip) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied || image.devicePixelRatio() != 1)
    return false;
  if (!(r.width() > 0 && r.height() > 0 && sr.width() > 0 && sr.height() > 0) || sr.left() < 0 ||
      sr.top() < 0 || sr.right() > image.width() || sr.bottom() > image.height())
    return false;  // the painter clamps the source first
  const int intOpacity = int(opacity * 256);
  if (intOpacity < 1) return false;
  if (m.type() > QTransform::TxScale || m.m11() <= 0 || m.m22() <= 0) return false;
  // A single texel is filled as a colour.
  if (!antialiased && std::floor(sr.left()) == std::ceil(sr.right()) - 1 &&
      std::floor(sr.top()) == std::ceil(sr.bottom()) - 1)
    return false;
  const bool stretched = r.width() != sr.width() || r.height() != sr.height();
  if (m.type() <= QTransform::TxTranslate && !stretched) return false;  // an unscaled copy
  const QRectF bounds = m.mapRect(r);
  if (r.width() > 16384 || r.height() > 16384 || std::abs(bounds.left()) > 16384 ||
      std::abs(bounds.top()) > 16384 || bounds.width() > 16384 || bounds.height() > 16384 ||
      m.m11() >= 256 || m.m22() >= 256)
    return false;
  // Twice the pixels on a twice-scaled device is copied unscaled.
  if (m.type() == QTransform::TxScale && m.m11() == 2 && m.m22() == 2 &&
      r.width() * 2 == sr.width() && r.height() * 2 == sr.height())
    return false;

  const QRectF tr(m.map(r.topLeft()), m.map(r.bottomRight()));
  if (!(tr.width() > 0 && tr.height() > 0)) return false;
  const double sx = sr.width() / tr.width(), sy = sr.height() / tr.height();
  const int ix = int(0x00010000 * sx), iy = int(0x00010000 * sy);
  const QRect t = tr.toRect().intersected(deviceClip);
  if (t.isEmpty()) return true;
  int w = t.width(), h = t.height();
  const int dstx = int(std::ceil((t.left() + 0.5 - tr.left()) * sx * 65536)) - 1;
  const int dsty = int(std::ceil((t.top() + 0.5 - tr.top()) * sy * 65536)) - 1;
  const std::uint32_t basex = std::uint32_t(sr.left() * 65536) + std::uint32_t(dstx);
  std::uint32_t srcy = std::uint32_t(sr.top() * 65536) + std::uint32_t(dsty);
  // Rounding may step the last pixel past the image; the engine drops it.
  const int sourceWidth = int(image.bytesPerLine() / 4);
  if (int((srcy + std::uint32_t(iy * (h - 1))) >> 16) >= image.height()) --h;
  if (int((basex + std::uint32_t(ix * (w - 1))) >> 16) >= sourceWidth) --w;
  if (w <= 0 || h <= 0) return true;

  thread_local std::vector<int> columns;
  columns.resize(std::size_t(w));
  for (int i = 0; i < w; ++i)
    columns[std::size_t(i)] = int((basex + std::uint32_t(i) * std::uint32_t(ix)) >> 16);
  const std::uint32_t fade = intOpacity >= 256 ? 255u : std::uint32_t(intOpacity * 255) >> 8;

  thread_local ExpandedRow row;
  int expandedRow = -1;
#if defined(GRIVVET_NEAREST_AVX2)
  const bool wide = wideAllowed && cpuHasAvx2();
#endif
  uchar* first = dest.bits + (t.top() - dest.origin.y()) * dest.stride +
                 (t.left() - dest.origin.x()) * qsizetype(4);
  // Source rows lie a sheet's stride apart, where the hardware does not see them coming: a cold
  // sheet would make each row wait for its lines. The rows a few ahead are asked for early.
  constexpr int kRowsAhead = 4;
  const std::uint32_t firstSourceY = srcy;
  const auto sourceRowOf = [&](int j) {
    return int((firstSourceY + std::uint32_t(iy) * std::uint32_t(std::min(j, h - 1))) >> 16);
  };
  const uchar* sourceBits = image.constBits();
  const qsizetype spanBegin = qsizetype(columns.front()) * 4 & ~qsizetype(63);
  const qsizetype spanEnd = qsizetype(columns.back()) * 4 + 4;
  int prefetched = sourceRowOf(0);
  const auto prefetchRowOf = [&](int j) {
    const int r = sourceRowOf(j);
    if (r == prefetched) return;
    prefetched = r;
    const uchar* line = sourceBits + qsizetype(r) * image.bytesPerLine();
    for (qsizetype b = spanBegin; b < spanEnd; b += 64) __builtin_prefetch(line + b);
  };
  for (int j = 1; j < kRowsAhead; ++j) prefetchRowOf(j);
  for (int j = 0; j < h; ++j, srcy += std::uint32_t(iy)) {
    prefetchRowOf(j + kRowsAhead);
    const int sourceRow = int(srcy >> 16);
    const auto* src = reinterpret_cast<const std::uint32_t*>(image.constScanLine(sourceRow));
    auto* out = reinterpret_cast<std::uint32_t*>(first + j * dest.stride);
#if defined(GRIVVET_NEAREST_AVX2)
    if (wide) {
      if (sourceRow != expandedRow) expandAvx2(row, src, columns, fade);
      expandedRow = sourceRow;
      if (row.opaque)
        std::memcpy(out, row.pixels.data(), std::size_t(w) * 4);
      else if (!row.clear)
        blendRunOver(out, row.pixels.data(), w);
      continue;
    }
#endif
    if (sourceRow != expandedRow) expand(row, src, columns, fade);
    expandedRow = sourceRow;
    if (!row.clear) blend(out, row);
  }
  return true;
}

}  // namespace grivvet::kit
