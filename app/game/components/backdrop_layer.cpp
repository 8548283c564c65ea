#include "components/backdrop_layer.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace grivvet::game {

namespace {

constexpr double kTolerance = 1e-7;
// A copy larger than this many views (a deep zoom) is not worth its memory: drawn directly.
constexpr double kMaxViewsPerCopy = 3.0;

bool near(double a, double b)
{
    return std::abs(a - b) <= kTolerance;
}

double phaseOf(double v)
{
    return v - std::floor(v);
}

// The smallest rectangle holding every pixel whose alpha is not 0.
QRect coveredRect(const QImage& image)
{
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0) {
                first = x;
                break;
            }
        if (first < 0)
            continue;
        for (int x = image.width() - 1; x >= first; --x)
            if (qAlpha(line[x]) != 0) {
                last = x;
                break;
            }
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool fullyOpaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

}  // namespace

bool ScaledLayerCache::Key::matches(const Key& o) const
{
    return image == o.image && source == o.source && near(width, o.width) &&
           near(height, o.height) && near(phaseX, o.phaseX) && near(phaseY, o.phaseY);
}

void ScaledLayerCache::clear()
{
    entries_ = {};
    next_ = 0;
    hasPending_ = false;
}

std::size_t ScaledLayerCache::bytes() const
{
    std::size_t n = 0;
    for (const Entry& e : entries_)
        if (e.valid)
            n += std::size_t(e.pixels.sizeInBytes());
    return n;
}

bool ScaledLayerCache::build(Entry& entry, const Key& key, double startX, double startY,
                             const Sprite& sprite, const QRectF& target, const Paint& paint,
                             const QTransform& device)
{
    const double x1 = startX + key.width, y1 = startY + key.height;
    const int left = int(std::floor(std::min(startX, x1)));
    const int top = int(std::floor(std::min(startY, y1)));
    const int width = int(std::ceil(std::max(startX, x1))) - left;
    const int height = int(std::ceil(std::max(startY, y1))) - top;
    if (width <= 0 || height <= 0)
        return false;
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return false;
    canvas.fill(Qt::transparent);
    {
        // The same draw as the direct one, moved by whole pixels: it samples the same texels.
        QPainter p(&canvas);
        p.setTransform(QTransform(device.m11(), 0, 0, device.m22(), device.dx() - left,
                                  device.dy() - top));
        sprite.render(p, target, paint);
    }
    const QRect covered = coveredRect(canvas);
    entry = Entry();
    entry.key = key;
    entry.startX = startX;
    entry.startY = startY;
    entry.valid = true;
    if (!covered.isEmpty()) {
        QImage pixels = covered == canvas.rect() ? canvas : canvas.copy(covered);
        // An opaque copy is drawn as a plain row copy.
        if (fullyOpaque(pixels))
            pixels = pixels.convertToFormat(QImage::Format_RGB32);
        entry.pixels = std::move(pixels);
        entry.origin = QPoint(left, top) + covered.topLeft();
    }
    ++rebuilds_;
    return true;
}

bool ScaledLayerCache::draw(QPainter& painter, const Sprite& sprite, const QRectF& target,
                            const Paint& paint)
{
    if (sprite.isNull() || !paint.nearest || paint.clampedOpacity() != 1.0 ||
        paint.blendMode != BlendMode::SrcOver || (paint.colorFilter && !paint.colorFilter->isNone()) ||
        painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.testRenderHint(QPainter::SmoothPixmapTransform))
        return false;
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale)
        return false;  // rotated (sway) or projected: drawn from the source
    const double startX = device.m11() * target.left() + device.dx();
    const double startY = device.m22() * target.top() + device.dy();
    Key key;
    key.image = sprite.image().cacheKey();
    key.source = sprite.source();
    key.width = device.m11() * target.width();
    key.height = device.m22() * target.height();
    key.phaseX = phaseOf(startX);
    key.phaseY = phaseOf(startY);

    Entry* hit = nullptr;
    for (Entry& e : entries_)
        if (e.valid && e.key.matches(key))
            hit = &e;
    if (!hit) {
        // A new size is copied once it holds for a second frame; a zoom in motion never is.
        if (!hasPending_ || !pending_.matches(key)) {
            pending_ = key;
            hasPending_ = true;
            return false;
        }
        hasPending_ = false;
        if (QPaintDevice* dev = painter.device()) {
            const double views = std::abs(key.width * key.height) /
                                 std::max(1.0, double(dev->width()) * double(dev->height()));
            if (views > kMaxViewsPerCopy)
                return false;
        }
        Entry& slot = entries_[std::size_t(next_)];
        // Keep the first entry (the base size) while a second size comes and goes.
        next_ = 1;
        if (!build(slot, key, startX, startY, sprite, target, paint, device))
            return false;
        hit = &slot;
    }
    if (hit->pixels.isNull())
        return true;
    const QPoint shift(int(std::lround(startX - hit->startX)), int(std::lround(startY - hit->startY)));
    const QTransform saved = painter.worldTransform();
    painter.setWorldTransform(QTransform());
    if (!painter.deviceTransform().isIdentity())
        painter.setWorldTransform(painter.deviceTransform().inverted());
    painter.drawImage(hit->origin + shift, hit->pixels);
    painter.setWorldTransform(saved);
    return true;
}

void BackdropLayer::render(QPainter& painter)
{
    if (!cache_.draw(painter, sprite(), QRectF(QPointF(0, 0), size()), paint()))
        SpriteComponent::render(painter);
}

}  // namespace grivvet::game
