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

#include "canvas/column_gather.h"
#include "canvas/pixel_rows.h"
#include "grivvet/ui/render_paint.h"

namespace grivvet::kit {

namespace {

// Whether the engine's rounding of a clip edge at `v` is certain: far from a half, where a
// rounding error of the clip's bounds taken back and forth through the transform could tip it.
bool roundsSurely(double v) {
  const double f = v - std::floor(v);
  return std::abs(f - 0.5) > 1e-6;
}

}  // namespace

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

  thread_local std::vector<std::uint32_t> expanded;
  expanded.resize(std::size_t(w) + 8);
  GatheredRow row;
  int expandedRow = -1;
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
    if (sourceRow != expandedRow)
      row = gatherColumnsFaded(expanded.data(), src, columns.data(), w, fade);
    expandedRow = sourceRow;
    if (row.opaque)
      std::memcpy(out, expanded.data(), std::size_t(w) * 4);
    else if (!row.clear)
      blendRunOver(out, expanded.data(), w);
  }
  return true;
}

}  // namespace grivvet::kit
