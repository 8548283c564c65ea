#include "canvas/painting.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>

namespace grivvet {

void setPixelArtHints(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

QImage* premultipliedRasterImage(QPainter& painter) {
  if (!painter.isActive() || !painter.paintEngine() ||
      painter.paintEngine()->type() != QPaintEngine::Raster || !painter.device() ||
      painter.device()->devType() != QInternal::Image)
    return nullptr;
  auto* image = static_cast<QImage*>(painter.device());
  return image->format() == QImage::Format_ARGB32_Premultiplied ? image : nullptr;
}

QTransform fullTransform(const QPainter& painter) {
  return painter.combinedTransform();
}

DevicePixelScope::DevicePixelScope(QPainter& painter)
    : painter_(painter), world_(painter.worldTransform()), previous_(painter.combinedTransform()) {
  // combined = world * view, so a world of view^-1 = combined^-1 * world makes it identity.
  painter_.setWorldTransform(previous_.inverted() * world_);
}

DevicePixelScope::~DevicePixelScope() {
  painter_.setWorldTransform(world_);
}

namespace {

// Draws `draw` (in the painter's coordinates, covering `bounds`) into a scratch image in device
// pixels and blends it onto the painter's raster device per pixel.
template <typename Draw>
bool blendThroughScratch(QPainter& painter, const QRectF& bounds, BlendMode mode, Draw draw) {
  auto* device = dynamic_cast<QImage*>(painter.device());
  if (!device || (device->format() != QImage::Format_ARGB32_Premultiplied &&
                  device->format() != QImage::Format_RGB32))
    return false;
  const QTransform t = painter.combinedTransform();
  QRect area = t.mapRect(bounds).toAlignedRect().intersected(QRect(QPoint(0, 0), device->size()));
  if (painter.hasClipping())
    area = area.intersected(t.mapRect(painter.clipBoundingRect()).toAlignedRect());
  if (area.isEmpty()) return true;
  QImage scratch(area.size(), QImage::Format_ARGB32_Premultiplied);
  scratch.fill(Qt::transparent);
  {
    QPainter q(&scratch);
    setPixelArtHints(q);
    q.setRenderHints(painter.renderHints());
    q.setTransform(t * QTransform::fromTranslate(-area.x(), -area.y()));
    if (painter.hasClipping()) q.setClipPath(painter.clipPath());
    draw(q);
  }
  // The painter's raster engine writes straight into the image, so blending into its bits is
  // in order with what it drew before. Other pixel formats fall back to source-over.
  return blendPixelsInPlace(*device, scratch, area.topLeft(), mode, painter.opacity());
}

}  // namespace

void drawImageBlended(QPainter& painter, const QRectF& target, const QImage& image,
                      const QRectF& source, BlendMode mode, double opacity) {
  if (const auto composition = compositionModeOf(mode)) {
    PainterSave save(painter);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(*composition);
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(target, image, source);
    return;
  }
  const bool done = blendThroughScratch(painter, target, mode, [&](QPainter& q) {
    q.setOpacity(opacity);
    q.drawImage(target, image, source);
  });
  if (!done) {
    PainterSave save(painter);
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(target, image, source);
  }
}

void fillRectBlended(QPainter& painter, const QRectF& rect, const QColor& color, BlendMode mode) {
  if (const auto composition = compositionModeOf(mode)) {
    PainterSave save(painter);
    painter.setCompositionMode(*composition);
    painter.fillRect(rect, color);
    return;
  }
  const bool done =
      blendThroughScratch(painter, rect, mode, [&](QPainter& q) { q.fillRect(rect, color); });
  if (!done) painter.fillRect(rect, color);
}

}  // namespace grivvet
