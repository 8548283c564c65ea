#include "engine/turned_cells.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "canvas/level_cell_map.h"
#include "canvas/lit_bounds.h"
#include "canvas/texel_compose.h"
#include "canvas/turned_line.h"
#include "canvas/whole_image_tint.h"
#include "engine/sprite_blit.h"

namespace grivvet {

namespace {

// The painter's image where these draws can write it: it and the atlas premultiplied ARGB at
// one device pixel per pixel. Null otherwise.
QImage* premultipliedTarget(QPainter& painter, const QImage& atlas) {
  QPaintDevice* device = painter.device();
  if (!painter.isActive() || !device || device->devType() != QInternal::Image) return nullptr;
  auto* dest = static_cast<QImage*>(device);
  if (dest->format() != QImage::Format_ARGB32_Premultiplied || dest->devicePixelRatio() != 1.0 ||
      atlas.format() != QImage::Format_ARGB32_Premultiplied || atlas.devicePixelRatio() != 1.0)
    return nullptr;
  return dest;
}

// The cell `source` of `atlas` composed at `opacity` (rounded as Qt keeps a painter's opacity),
// added when `plus`; the mapping and reach are the draw's to set.
TexelSource textureOf(const QImage& atlas, const QRect& source, double opacity, bool plus) {
  const int intOpacity = int(std::clamp(opacity, 0.0, 1.0) * 256);
  TexelSource tex{};
  tex.texels = reinterpret_cast<const std::uint32_t*>(atlas.constBits());
  tex.stride = atlas.bytesPerLine() / 4;
  tex.cell = source;
  tex.alpha = std::uint32_t(255 * intOpacity) >> 8;
  tex.plus = plus;
  tex.wide = texelComposeWide();
  return tex;
}

// The pixels of `dest` a draw may write: all of it, cut to the painter's clip; nothing when that
// clip is not a rectangle the fast paths know.
std::optional<QRect> writableArea(const QPainter& painter, const QImage& dest) {
  QRect area = dest.rect();
  if (painter.hasClipping()) {
    const auto rect = RectClipScope::deviceClip(painter);
    if (!rect) return std::nullopt;
    area &= *rect;
  }
  return area;
}

// Whether `bounds` (device pixels), grown by two pixels, misses every pixel of `area`: false when
// unsure (bounds not finite).
bool whollyOutside(const QRectF& bounds, const QRect& area) {
  if (!std::isfinite(bounds.left()) || !std::isfinite(bounds.top()) ||
      !std::isfinite(bounds.right()) || !std::isfinite(bounds.bottom()))
    return false;
  return !bounds.adjusted(-2, -2, 2, 2).intersects(QRectF(area));
}

// What every draw of one call shares: the image drawn into and the pixels it may write.
struct DrawTarget {
  QImage* dest;
  QRect clip;
  TexelTarget pixels() const {
    // constBits: the painter writes into this very buffer; bits() could detach it.
    return TexelTarget{reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(dest->constBits())),
                       dest->bytesPerLine() / 4};
  }
};

// The texel range the engine's fixed-point fetch takes, for an inverse mapping's terms.
bool withinFetchRange(const TexelSource& tex) {
  const double f1 = tex.m11 * tex.m11 + tex.m21 * tex.m21;
  const double f2 = tex.m12 * tex.m12 + tex.m22 * tex.m22;
  return f1 < 1e4 && f2 < 1e4 && f1 > 1.0 / 65536 && f2 > 1.0 / 65536 && std::abs(tex.dx) < 1e4 &&
         std::abs(tex.dy) < 1e4;
}

// The device pixels that can sample the lit texels: their box on the device, with `spare` pixels
// for the samples' rounding and the clamping of the edge pixels' samples to the cell.
QRect reachOf(const QRectF& box, int spare) {
  return QRect(QPoint(int(std::floor(box.left())) - spare, int(std::floor(box.top())) - spare),
               QPoint(int(std::ceil(box.right())) + spare, int(std::ceil(box.bottom())) + spare));
}

// A level cell (scaled or mirrored, not turned) of `atlas` under `device`, as blitTurnedCell()
// draws it: the source inside the atlas and not empty, the mode source-over or Plus.
bool blitLevelCell(const DrawTarget& to, const QImage& atlas, const QRect& source,
                   const LevelMap& device, double opacity, BlendMode mode) {
  const QRect& clip = to.clip;
  const double w = source.width(), h = source.height();
  const QRectF bounds = device.mapRect(QRectF(0, 0, w, h));
  // Motes fly off the view by the hundred: a cell wholly outside the pixels it may write changes
  // none of them, whichever way it would be drawn (its pixels lie within a pixel of its mapped
  // bounds), so it is done here and never handed to the painter.
  if (whollyOutside(bounds, clip)) return true;
  // Qt draws one texel as a colour fill.
  if (source.width() == 1 && source.height() == 1) return false;
  if (clip.isEmpty()) return true;
  TexelSource tex = textureOf(atlas, source, opacity, mode == BlendMode::Plus);
  const QRect lit = litBounds(atlas, source);
  // Source-over: Qt's scale blitter, within its fixed-point range.
  if (mode == BlendMode::SrcOver) {
    constexpr double kRange = 0x7fff;
    if (w > kRange || h > kRange || bounds.left() < -kRange || bounds.top() < -kRange ||
        bounds.right() > kRange || bounds.bottom() > kRange || device.m11 >= 512 ||
        device.m22 >= 512)
      return false;
    if (lit.isEmpty() || tex.alpha == 0) return true;
    DeferredBlits::flush();
    scaleBlitTexels(to.pixels(), atlas, tex.alpha,
                    QTransform(device.m11, 0, 0, device.m22, device.dx, device.dy), source, clip);
    return true;
  }
  // Additive: the rounded bounds filled with the transformed-texture spans.
  if (lit.isEmpty() || tex.alpha == 0) return true;
  double inv[4];
  if (!levelInverse(device, source, inv)) return false;
  tex.m11 = inv[0];
  tex.m12 = 0;
  tex.m21 = 0;
  tex.m22 = inv[1];
  tex.dx = inv[2];
  tex.dy = inv[3];
  if (!withinFetchRange(tex)) return false;
  const int clampSpare = 2 + int(std::ceil(2 * std::sqrt(std::abs(device.m11 * device.m22))));
  tex.reach = reachOf(device.mapRect(QRectF(lit.translated(-source.topLeft()))), clampSpare);
  const QRect fill = QRect(QPoint(qRound(bounds.x()), qRound(bounds.y())),
                           QPoint(qRound(bounds.right()) - 1, qRound(bounds.bottom()) - 1)) &
                     clip;
  if (fill.isEmpty()) return true;
  DeferredBlits::flush();
  composeLevelTexelRows(to.pixels(), tex, fill, lit);
  return true;
}
// The turned line's rows through the texture, the pixels that can sample lit texels only.
void fillTurnedLine(const TexelTarget& dest, const TexelSource& tex, QPointF pa, QPointF pb,
                    double width, const QRect& clip) {
  // The rows' runs are found first and composed together (they do not overlap).
  thread_local std::vector<RowRun> rows;
  thread_local std::vector<TexelRun> runs;
  rows.clear();
  runs.clear();
  turnedLineRows(pa, pb, width, clip, std::max(clip.top(), tex.reach.top()),
                 std::min(clip.bottom(), tex.reach.bottom()), rows);
  for (const RowRun& row : rows)
    if (TexelRun run; reachedTexelRun(tex, row.first, row.y, row.last - row.first + 1, run))
      runs.push_back(run);
  composeTexelRuns(dest, tex, runs, int(tex.m11 * kTexelFixedFactor),
                   int(tex.m12 * kTexelFixedFactor));
}

// The rows from topY to bottomY of the quad, between the edge from l0 to l1 and the edge from r0
// to r1, as the engine's transform blitter fills them: each row's ends stepped in 16.16 from the
// first row, each pixel's sample taken from one origin (clamped to the cell). The rows' runs go
// to `runs`, composed by the caller.
void fillTrapezoid(std::vector<TexelRun>& runs, const TexelSource& tex, const QuadWalk& walk,
                   const QuadCorner& l0, const QuadCorner& l1, const QuadCorner& r0,
                   const QuadCorner& r1, double topY, double bottomY, const QRect& clip) {
  const std::int64_t fromY = std::max<std::int64_t>(qRound(topY), clip.top());
  const std::int64_t toY = std::min<std::int64_t>(qRound(bottomY), clip.top() + clip.height());
  if (fromY >= toY) return;
  const double leftSlope = (l1.x - l0.x) / (l1.y - l0.y);
  const double rightSlope = (r1.x - r0.x) / (r1.y - r0.y);
  const std::int64_t stepLeft = std::int64_t(leftSlope * kTexelFixedFactor);
  const std::int64_t stepRight = std::int64_t(rightSlope * kTexelFixedFactor);
  std::int64_t left =
      std::int64_t((l0.x + (0.5 + double(fromY) - l0.y) * leftSlope + 0.5) * kTexelFixedFactor);
  std::int64_t right =
      std::int64_t((r0.x + (0.5 + double(fromY) - r0.y) * rightSlope + 0.5) * kTexelFixedFactor);
  for (std::int64_t y = fromY; y < toY; ++y, left += stepLeft, right += stepRight) {
    if (y < tex.reach.top() || y > tex.reach.bottom()) continue;
    const std::int64_t first = std::max<std::int64_t>(
        {left >> 16, std::int64_t(clip.left()), std::int64_t(tex.reach.left())});
    const std::int64_t last =
        std::min<std::int64_t>({(right >> 16) - 1, std::int64_t(clip.left()) + clip.width() - 1,
                                std::int64_t(tex.reach.right())});
    if (first > last) continue;
    const std::int64_t u = first * walk.dudx + y * walk.dudy + walk.u0;
    const std::int64_t v = first * walk.dvdx + y * walk.dvdy + walk.v0;
    runs.push_back(TexelRun{int(y), int(first), int(last - first + 1), int(u), int(v)});
  }
}

// The cell drawn as the engine's transform blitter draws a nearest-sampled, source-over image 16
// pixels or more across: the quad's corners (the target's, mapped to the device, clockwise from
// its top-left) from the topmost on, split into three trapezoids.
void fillTransformedQuad(const TexelTarget& dest, const TexelSource& tex,
                         const QPointF (&points)[4], const QRect& source, const QRect& clip) {
  const double w = source.width(), h = source.height();
  const double left = source.x(), top = source.y();
  const double right = left + w, bottom = top + h;
  QuadCorner c[4] = {{points[0].x(), points[0].y(), left, top},
                     {points[1].x(), points[1].y(), right, top},
                     {points[2].x(), points[2].y(), right, bottom},
                     {points[3].x(), points[3].y(), left, bottom}};
  QuadWalk walk;
  if (!orderQuad(c, walk)) return;
  // The three trapezoids' rows do not overlap: their runs are composed together, the walk's
  // constants set up once a cell rather than once a row (a glyph strip is a few dozen rows).
  thread_local std::vector<TexelRun> runs;
  runs.clear();
  if (c[1].y < c[3].y) {
    fillTrapezoid(runs, tex, walk, c[0], c[1], c[0], c[3], c[0].y, c[1].y, clip);
    fillTrapezoid(runs, tex, walk, c[1], c[2], c[0], c[3], c[1].y, c[3].y, clip);
    fillTrapezoid(runs, tex, walk, c[1], c[2], c[3], c[2], c[3].y, c[2].y, clip);
  } else {
    fillTrapezoid(runs, tex, walk, c[0], c[1], c[0], c[3], c[0].y, c[3].y, clip);
    fillTrapezoid(runs, tex, walk, c[0], c[1], c[3], c[2], c[3].y, c[1].y, clip);
    fillTrapezoid(runs, tex, walk, c[1], c[2], c[3], c[2], c[1].y, c[2].y, clip);
  }
  composeTexelRuns(dest, tex, runs, walk.dudx, walk.dvdx);
}

// blitTurnedCell() into `dest`, the painter's premultiplied image (the atlas premultiplied too),
// whose pixels `clip` may be written.
bool blitCellInto(QImage* dest, const QRect& clip, const QImage& atlas, const QRect& source,
                  const QTransform& device, double opacity, BlendMode mode) {
  if (source.isEmpty() || !atlas.rect().contains(source)) return false;
  if (device.type() == QTransform::TxScale)
    return blitLevelCell({dest, clip}, atlas, source,
                         {device.m11(), device.m22(), device.dx(), device.dy()}, opacity, mode);
  const double w = source.width(), h = source.height();
  const QRectF bounds = device.mapRect(QRectF(0, 0, w, h));
  if (whollyOutside(bounds, clip)) return true;
  // Turned by an angle that is not a quarter turn: Qt draws quarter turns and plain shifts other
  // ways.
  if (device.type() != QTransform::TxRotate || device.m11() == 0.0 || device.m12() == 0.0 ||
      !noShear(device))
    return false;
  if (clip.isEmpty()) return true;

  TexelSource tex = textureOf(atlas, source, opacity, mode == BlendMode::Plus);
  const QRect lit = litBounds(atlas, source);
  auto reachOfLit = [&](int spare) {
    return reachOf(device.mapRect(QRectF(lit.translated(-source.topLeft()))), spare);
  };
  const DrawTarget to{dest, clip};

  // Source-over draws 16 pixels or more across are Qt's transform blitter's, within its
  // fixed-point range.
  if (mode == BlendMode::SrcOver && bounds.width() >= 16 && bounds.height() >= 16) {
    constexpr double kRange = 0x7fff;
    if (w > kRange || h > kRange || bounds.left() < -kRange || bounds.top() < -kRange ||
        bounds.right() > kRange || bounds.bottom() > kRange || device.m11() >= 512 ||
        device.m22() >= 512)
      return false;
    if (lit.isEmpty() || tex.alpha == 0) return true;
    DeferredBlits::flush();
    tex.reach = reachOfLit(2 + int(std::ceil(2 * std::sqrt(std::abs(device.determinant())))));
    const QPointF points[4] = {device.map(QPointF(0, 0)), device.map(QPointF(w, 0)),
                               device.map(QPointF(w, h)), device.map(QPointF(0, h))};
    fillTransformedQuad(to.pixels(), tex, points, source, clip);
    return true;
  }
  const QPointF a = device.map(QPointF(0, h * 0.5));
  const QPointF b = device.map(QPointF(w, h * 0.5));
  const double width = h / w;
  if (a == b || !(width > 0.0)) return true;
  // A line reaching past the clip is cut first, with its own rounding: left to Qt.
  if (!walksAsTurnedLine(a, b, width, clip)) return false;

  if (lit.isEmpty()) return true;
  // Two pixels to spare for the fixed-point stepping's drift (a few thousandths of a texel).
  tex.reach = reachOfLit(2);
  if (tex.alpha == 0) return true;
  // The engine's transformed-texture spans: the inverse of the cell's mapping, nudged as the
  // engine nudges it; left to Qt where the engine would not take its fixed-point fetch.
  QTransform copy = device;
  copy.translate(-source.x(), -source.y());
  QTransform nudge;
  nudge.translate(1.0 / 65536, 1.0 / 65536);
  bool invertible = false;
  const QTransform inv = (nudge * copy).inverted(&invertible);
  if (!invertible) return false;
  tex.m11 = inv.m11();
  tex.m12 = inv.m12();
  tex.m21 = inv.m21();
  tex.m22 = inv.m22();
  tex.dx = inv.dx();
  tex.dy = inv.dy();
  if (!withinFetchRange(tex)) return false;
  // Sprite draws held back for this painter go first, as they were drawn first.
  DeferredBlits::flush();
  fillTurnedLine(to.pixels(), tex, a, b, width, clip);
  return true;
}

}  // namespace

bool blitTurnedCell(QPainter& painter, const QImage& atlas, const QRect& source,
                    const QTransform& device, double opacity, BlendMode mode) {
  if (mode != BlendMode::SrcOver && mode != BlendMode::Plus) return false;
  QImage* dest = premultipliedTarget(painter, atlas);
  if (!dest) return false;
  const std::optional<QRect> writable = writableArea(painter, *dest);
  if (!writable) return false;
  return blitCellInto(dest, *writable, atlas, source, device, opacity, mode);
}

bool blitTurnedImage(QPainter& painter, const QImage& atlas, const QRect& source,
                     const QRectF& target, const QTransform& device, double opacity) {
  QImage* dest = premultipliedTarget(painter, atlas);
  if (!dest) return false;
  if (source.isEmpty() || target.size() != QSizeF(source.size()) || !atlas.rect().contains(source))
    return false;
  const QTransform::TransformationType type = device.type();
  if ((type != QTransform::TxRotate && type != QTransform::TxShear) || device.m11() == 0.0 ||
      device.m12() == 0.0 || painter.testRenderHint(QPainter::Antialiasing) ||
      painter.testRenderHint(QPainter::SmoothPixmapTransform) ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  // The engine's own conditions for its transform blitter.
  const QRectF bounds = device.mapRect(target);
  constexpr double kRange = 0x7fff;
  if (bounds.width() < 16 || bounds.height() < 16 || target.width() > kRange ||
      target.height() > kRange || bounds.left() < -kRange || bounds.top() < -kRange ||
      bounds.right() > kRange || bounds.bottom() > kRange || device.m11() >= 512 ||
      device.m22() >= 512)
    return false;
  const std::optional<QRect> writable = writableArea(painter, *dest);
  if (!writable) return false;
  const QRect clip = *writable;
  TexelSource tex = textureOf(atlas, source, opacity, false);
  const QRect lit = litBounds(atlas, source);
  if (clip.isEmpty() || lit.isEmpty() || tex.alpha == 0) return true;
  // The device pixels that can sample the lit texels, with pixels to spare for the samples'
  // rounding and their clamping to the cell.
  const int spare = 2 + int(std::ceil(2 * std::sqrt(std::abs(device.determinant()))));
  const QRectF box =
      device.mapRect(QRectF(lit.translated(-source.topLeft())).translated(target.topLeft()));
  tex.reach =
      QRect(QPoint(int(std::floor(box.left())) - spare, int(std::floor(box.top())) - spare),
            QPoint(int(std::ceil(box.right())) + spare, int(std::ceil(box.bottom())) + spare));
  const QPointF points[4] = {device.map(target.topLeft()), device.map(target.topRight()),
                             device.map(target.bottomRight()), device.map(target.bottomLeft())};
  DeferredBlits::flush();
  fillTransformedQuad(
      TexelTarget{reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(dest->constBits())),
                  dest->bytesPerLine() / 4},
      tex, points, source, clip);
  return true;
}

void drawTurnedCells(QPainter& painter, const QImage& atlas, std::span<const SpriteCell> cells,
                     BlendMode mode, double opacity) {
  const QTransform base = painter.worldTransform();
  const bool direct = !painter.viewTransformEnabled();
  const double baseOpacity = painter.opacity() * opacity;
  // White level cells (smoke motes and their halo copies, thousands a frame) under a shift or a
  // scale take the level route straight away, with what the call's draws share found once.
  const QTransform::TransformationType baseType = base.type();
  std::optional<DrawTarget> levelTarget;
  if (direct && baseType <= QTransform::TxScale &&
      (mode == BlendMode::SrcOver || mode == BlendMode::Plus))
    if (QImage* dest = premultipliedTarget(painter, atlas))
      if (const std::optional<QRect> writable = writableArea(painter, *dest))
        // Motes under the letterbox bars (drawn over their rows later) change nothing shown.
        levelTarget = DrawTarget{dest, *writable & rectShownLater(dest)};
  const QRect atlasRect = atlas.rect();
  for (const SpriteCell& c : cells) {
    LevelMap level;
    if (levelTarget && (c.color | 0xFF000000u) == 0xFFFFFFFFu && !c.source.isEmpty() &&
        atlasRect.contains(c.source) && levelCellMap(c, base, baseType, level)) {
      const double alpha = qAlpha(c.color) / 255.0;
      if (!blitLevelCell(*levelTarget, atlas, c.source, level, baseOpacity * alpha, mode))
        drawSprites(painter, atlas, std::span<const SpriteCell>(&c, 1), mode, opacity);
      continue;
    }
    if (direct) {
      const QTransform world = QTransform(c.scos, c.ssin, -c.ssin, c.scos, c.tx, c.ty) * base;
      const double alpha = qAlpha(c.color) / 255.0;
      const QRgb rgb = c.color | 0xFF000000u;
      // A tinted cell is its tinted copy, as drawSprites() draws it.
      const QImage tinted = rgb == 0xFFFFFFFFu ? QImage() : tintedSpriteCell(atlas, c.source, rgb);
      const QImage& image = tinted.isNull() ? atlas : tinted;
      const QRect source = tinted.isNull() ? c.source : tinted.rect();
      if (blitTurnedCell(painter, image, source, world, baseOpacity * alpha, mode)) continue;
    }
    drawSprites(painter, atlas, std::span<const SpriteCell>(&c, 1), mode, opacity);
  }
}

void drawTurnedCellBatch(QPainter& painter, const QImage& atlas, std::span<const SpriteCell> cells,
                         BlendMode mode, double opacity) {
  QImage* dest =
      (mode == BlendMode::SrcOver || mode == BlendMode::Plus) && !painter.viewTransformEnabled()
          ? premultipliedTarget(painter, atlas)
          : nullptr;
  const std::optional<QRect> writable =
      dest ? writableArea(painter, *dest) : std::optional<QRect>();
  if (!writable) {
    drawTurnedCells(painter, atlas, cells, mode, opacity);
    return;
  }
  const QTransform base = painter.worldTransform();
  const double baseOpacity = painter.opacity() * opacity;
  // Under a scaling camera a level cell's product with it is a scale too: its terms are taken
  // as the product takes them, without building it (a text row's strip is a few hundred pixels).
  const QTransform::TransformationType baseType = base.type();
  const DrawTarget target{dest, *writable};
  const QRect atlasRect = atlas.rect();
  for (const SpriteCell& c : cells) {
    const std::span<const SpriteCell> one(&c, 1);
    // Tinted cells draw from their tinted copies, as drawTurnedCells() draws them.
    if ((c.color | 0xFF000000u) != 0xFFFFFFFFu) {
      drawTurnedCells(painter, atlas, one, mode, opacity);
      continue;
    }
    LevelMap level;
    if (baseType == QTransform::TxScale && !c.source.isEmpty() && atlasRect.contains(c.source) &&
        levelCellUnderScale(c, base, level)) {
      if (!blitLevelCell(target, atlas, c.source, level, baseOpacity * (qAlpha(c.color) / 255.0),
                         mode))
        drawSprites(painter, atlas, one, mode, opacity);
      continue;
    }
    const QTransform world = QTransform(c.scos, c.ssin, -c.ssin, c.scos, c.tx, c.ty) * base;
    if (!blitCellInto(dest, *writable, atlas, c.source, world,
                      baseOpacity * (qAlpha(c.color) / 255.0), mode))
      drawSprites(painter, atlas, one, mode, opacity);
  }
}

}  // namespace grivvet
