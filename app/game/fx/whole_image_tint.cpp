#include "fx/whole_image_tint.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRgba64>

#include <cstdint>

#include "canvas/pixels.h"

namespace grivvet::fx {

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
  // The painter's own buffer (begin() made the image's data its own).
  auto* bits = const_cast<uchar*>(image->constBits());
  const qsizetype stride = image->bytesPerLine();
  const int w = image->width();
  for (int y = 0; y < image->height(); ++y)
    blendColourSpan(reinterpret_cast<std::uint32_t*>(bits + y * stride), w, c);
  return true;
}

}  // namespace grivvet::fx
