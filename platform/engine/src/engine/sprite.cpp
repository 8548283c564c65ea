#include "engine/sprite.h"

#include <QPainter>

#include "canvas/painting.h"
#include "engine/sprite_animation.h"
#include "engine/sprite_blit.h"

namespace grivvet {

Sprite::Sprite(QImage image) : image_(std::move(image)), source_(image_.rect()) {}

Sprite::Sprite(QImage image, QRectF source) : image_(std::move(image)), source_(source) {}

void Sprite::render(QPainter& painter, const QRectF& target, const Paint& paint) const
{
    if (image_.isNull())
        return;
    const double opacity = paint.clampedOpacity();
    if (opacity <= 0.0)
        return;
    const double savedOpacity = painter.opacity();
    if (opacity != 1.0)
        painter.setOpacity(savedOpacity * opacity);
    const bool smooth = !paint.nearest;
    if (smooth)
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    const ColorFilter* filter =
        paint.colorFilter && !paint.colorFilter->isNone() ? &*paint.colorFilter : nullptr;
    if (!filter && !smooth && opacity == 1.0 && paint.blendMode == BlendMode::SrcOver &&
        blitSpriteFast(painter, image_, source_, target))
        return;
    if (filter && filter->kind() == ColorFilter::Kind::Mode &&
        filter->blendMode() == BlendMode::SrcATop && paint.blendMode == BlendMode::SrcOver) {
        // A tint whose strength changes every frame: the sprite, then its silhouette in the tint
        // colour at the tint's alpha. The silhouette is cached once per colour, not per strength.
        // Equal to source-atop wherever the sprite is opaque or transparent.
        painter.drawImage(target, image_, source_);
        const QColor c = filter->color();
        if (c.alpha() > 0) {
            const QColor opaque(c.red(), c.green(), c.blue());
            const QImage silhouette = FilteredImageCache::shared().get(
                image_, ColorFilter::mode(opaque, BlendMode::SrcIn));
            const double saved = painter.opacity();
            painter.setOpacity(saved * c.alphaF());
            painter.drawImage(target, silhouette, source_);
            painter.setOpacity(saved);
        }
    } else {
        const QImage image = filter ? FilteredImageCache::shared().get(image_, *filter) : image_;
        if (paint.blendMode == BlendMode::SrcOver)
            painter.drawImage(target, image, source_);
        else
            drawImageBlended(painter, target, image, source_, paint.blendMode);
    }

    if (smooth)
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (opacity != 1.0)
        painter.setOpacity(savedOpacity);
}

bool Sprite::renderFast(QPainter& painter, const QRectF& target, const Paint& paint,
                        const QTransform& deviceTransform) const
{
    if (image_.isNull() || !paint.nearest || paint.opacity < 1.0 ||
        paint.blendMode != BlendMode::SrcOver || (paint.colorFilter && !paint.colorFilter->isNone()))
        return false;
    return blitSpriteFast(painter, image_, source_, target, deviceTransform);
}

SpriteSheet::SpriteSheet(QImage image, int side) : SpriteSheet(std::move(image), QSize(side, side))
{
}

SpriteSheet::SpriteSheet(QImage image, QSize cellSize) : image_(std::move(image)), cell_(cellSize)
{
    if (cell_.width() > 0 && cell_.height() > 0) {
        columns_ = image_.width() / cell_.width();
        rows_ = image_.height() / cell_.height();
    }
}

SpriteSheet SpriteSheet::fromRects(QImage image, std::vector<QRectF> rects)
{
    SpriteSheet sheet;
    sheet.image_ = std::move(image);
    sheet.rects_ = std::move(rects);
    return sheet;
}

int SpriteSheet::count() const
{
    return rects_.empty() ? columns_ * rows_ : int(rects_.size());
}

Sprite SpriteSheet::sprite(int index) const
{
    if (index < 0 || index >= count())
        return {};
    if (!rects_.empty())
        return Sprite(image_, rects_[std::size_t(index)]);
    const int row = index / columns_;
    const int column = index % columns_;
    return Sprite(image_, QRectF(column * cell_.width(), row * cell_.height(), cell_.width(),
                                 cell_.height()));
}

Sprite SpriteSheet::sprite(int row, int column) const
{
    if (column < 0 || column >= columns_)
        return {};
    return sprite(row * columns_ + column);
}

SpriteAnimation SpriteSheet::animation(int first, int count, double stepTime, Loop loop) const
{
    std::vector<Sprite> sprites;
    for (int i = first; i < first + count; ++i) {
        Sprite s = sprite(i);
        if (!s.isNull())
            sprites.push_back(std::move(s));
    }
    return SpriteAnimation::uniform(std::move(sprites), stepTime, loop);
}

SpriteAnimation SpriteSheet::rowAnimation(int row, double stepTime, Loop loop, int count) const
{
    const int n = count < 0 ? columns_ : std::min(count, columns_);
    return animation(row * columns_, n, stepTime, loop);
}

}  // namespace grivvet
