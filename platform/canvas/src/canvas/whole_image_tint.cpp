#include "canvas/whole_image_tint.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRgba64>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "canvas/painting.h"
#include "canvas/pixels.h"

namespace grivvet {

namespace {
struct LaterCover {
  const QPaintDevice* frame = nullptr;
  int first = 0, last = 0;
};
LaterCover laterCover;

// Rows [first, last) of an image tinted by `c`. Backdrop art is scaled up several times over, so
// most rows of a frame hold what the row above holds: a run of rows equal to its first row takes
// that row's tinted pixels instead of being blended again.
void tintRows(uchar* bits, qsizetype stride, int w, int first, int last, std::uint32_t c) {
  const std::size_t bytes = std::size_t(w) * 4;
  for (int y = first; y < last;) {
    uchar* const head = bits + y * stride;
    int end = y + 1;
    while (end < last && std::memcmp(bits + end * stride, head, bytes) == 0) ++end;
    blendColourSpan(reinterpret_cast<std::uint32_t*>(head), w, c);
    for (int r = y + 1; r < end; ++r) std::memcpy(bits + r * stride, head, bytes);
    y = end;
  }
}
}  // namespace

LaterCoverScope::LaterCoverScope(const QPaintDevice* frame, int first, int last)
    : frame_(laterCover.frame), first_(laterCover.first), last_(laterCover.last) {
  laterCover = {frame, first, last};
}

LaterCoverScope::~LaterCoverScope() {
  end();
}

void LaterCoverScope::end() {
  if (!open_) return;
  open_ = false;
  laterCover = {frame_, first_, last_};
}

std::pair<int, int> rowsShownLater(const QPaintDevice* device, int height) {
  if (!device || laterCover.frame != device) return {0, height};
  return {std::max(0, laterCover.first), std::min(height, laterCover.last)};
}

QRect rectShownLater(const QPaintDevice* device) {
  if (!device) return QRect();
  const auto [first, last] = rowsShownLater(device, device->height());
  return QRect(0, first, device->width(), std::max(0, last - first));
}

bool tintWholeImage(QPainter& painter, const QRectF& rect, const QColor& colour) {
  QImage* image = premultipliedRasterImage(painter);
  if (!image || painter.hasClipping() || painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  const QTransform m = painter.deviceTransform();
  if (m.type() > QTransform::TxScale || !m.mapRect(rect).contains(QRectF(image->rect())))
    return false;
  // The engine keeps a solid colour premultiplied at 16 bits a channel, then narrows it.
  const std::uint32_t c = qPremultiply(colour.rgba64()).toArgb32();
  // The painter's own buffer (begin() made the image's data its own).
  auto* bits = const_cast<uchar*>(image->constBits());
  const qsizetype stride = image->bytesPerLine();
  const int w = image->width();
  const auto [first, last] = rowsShownLater(image, image->height());
  tintRows(bits, stride, w, first, last, c);
  return true;
}

}  // namespace grivvet
