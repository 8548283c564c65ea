#pragma once
// The pixel runs (canvas/pixel_runs.h) of source rectangles of images, cut once and kept: a sprite
// drawn every frame finds its runs again instead of reading every texel. Also kept: a rectangle
// scaled by whole factors (pixel art at 2x, mirrored fighters), which a draw then copies row by
// row. Both are keyed by the image's cache key and bounded; they belong to the battle's scope of
// the CacheRegistry.

#include <QRgb>

#include <cstddef>
#include <vector>

#include "canvas/pixel_runs.h"

class QImage;
class QRect;

namespace grivvet {

// The runs of `rect` of `image` (ARGB32_Premultiplied, `rect` inside it), as PixelRuns::of cuts
// them. The reference stays good until kept runs are dropped (see setBeforeKeptRunsDropped); a
// rectangle found again keeps its address.
const PixelRuns& keptRunsOf(const QImage& image, const QRect& rect);

// A source rectangle scaled by whole factors (negative: mirrored), with the runs of every row of
// the result.
struct ScaledCell {
  int width = 0, height = 0;
  std::vector<QRgb> pixels;
  PixelRuns runs;
};

// `rect` of `image` scaled by `kx` and `ky` (whole, non-zero): a target pixel takes the texel under
// its centre. Good until the next call.
const ScaledCell& keptScaledCellOf(const QImage& image, const QRect& rect, int kx, int ky);

// `hook` runs before kept runs or cells are dropped, while every reference handed out still holds:
// whoever keeps references (draws held back to be made later) uses them up first.
void setBeforeKeptRunsDropped(void (*hook)());

// Bytes of the kept runs, and how many rectangles' runs were cut since the start.
std::size_t keptRunBytes();
std::size_t runScans();

}  // namespace grivvet
