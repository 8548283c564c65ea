#pragma once
// Batched sprite cells: many cells of one atlas image, each with its own rotate-scale-translate
// transform and its own colour, in one call.
//
// blitSprites() is a CPU blitter into a raster (the small texel rasters of particle layers):
// nearest sampling, exact per-sprite colour. drawSprites() does the same through a QPainter
// (any transform, clip and device), with per-colour tinted cells cached.

#include <QImage>
#include <QRect>
#include <QRgb>

#include <span>

#include "canvas/blend_mode.h"

class QPainter;
class QPointF;

namespace grivvet {

// One sprite: the atlas cell `source`, mapped so that a point (u, v) of the cell (from its
// top-left, in texels) lands at
//     x = scos u - ssin v + tx,   y = ssin u + scos v + ty
// with scos = scale cos(angle), ssin = scale sin(angle).
// `color` is straight ARGB and modulates the cell: each texel's channels are multiplied by the
// colour's red, green and blue, and its alpha by the colour's alpha (so white at alpha a is plain
// opacity a).
struct SpriteCell {
  QRect source;
  float scos = 1.0f;
  float ssin = 0.0f;
  float tx = 0.0f;
  float ty = 0.0f;
  QRgb color = 0xFFFFFFFFu;

  // A cell centred on `centre`, scaled and turned (radians) about the cell's centre.
  static SpriteCell centred(QRect source, QPointF centre, double scale = 1.0, double angle = 0.0,
                            QRgb color = 0xFFFFFFFFu);
};

// Draws the cells onto `target` (converted to ARGB32_Premultiplied if needed) in order, in target
// pixels. A target pixel takes the texel under its centre. `mode` is SrcOver, Plus or DstOut
// (cut-outs); other modes draw as SrcOver. `opacity` scales every cell.
void blitSprites(QImage& target, const QImage& atlas, std::span<const SpriteCell> cells,
                 BlendMode mode = BlendMode::SrcOver, double opacity = 1.0);

// The same through a painter: cells are placed in the painter's coordinates (its transform
// applies on top of each cell's). Any BlendMode.
void drawSprites(QPainter& painter, const QImage& atlas, std::span<const SpriteCell> cells,
                 BlendMode mode = BlendMode::SrcOver, double opacity = 1.0);

// The cell `source` of `atlas` with its channels multiplied by `rgb` (alpha ignored): the image
// drawSprites() draws for a cell of that colour, kept per (atlas, cell, colour).
QImage tintedSpriteCell(const QImage& atlas, QRect source, QRgb rgb);

}  // namespace grivvet
