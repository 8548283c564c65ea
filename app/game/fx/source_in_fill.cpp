#include "fx/source_in_fill.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRgba64>

#include <algorithm>
#include <cstdint>

#include "canvas/pixels.h"

namespace grivvet::fx {

bool SourceInFill::open(QPainter& painter) {
  if (!painter.isActive() || !painter.paintEngine() ||
      painter.paintEngine()->type() != QPaintEngine::Raster || !painter.device() ||
      painter.device()->devType() != QInternal::Image)
    return false;
  auto* image = static_cast<QImage*>(painter.device());
  if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1.0 ||
      painter.hasClipping() || painter.opacity() != 1.0 ||
      painter.testRenderHint(QPainter::Antialiasing))
    return false;
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return false;
  image_ = image;
  scale_ = t.type() == QTransform::TxScale;
  m11_ = t.m11();
  m22_ = t.m22();
  dx_ = t.dx();
  dy_ = t.dy();
  return true;
}

void SourceInFill::fill(const QRectF& rect, const QColor& colour) {
  // The engine's mapping of a level rectangle (QTransform::mapRect's arithmetic) and its rounding
  // of the mapped edges.
  const QRectF mapped =
      scale_ ? QRectF(m11_ * rect.x() + dx_, m22_ * rect.y() + dy_, m11_ * rect.width(),
                      m22_ * rect.height())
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
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(bits + y * stride);
    for (int x = area.left(); x <= area.right(); ++x) row[x] = byteMul(c, row[x] >> 24);
  }
}

}  // namespace grivvet::fx
