#include "kit/widgets/device_image_cache.h"

#include <QHashFunctions>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "canvas/cache_registry.h"
#include "canvas/layer_buffers.h"
#include "kit/widgets/kept_images.h"
#include "kit/widgets/nearest_blit.h"

namespace grivvet::kit {

namespace {

// All that decides a kept result's pixels: the image, the antialiasing (a draw without it rounds
// its target to whole pixels first), the transform into the result and every piece.
struct Key {
  qint64 image = 0;
  bool antialiased = false;
  std::vector<double> geometry;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const {
    return qHashMulti(0, k.image, k.antialiased, qHashRange(k.geometry.begin(), k.geometry.end()));
  }
};

struct Store {
  KeptImages<Key, KeyHash> kept{DeviceImageCache::kLimitBytes};
  std::unordered_set<std::size_t> seenOnce;  // key hashes

  static constexpr std::size_t kSeenLimit = 4096;

  // Whether the draw was seen before; notes it when not.
  bool seenBefore(std::size_t hash) {
    if (seenOnce.contains(hash)) return true;
    if (seenOnce.size() >= kSeenLimit) seenOnce.clear();
    seenOnce.insert(hash);
    return false;
  }

  CacheRegistry::Handle entry = CacheRegistry::add({.name = "device images",
                                                    .limit = DeviceImageCache::kLimitBytes,
                                                    .bytes = [this] { return kept.bytes(); },
                                                    .release =
                                                        [this] {
                                                          kept.clear();
                                                          seenOnce.clear();
                                                        }});
};

Store& store() {
  static Store s;
  return s;
}

void clipToDevice(QPainter& painter, const QRect& clip) {
  if (clip.isNull()) return;
  const QTransform world = painter.worldTransform();
  painter.resetTransform();
  painter.setClipRect(clip, Qt::IntersectClip);
  painter.setWorldTransform(world);
}

// Each piece as drawImage draws it, inside `clip` (device pixels) when given: straight into the
// device's pixels where that gives the engine's pixels, through the painter where it does not.
// `device`: the painter's clip and `clip` together in device pixels, when known.
void drawStraight(QPainter& painter, const QImage& image, std::span<const DeviceImageDraw> pieces,
                  const QRect& clip, const std::optional<QRect>& device) {
  bool clipped = false;
  for (const DeviceImageDraw& p : pieces) {
    if (p.target.isEmpty() || p.source.isEmpty()) continue;
    if (device && blitNearestScaled(painter, p.target, image, p.source, *device)) continue;
    if (!clipped) {
      clipToDevice(painter, clip);
      clipped = true;
    }
    painter.drawImage(p.target, image, p.source);
  }
}

}  // namespace

bool DeviceImageCache::usable(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  if (!device || device->devType() != QInternal::Image ||
      static_cast<const QImage*>(device)->format() != QImage::Format_ARGB32_Premultiplied ||
      device->devicePixelRatioF() != 1)
    return false;
  const QTransform t = painter.worldTransform();
  return t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0 &&
         painter.deviceTransform() == t &&
         painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

void DeviceImageCache::draw(QPainter& painter, const QImage& image,
                            std::span<const DeviceImageDraw> pieces, const QRect& clip) {
  if (image.isNull()) return;
  std::optional<QRect> within = deviceClipRect(painter);
  if (within && !clip.isNull()) *within &= clip;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QTransform world = painter.worldTransform();
  QRectF bound;
  for (const DeviceImageDraw& p : pieces) bound |= p.target;
  const QRectF device = world.mapRect(bound);
  // A margin of a pixel: a draw without antialiasing rounds its corner and its size apart.
  const int left = int(std::floor(device.left())) - 1, top = int(std::floor(device.top())) - 1;
  const QSize size(int(std::ceil(device.right())) + 1 - left,
                   int(std::ceil(device.bottom())) + 1 - top);
  // A shaped clip gives a straight draw soft edges that kept pixels drawn back would not have.
  if (bound.isEmpty() || size.width() > 4096 || size.height() > 4096 || !within) {
    drawStraight(painter, image, pieces, clip, within);
    painter.restore();
    return;
  }
  // What is kept is the part the clip shows, stepped from the clip's edge as a straight draw
  // under it steps (from the draw's own corner a clipped draw could round apart).
  const QRect area = QRect(QPoint(left, top), size) & *within;
  if (area.isEmpty()) {
    painter.restore();
    return;
  }
  const bool cut = area.size() != size;
  if (cut && image.format() != QImage::Format_ARGB32_Premultiplied) {
    drawStraight(painter, image, pieces, clip, within);
    painter.restore();
    return;
  }
  // The same draw moved by whole device pixels, clip and all, samples the same texels.
  const QTransform toKept(world.m11(), 0, 0, world.m22(), world.dx() - area.left(),
                          world.dy() - area.top());
  Key key{.image = image.cacheKey(), .antialiased = painter.testRenderHint(QPainter::Antialiasing)};
  key.geometry.reserve(8 + pieces.size() * 8);
  key.geometry.insert(
      key.geometry.end(),
      {toKept.m11(), toKept.m22(), world.dx() - left, world.dy() - top, double(area.left() - left),
       double(area.top() - top), double(area.width()), double(area.height())});
  for (const DeviceImageDraw& p : pieces) {
    key.geometry.insert(key.geometry.end(),
                        {p.target.x(), p.target.y(), p.target.width(), p.target.height(),
                         p.source.x(), p.source.y(), p.source.width(), p.source.height()});
  }
  Store& s = store();
  QImage kept = s.kept.use(key);
  if (kept.isNull()) {
    if (!s.seenBefore(KeyHash()(key))) {
      drawStraight(painter, image, pieces, clip, within);
      painter.restore();
      return;
    }
    // From the layer reserve: pages already resident, where a fresh block faults in each one.
    QImage made = LayerBuffers::image(area.size());
    if (made.isNull()) made = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    made.fill(Qt::transparent);
    // Stepped from the device's own place, as a straight draw steps: shifting the transform
    // instead can tip a rounding.
    const NearestDestination dest{
        .bits = made.bits(), .stride = made.bytesPerLine(), .origin = area.topLeft()};
    std::vector<DeviceImageDraw> rest;
    for (const DeviceImageDraw& p : pieces) {
      if (p.target.isEmpty() || p.source.isEmpty()) continue;
      if (!blitNearestScaled(dest, world, key.antialiased, 1, p.target, image, p.source, area))
        rest.push_back(p);
    }
    if (!rest.empty()) {
      // The painter's own route for a piece steps from the clip's edge in the kept picture's
      // coordinates, which a cut draw cannot promise to round alike: such a draw goes straight.
      if (cut) {
        drawStraight(painter, image, pieces, clip, within);
        painter.restore();
        return;
      }
      QPainter lp(&made);
      lp.setRenderHint(QPainter::Antialiasing, key.antialiased);
      lp.setRenderHint(QPainter::SmoothPixmapTransform, false);
      lp.setTransform(toKept);
      for (const DeviceImageDraw& p : rest) lp.drawImage(p.target, image, p.source);
    }
    kept = s.kept.keep(std::move(key), std::move(made));
  }
  // Pieces that never overlap blend each pixel once, with the painter's opacity, either way.
  clipToDevice(painter, clip);
  painter.resetTransform();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.drawImage(area.topLeft(), kept);
  painter.restore();
}

std::size_t DeviceImageCache::bytes() {
  return store().kept.bytes();
}

int DeviceImageCache::count() {
  return store().kept.count();
}

void DeviceImageCache::clear() {
  store().kept.clear();
  store().seenOnce.clear();
}

void drawImageNearest(QPainter& painter, const QRectF& target, const QImage& image,
                      const QRectF& source, const QRect& clip) {
  if (DeviceImageCache::usable(painter)) {
    const DeviceImageDraw piece{target, source};
    DeviceImageCache::draw(painter, image, {&piece, 1}, clip);
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  clipToDevice(painter, clip);
  painter.drawImage(target, image, source);
  painter.restore();
}

}  // namespace grivvet::kit
