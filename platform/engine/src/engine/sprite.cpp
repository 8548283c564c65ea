#include "engine/sprite.h"

#include <QPainter>

#include <optional>
#include <unordered_map>

#include "canvas/cache_registry.h"
#include "canvas/painting.h"
#include "canvas/scaled_blit.h"
#include "engine/filtered_cells.h"
#include "engine/sprite_animation.h"
#include "engine/sprite_blit.h"

namespace grivvet {

namespace {

// Filtered copies of single cells, keyed by (image, cell, filter): filtering a whole sheet for
// one frame of it, or keeping a whole-sheet copy per tint colour, would cost far more.
struct CellKey {
  qint64 image;
  int x, y, w, h;
  ColorFilter filter;
  bool operator==(const CellKey& o) const {
    return image == o.image && x == o.x && y == o.y && w == o.w && h == o.h && filter == o.filter;
  }
};
struct CellKeyHash {
  std::size_t operator()(const CellKey& k) const {
    std::size_t h = std::hash<qint64>()(k.image);
    for (int v : {k.x, k.y, k.w, k.h}) h = h * 1000003u ^ std::hash<int>()(v);
    return h ^ (k.filter.hash() * 31u);
  }
};
// Cells of a sprite sheet are large (a 256 px frame is 256 KB): the copies are bounded by their
// bytes, which still hold every frame a blink or tint shows at once many times over.
constexpr std::size_t kMaxFilteredCells = 1024;
constexpr std::size_t kMaxFilteredCellBytes = 32u << 20;

// Two generations, each half the bound: a full young one becomes the old one (dropping the old),
// and a cell found in the old one moves back to the young. Copies drawn every frame (a fighter's
// hit flash) so stay while a filter that changes every frame passes through; clearing everything
// when full made both be filtered anew on every frame.
struct FilteredCells {
  using Map = std::unordered_map<CellKey, QImage, CellKeyHash>;
  Map young, old;
  std::size_t youngBytes = 0, oldBytes = 0;
  std::size_t copies = 0;

  void keep(const CellKey& key, const QImage& image) {
    const auto size = std::size_t(image.sizeInBytes());
    if (young.size() >= kMaxFilteredCells / 2 || youngBytes + size > kMaxFilteredCellBytes / 2) {
      old = std::move(young);
      oldBytes = youngBytes;
      young = Map();
      youngBytes = 0;
    }
    young.emplace(key, image);
    youngBytes += size;
  }
};

FilteredCells& filteredCells() {
  static FilteredCells cells;
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "filtered sprite cells",
                          .limit = kMaxFilteredCellBytes,
                          .bytes = [] { return cells.youngBytes + cells.oldBytes; },
                          .release =
                              [] {
                                cells.young.clear();
                                cells.old.clear();
                                cells.youngBytes = cells.oldBytes = 0;
                              }});
  return cells;
}

QImage filteredCell(const QImage& image, const QRect& cell, const ColorFilter& filter) {
  FilteredCells& cells = filteredCells();
  const CellKey key{image.cacheKey(), cell.x(), cell.y(), cell.width(), cell.height(), filter};
  if (auto it = cells.young.find(key); it != cells.young.end()) return it->second;
  if (auto it = cells.old.find(key); it != cells.old.end()) {
    const QImage kept = std::move(it->second);
    cells.oldBytes -= std::size_t(kept.sizeInBytes());
    cells.old.erase(it);
    cells.keep(key, kept);
    return kept;
  }
  // Filtered in place: apply() would copy the cell a second time.
  QImage out = image.copy(cell);
  filter.applyInPlace(out);
  ++cells.copies;
  cells.keep(key, out);
  return out;
}

// Additive, screen and multiply draws made straight into the device's pixels: Qt hands each one
// taller than about 96 rows to its thread pool, whose hand-offs cost more than the blend on one
// core. The same texels as Qt's nearest drawImage (see blitImageScaledNearestBlended).
bool blitBlendedFast(QPainter& painter, const QImage& image, const QRectF& source,
                     const QRectF& target, BlendMode mode) {
  if (mode != BlendMode::Plus && mode != BlendMode::Screen && mode != BlendMode::Multiply)
    return false;
  std::optional<QRect> clip;
  if (painter.hasClipping() && !(clip = RectClipScope::deviceClip(painter))) return false;
  DeferredBlits::flush();
  const QPainter::CompositionMode saved = painter.compositionMode();
  painter.setCompositionMode(*compositionModeOf(mode));
  const bool done =
      blitImageScaledNearestBlended(painter, target, image, source, clip ? &*clip : nullptr);
  painter.setCompositionMode(saved);
  return done;
}

// What drawImageBlended draws (always nearest), through the direct route where it applies.
void drawBlended(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source,
                 BlendMode mode) {
  if (painter.testRenderHint(QPainter::SmoothPixmapTransform)) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const bool done = blitBlendedFast(painter, image, source, target, mode);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (done) return;
  } else if (blitBlendedFast(painter, image, source, target, mode)) {
    return;
  }
  drawImageBlended(painter, target, image, source, mode);
}

}  // namespace

std::size_t filteredCellBytes() {
  return filteredCells().youngBytes + filteredCells().oldBytes;
}

std::size_t filteredCellCopies() {
  return filteredCells().copies;
}

void dropFilteredCells() {
  filteredCells() = FilteredCells();
}

Sprite::Sprite(QImage image) : image_(std::move(image)), source_(image_.rect()) {}

Sprite::Sprite(QImage image, QRectF source) : image_(std::move(image)), source_(source) {}

void Sprite::render(QPainter& painter, const QRectF& target, const Paint& paint) const {
  if (image_.isNull()) return;
  const double opacity = paint.clampedOpacity();
  if (opacity <= 0.0) return;
  const double savedOpacity = painter.opacity();
  if (opacity != 1.0) painter.setOpacity(savedOpacity * opacity);
  const bool smooth = !paint.nearest;
  if (smooth) painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

  const ColorFilter* filter =
      paint.colorFilter && !paint.colorFilter->isNone() ? &*paint.colorFilter : nullptr;
  // Nearest source-over draws take the fast path at any opacity, filtered copies included.
  const bool fast = !smooth && paint.blendMode == BlendMode::SrcOver;
  if (!filter) {
    if (fast && blitSpriteFast(painter, image_, source_, target)) {
    } else if (paint.blendMode == BlendMode::SrcOver)
      painter.drawImage(target, image_, source_);
    else
      drawBlended(painter, target, image_, source_, paint.blendMode);
  } else {
    const QRect cell = source_.toAlignedRect().intersected(image_.rect());
    const QRectF inCell(source_.topLeft() - QPointF(cell.topLeft()), source_.size());
    if (filter->kind() == ColorFilter::Kind::Mode && filter->blendMode() == BlendMode::SrcATop &&
        paint.blendMode == BlendMode::SrcOver) {
      // A tint whose strength changes every frame: the sprite, then its silhouette in the
      // tint colour at the tint's alpha, cached per colour rather than per strength. Equal
      // to source-atop wherever the sprite is opaque or transparent.
      if (smooth || !blitSpriteFast(painter, image_, source_, target))
        painter.drawImage(target, image_, source_);
      const QColor c = filter->color();
      if (c.alpha() > 0) {
        const double saved = painter.opacity();
        painter.setOpacity(saved * c.alphaF());
        // Straight from the sprite's alpha where the fast path applies: a tint over a sheet's
        // frames made a copy a frame and cell, which the bounded cache could not keep.
        if (smooth || !blitSilhouetteFast(painter, image_, source_, target, c.rgb())) {
          const QImage silhouette = filteredCell(
              image_, cell,
              ColorFilter::mode(QColor(c.red(), c.green(), c.blue()), BlendMode::SrcIn));
          if (smooth || !blitSpriteFast(painter, silhouette, inCell, target, BlitHold::never))
            painter.drawImage(target, silhouette, inCell);
        }
        painter.setOpacity(saved);
      }
    } else {
      const QImage filtered = filteredCell(image_, cell, *filter);
      if (fast && blitSpriteFast(painter, filtered, inCell, target, BlitHold::never)) {
      } else if (paint.blendMode == BlendMode::SrcOver)
        painter.drawImage(target, filtered, inCell);
      else
        drawBlended(painter, target, filtered, inCell, paint.blendMode);
    }
  }

  if (smooth) painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (opacity != 1.0) painter.setOpacity(savedOpacity);
}

bool Sprite::renderFast(QPainter& painter, const QRectF& target, const Paint& paint,
                        const QTransform& deviceTransform) const {
  if (image_.isNull() || !paint.nearest || paint.opacity < 1.0 ||
      paint.blendMode != BlendMode::SrcOver || (paint.colorFilter && !paint.colorFilter->isNone()))
    return false;
  return blitSpriteFast(painter, image_, source_, target, deviceTransform);
}

SpriteSheet::SpriteSheet(QImage image, int side)
    : SpriteSheet(std::move(image), QSize(side, side)) {}

SpriteSheet::SpriteSheet(QImage image, QSize cellSize) : image_(std::move(image)), cell_(cellSize) {
  if (cell_.width() > 0 && cell_.height() > 0) {
    columns_ = image_.width() / cell_.width();
    rows_ = image_.height() / cell_.height();
  }
}

SpriteSheet SpriteSheet::fromRects(QImage image, std::vector<QRectF> rects) {
  SpriteSheet sheet;
  sheet.image_ = std::move(image);
  sheet.rects_ = std::move(rects);
  return sheet;
}

int SpriteSheet::count() const {
  return rects_.empty() ? columns_ * rows_ : int(rects_.size());
}

Sprite SpriteSheet::sprite(int index) const {
  if (index < 0 || index >= count()) return {};
  if (!rects_.empty()) return Sprite(image_, rects_[std::size_t(index)]);
  const int row = index / columns_;
  const int column = index % columns_;
  return Sprite(
      image_, QRectF(column * cell_.width(), row * cell_.height(), cell_.width(), cell_.height()));
}

Sprite SpriteSheet::sprite(int row, int column) const {
  if (column < 0 || column >= columns_) return {};
  return sprite(row * columns_ + column);
}

SpriteAnimation SpriteSheet::animation(int first, int count, double stepTime, Loop loop) const {
  std::vector<Sprite> sprites;
  for (int i = first; i < first + count; ++i) {
    Sprite s = sprite(i);
    if (!s.isNull()) sprites.push_back(std::move(s));
  }
  return SpriteAnimation::uniform(std::move(sprites), stepTime, loop);
}

SpriteAnimation SpriteSheet::rowAnimation(int row, double stepTime, Loop loop, int count) const {
  const int n = count < 0 ? columns_ : std::min(count, columns_);
  return animation(row * columns_, n, stepTime, loop);
}

}  // namespace grivvet
