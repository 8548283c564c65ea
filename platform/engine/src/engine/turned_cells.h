#pragma once
// Turned sprite cells (motes, glyphs) and level scaled ones (smoke wisps) drawn straight into a
// raster painter's image. Qt fills a turned, nearest-sampled drawImage that is additive, or
// source-over and under 16 pixels across, as a thick line; a larger source-over one with its
// transform blitter (three trapezoids, one texel walk); a level source-over one with its scale
// blitter and a level additive one as a rectangle of texture spans. This route takes the same
// fixed-point steps (canvas/turned_line, canvas/texel_compose), so the pixels are Qt's, without
// its per-draw set-up and visiting only the pixels whose samples can land on the cell's lit texels
// (mote art is mostly clear). Held-back sprite draws of the painter are made first.

#include <span>

#include "canvas/blend_mode.h"
#include "canvas/sprite_batch.h"

class QImage;
class QPainter;
class QRect;
class QRectF;
class QTransform;

namespace grivvet {

// As drawSprites(): in order, each cell through the direct route where it gives Qt's pixels
// (white, or tinted through its tinted copy; source-over or Plus, scaled level or turned by an
// angle that is not a multiple of 90 degrees, under the painter's rectangle clip, on an
// ARGB32_Premultiplied image), the others through drawSprites().
void drawTurnedCells(QPainter& painter, const QImage& atlas, std::span<const SpriteCell> cells,
                     BlendMode mode = BlendMode::SrcOver, double opacity = 1.0);

// As drawTurnedCells(), the same pixels, with the painter's image and clip looked up once for the
// whole batch rather than once a cell (a text row is a few hundred glyph strips a frame).
void drawTurnedCellBatch(QPainter& painter, const QImage& atlas, std::span<const SpriteCell> cells,
                         BlendMode mode = BlendMode::SrcOver, double opacity = 1.0);

// Draws the `source` cell of `atlas` with the painter's device transform replaced by `device`,
// at `opacity`, and returns true; false (nothing drawn) when the direct route does not apply.
bool blitTurnedCell(QPainter& painter, const QImage& atlas, const QRect& source,
                    const QTransform& device, double opacity, BlendMode mode);

// Draws `source` of `atlas` at `target` (its size, in the coordinates `device` maps to device
// pixels) as the engine's transform blitter draws QPainter::drawImage(target, atlas, source)
// under that device transform: source-over, at `opacity`, turned (or sheared) and 16 pixels or
// more across; returns true. False (nothing drawn) where the engine would draw another way.
bool blitTurnedImage(QPainter& painter, const QImage& atlas, const QRect& source,
                     const QRectF& target, const QTransform& device, double opacity);

}  // namespace grivvet
