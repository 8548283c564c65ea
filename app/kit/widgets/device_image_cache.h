#pragma once
// Nearest-neighbour image draws kept at device pixels. A stretched sprite or plate costs a scaled
// blit each time a new screen paints it; drawn through here, a draw seen a second time (the same
// pieces at the same scale and subpixel phase) keeps its result, and later ones copy that one to
// one: the same draw moved by whole device pixels, so the same pixels. A draw seen once (an
// animated scale) goes straight to the device.

#include <QImage>
#include <QRect>
#include <QRectF>

#include <cstddef>
#include <span>

class QPainter;

namespace grivvet::kit {

// One rectangle of an image drawn to one rectangle in the painter's coordinates.
struct DeviceImageDraw {
  QRectF target;
  QRectF source;  // image pixels
};

class DeviceImageCache {
 public:
  // What the kept results may hold, all together; the least recently drawn go beyond it.
  static constexpr std::size_t kLimitBytes = std::size_t(12) << 20;

  // Whether draws on this painter can go through the cache: an image device of premultiplied
  // ARGB at one device pixel per pixel, a scale and translation only, source-over.
  static bool usable(const QPainter& painter);
  // Draws the pieces (which must not overlap) of `image` as QPainter::drawImage does, without
  // smoothing, with the painter's antialiasing and opacity, and only inside `clip` (device
  // pixels) when given; the painter must be usable().
  static void draw(QPainter& painter, const QImage& image, std::span<const DeviceImageDraw> pieces,
                   const QRect& clip = {});

  // For tests.
  static std::size_t bytes();
  static int count();
  static void clear();
};

// Draws `source` of `image` into `target` without smoothing, with the painter's antialiasing and
// opacity, and only inside `clip` (device pixels) when given; through the cache where the
// painter allows it.
void drawImageNearest(QPainter& painter, const QRectF& target, const QImage& image,
                      const QRectF& source, const QRect& clip = {});

}  // namespace grivvet::kit
