/*
 * Draws a sprite that can be revealed cell by cell and cut at two world heights. render turns the
 * cut lines into a clip, renderDissolved erases the cells still hidden, paintSprite adds the inner
 * picture, and drawSprite picks the way the pixels are drawn. A sprite under a matrix filter keeps
 * its filtered cell between frames and filters again when the image, cell or filter changes.
 * Buffers of sprites that go pass through a list shared by all sprites, which has no lock, so
 * calls that reach it must not overlap.
 */
#include "fx/timeline/dissolve_sprite.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "canvas/blend_mode.h"
#include "canvas/layer.h"
#include "canvas/lit_bounds.h"
#include "canvas/scaled_blit.h"
#include "engine/sprite_blit.h"

namespace grivvet::fx {

namespace {

// A few cells' worth, each at most a floor fire cell and a half: spares are kept for good.
constexpr std::size_t kMaxSpareCells = 4;
// 1 MiB. At four bytes a pixel, a 512 x 512 cell is exactly 1048576 bytes and still passes, as the
// test is for more than this.
constexpr qsizetype kMaxSpareCellBytes = qsizetype(1) << 20;

std::vector<QImage>& spareCells() {
  static std::vector<QImage> spares;
  return spares;
}

// Takes the image by value and refuses one whose pixels another QImage still shares, since writing
// into that one later would copy it first. Callers therefore have to move their image in; a plain
// copy would be dropped here.
void keepSpareCell(QImage image) {
  if (image.isNull() || !image.isDetached() || image.sizeInBytes() > kMaxSpareCellBytes) return;
  auto& spares = spareCells();
  // The oldest spare makes room, so a fifth buffer pushes out the first.
  if (spares.size() >= kMaxSpareCells) spares.erase(spares.begin());
  spares.push_back(std::move(image));
}

// Hands out a spare of exactly this size, or a null image when there is none. The spare leaves the
// list, so two sprites can't write into one buffer, and its old pixels are still in it.
QImage takeSpareCell(QSize size) {
  auto& spares = spareCells();
  for (auto it = spares.begin(); it != spares.end(); ++it)
    if (it->size() == size) {
      QImage image = std::move(*it);
      spares.erase(it);
      return image;
    }
  return {};
}
}  // namespace

DissolveSpriteComponent::DissolveSpriteComponent(Sprite sprite, QSizeF size, Anchor anchor,
                                                 int priority)
    : SpriteComponent(std::move(sprite), QPointF(), size, anchor) {
  setPriority(priority);
  // Both special paths in drawSprite ask for nearest sampling; without this flag the sprite would
  // go through SpriteComponent::render.
  paint().nearest = true;
}

DissolveSpriteComponent::~DissolveSpriteComponent() {
  keepSpareCell(std::move(held_));
}

// Counts the spares that already have this size and makes what is missing: with one there and a
// count of 3, it makes two. The list still holds at most kMaxSpareCells, whatever the count.
void DissolveSpriteComponent::reserveFilteredCells(QSize cell, int count) {
  if (cell.isEmpty()) return;
  int have = 0;
  for (const QImage& spare : spareCells()) have += spare.size() == cell;
  for (; have < count; ++have) {
    QImage image(cell, QImage::Format_ARGB32_Premultiplied);
    // keepSpareCell would refuse so large a buffer, so making more of them is pointless.
    if (image.isNull() || image.sizeInBytes() > kMaxSpareCellBytes) return;
    // Writing the pixels now is what brings the memory in ahead of the first filtering.
    image.fill(Qt::transparent);
    keepSpareCell(std::move(image));
  }
}

int DissolveSpriteComponent::spareFilteredCells() {
  return int(spareCells().size());
}

// Hashes row and column with wrapping unsigned products, kept to 31 bits, and divides by the
// largest 31-bit value, so both 0 and 1 can come out. It depends on nothing else, so a cell keeps
// its threshold from frame to frame and the pattern doesn't flicker.
double DissolveSpriteComponent::noiseAt(int r, int c) {
  const std::uint32_t mask = 0x7FFFFFFFu;
  const std::uint32_t b = (std::uint32_t(r) * 668265263u + std::uint32_t(c) * 374761393u) & mask;
  const std::uint32_t v = ((b ^ (b >> 13)) * 1274126177u) & mask;
  return double(v) / 2147483647.0;
}

void DissolveSpriteComponent::render(QPainter& painter) {
  if (!cutBelowY && !cutAboveY) {
    renderDissolved(painter);
    return;
  }
  const double h = height(), w = width();
  // A scale of zero would divide by zero below; the sign is dropped so a mirrored sprite is cut at
  // the same distance.
  const double sy = scale().y() == 0 ? 1 : std::abs(scale().y());
  const double srcH = sprite().sourceSize().height();
  const double texel = srcH > 0 ? h / srcH : 1;
  // Turns a world height into a local one on a texel edge, so the cut doesn't split a row of
  // texels. With h 100, 50 source rows, anchor 1, y 200 and scale 1, a cut at 175 gives 75, which
  // is 37.5 texels, rounded to 38, so 76.
  auto local = [&](double Y) {
    return std::clamp(std::round(((Y - y()) / sy + h * anchor().y) / texel) * texel, 0.0, h);
  };
  const double top = cutAboveY ? local(*cutAboveY) : 0;
  const double bottom = cutBelowY ? local(*cutBelowY) : h;
  // Cut lines that meet or cross leave nothing to show.
  if (bottom <= top) return;
  if (top > 0 || bottom < h) {
    painter.save();
    painter.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
    // The band runs past the sprite on the sides without a cut, so this second clip narrows the
    // first one just at the cut lines. With h 100 and a lower cut at 76 it spans -100 to 76.
    painter.setClipRect(
        QRectF(QPointF(-w, top > 0 ? top : -h), QPointF(2 * w, bottom < h ? bottom : 2 * h)),
        Qt::IntersectClip);
    renderDissolved(painter);
    painter.restore();
  } else {
    renderDissolved(painter);
  }
}

void DissolveSpriteComponent::renderDissolved(QPainter& painter) {
  if (dissolveDir == DissolveDir::none || dissolve >= 1) {
    paintSprite(painter);
    return;
  }
  const double w = width(), h = height();
  if (w <= 0 || h <= 0) return;
  // Cells are at most about 5 units wide: a width of 64 gives 13 columns of about 4.9. The cap of
  // 400 bounds the loop for very large sprites, whose cells grow instead.
  const int cols = std::clamp(int(std::ceil(w / 5)), 1, 400);
  const int rows = std::clamp(int(std::ceil(h / 5)), 1, 400);
  // Paint into a layer, then clear the cells not yet revealed.
  Layer layer(painter, QRectF(0, 0, w, h));
  QPainter& lp = layer.painter();
  paintSprite(lp);
  // This mode makes pixels transparent whatever colour is filled, so it must be set after the
  // sprite is painted.
  lp.setCompositionMode(QPainter::CompositionMode_Clear);
  const double p = std::clamp(dissolve, 0.0, 1.0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      // Runs from 0 in the first column to 1 in the last; the max avoids a division by zero when
      // there is one column.
      const double cx = double(c) / std::max(cols - 1, 1);
      const double ry = double(r) / std::max(rows - 1, 1);
      double base = 0;
      // The base is the progress at which a cell appears before noise. It is lowest on the side
      // the direction names, so with left the left columns show first.
      switch (dissolveDir) {
        case DissolveDir::left:
          base = cx;
          break;
        case DissolveDir::right:
          base = 1 - cx;
          break;
        case DissolveDir::up:
          base = ry;
          break;
        case DissolveDir::down:
          base = 1 - ry;
          break;
        case DissolveDir::none:
          break;
      }
      // Noise moves the threshold by up to 0.21 either way. At progress 0.5 a cell with base 0.6
      // and noise 0.2 has threshold 0.474 and stays, while noise 0.5 leaves 0.6 and clears it. The
      // extra 0.6 makes cleared cells overlap, so fractional edges leave no thin lines.
      if (p < base + (noiseAt(r, c) - 0.5) * 0.42)
        lp.fillRect(QRectF(c * w / cols, r * h / rows, w / cols + 0.6, h / rows + 0.6),
                    Qt::transparent);
    }
}

void DissolveSpriteComponent::drawSprite(QPainter& painter) {
  const Paint& p = paint();
  const QImage& image = sprite().image();
  const ColorFilter* filter = p.colorFilter && !p.colorFilter->isNone() ? &*p.colorFilter : nullptr;
  // A matrix filter over an animated sheet meets a new cell almost every frame: the shared cache
  // of filtered copies would fault in fresh memory for each, so the cell is filtered into one
  // held buffer instead (the same pixels).
  if (!filter && p.nearest && p.blendMode != BlendMode::SrcOver && drawBlendedTrimmed(painter))
    return;
  // The held buffer serves a matrix filter with nearest sampling and plain blending. The format
  // matters too, because the view below counts four bytes a pixel.
  if (!filter || filter->kind() != ColorFilter::Kind::Matrix || !p.nearest ||
      p.blendMode != BlendMode::SrcOver || image.format() != QImage::Format_ARGB32_Premultiplied) {
    SpriteComponent::render(painter);
    return;
  }
  const double opacity = p.clampedOpacity();
  const QRectF source = sprite().source();
  // Widens a fractional source to whole texels, then keeps it inside the image so the raw pointer
  // below can't run past the pixels.
  const QRect cell = source.toAlignedRect().intersected(image.rect());
  if (opacity <= 0 || cell.isEmpty()) return;
  if (image.cacheKey() != heldImage_ || cell != heldCell_ || !(*filter == heldFilter_)) {
    // A view on the sheet's own memory, without a copy: it starts at the cell's first pixel and
    // steps by the sheet's full row length. It is valid just while the image lives.
    const QImage view(image.constScanLine(cell.y()) + std::size_t(cell.x()) * 4, cell.width(),
                      cell.height(), image.bytesPerLine(), image.format());
    // The filter writes every pixel of a buffer of the cell's size: a spare's old pixels go.
    if (held_.size() != cell.size()) {
      // The exchange leaves held_ null, so the spare list gets the sole owner of the pixels.
      keepSpareCell(std::exchange(held_, QImage()));
      held_ = takeSpareCell(cell.size());
    }
    filter->applyTo(view, held_);
    heldImage_ = image.cacheKey();
    heldCell_ = cell;
    heldFilter_ = *filter;
  }
  // The source relative to the cell: a left edge of 32.25 in a cell starting at 32 becomes 0.25.
  const QRectF inCell(source.topLeft() - QPointF(cell.topLeft()), source.size());
  const QRectF target(QPointF(0, 0), size());
  const double saved = painter.opacity();
  if (opacity != 1.0) painter.setOpacity(saved * opacity);
  if (!blitSpriteFast(painter, held_, inCell, target, BlitHold::never))
    painter.drawImage(target, held_, inCell);
  painter.setOpacity(saved);
}

// True means drawSprite is finished, also when there was nothing visible to draw; false sends it
// on to SpriteComponent::render.
bool DissolveSpriteComponent::drawBlendedTrimmed(QPainter& painter) {
  const Paint& p = paint();
  const QImage& image = sprite().image();
  const double opacity = p.clampedOpacity();
  if (image.isNull() || opacity <= 0) return true;
  const std::optional<QPainter::CompositionMode> mode = compositionModeOf(p.blendMode);
  if (!mode || painter.testRenderHint(QPainter::SmoothPixmapTransform) ||
      image.format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  const QTransform m = painter.deviceTransform();
  // Rotation, shear or perspective would turn the target into something other than an upright
  // rectangle, which the trim can't describe.
  if (m.type() > QTransform::TxScale) return false;
  std::optional<QRect> clip;
  if (painter.hasClipping() && !(clip = RectClipScope::deviceClip(painter))) return false;
  const QRectF source = sprite().source();
  const QRectF target(QPointF(0, 0), size());
  // Written as a negation so that NaN sizes leave here too, before the divisions below.
  if (!(source.width() > 0 && source.height() > 0)) return false;
  const QRect shown = litBounds(image, source.toAlignedRect().intersected(image.rect()));
  // Nothing but clear texels changes no pixel in these modes.
  if (shown.isEmpty()) return true;
  // The blend steps its columns from the first pixel it fills, and finds each row's texels on
  // their own: cutting the right, top and bottom to the visible texels (a pixel of margin for
  // the rounding) keeps every pixel it draws, and skips sampling the clear rows and columns.
  const double kx = target.width() / source.width(), ky = target.height() / source.height();
  // Visible texels in device pixels: at twice the size, a texel column 10 in from the source's
  // left starts 20 units in, before the painter's transform.
  const QRectF visible =
      m.mapRect(QRectF((shown.left() - source.left()) * kx, (shown.top() - source.top()) * ky,
                       shown.width() * kx, shown.height() * ky));
  // Stands for no limit on the left, the one side that must not be trimmed to the visible texels.
  constexpr int kFar = 1 << 24;
  QRect trim(QPoint(-kFar, int(std::floor(visible.top())) - 1),
             QPoint(int(std::ceil(visible.right())) + 1, int(std::ceil(visible.bottom())) + 1));
  if (clip) trim &= *clip;
  DeferredBlits::flush();
  // Opacity and mode are put back even when the blit reports false; otherwise the general path
  // would apply the opacity a second time.
  const double savedOpacity = painter.opacity();
  if (opacity != 1.0) painter.setOpacity(savedOpacity * opacity);
  const QPainter::CompositionMode savedMode = painter.compositionMode();
  painter.setCompositionMode(*mode);
  const bool done = blitImageScaledNearestBlended(painter, target, image, source, &trim);
  painter.setCompositionMode(savedMode);
  painter.setOpacity(savedOpacity);
  return done;
}

void DissolveSpriteComponent::paintSprite(QPainter& painter) {
  drawSprite(painter);
  if (innerImage.isNull() || !innerMask || innerFrameW <= 0 || innerFrameH <= 0) return;
  const double w = width(), h = height();
  if (w <= 0 || h <= 0) return;
  // The picture and the mask meet in a layer of their own, which then takes the sprite's
  // opacity and tint.
  Layer layer(painter, QRectF(0, 0, w, h),
              LayerPaint(paint().clampedOpacity(), BlendMode::SrcOver,
                         paint().colorFilter.value_or(ColorFilter())));
  QPainter& lp = layer.painter();
  // Frame texels to sprite units: a frame 64 wide on a sprite 128 wide gives 2, so an offset of 10
  // lands at 20.
  const double kx = w / innerFrameW, ky = h / innerFrameH;
  lp.drawImage(QRectF(innerOffsetX * kx, innerOffsetY * ky, innerImage.width() * kx,
                      innerImage.height() * ky),
               innerImage);
  // Keeps the picture in proportion to the mask's alpha, so the picture has to be in the layer
  // before the mask is drawn.
  lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  lp.drawImage(QRectF(0, 0, w, h), innerMask->image(), innerMask->source());
}

}  // namespace grivvet::fx
