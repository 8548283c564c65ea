#pragma once
// Atlas texels sampled nearest and composed into a premultiplied image as the raster engine's
// transformed-texture spans and scale blitter compose them (source-over or Plus at a constant
// alpha), with its 16.16 fixed-point stepping, so that the pixels are Qt's. Only lit texels are
// composed: a clear one leaves its pixel as it is under both compositions. Where the processor
// has AVX2, eight pixels are composed at a time; texelComposeWide() is the one place that decides.

#include <QRect>

#include <cstdint>
#include <span>

class QImage;
class QTransform;

namespace grivvet {

// Qt's raster fixed point: 16.16.
constexpr double kTexelFixedFactor = 65536.0;

// The pixels composed into: the image's first row and its pixels per row.
struct TexelTarget {
  std::uint32_t* pixels;
  qsizetype stride;
};

// The texture side of one draw: the inverse mapping from device pixels to atlas texels.
struct TexelSource {
  const std::uint32_t* texels;  // the atlas's first row
  qsizetype stride;             // texels per atlas row
  QRect cell;                   // samples are clamped to it
  // Device pixels that can sample the cell's non-clear texels; the others stay as they are.
  QRect reach;
  double m11, m12, m21, m22, dx, dy;
  std::uint32_t alpha;  // the composition's constant alpha, 0..255
  bool plus;
  bool wide;  // composed eight pixels at a time: texelComposeWide() when the source is set up
};

// One run of pixels of a row: `n` pixels from column `first` of row `y`, the walk starting at
// (fx, fy) in 16.16 texels.
struct TexelRun {
  int y, first, n, fx, fy;
};

// Whether texels are composed eight at a time: the processor has AVX2 and tests allow it.
bool texelComposeWide();
// Tests: whether the wide route may be taken (the same pixels either way).
void setTexelComposeWide(bool allowed);

// The runs composed, each run's walk stepping (fdx, fdy) per pixel (wrapping as the engine's int
// stepping does), samples clamped to the cell. The runs must not overlap.
void composeTexelRuns(const TexelTarget& dest, const TexelSource& tex,
                      std::span<const TexelRun> runs, int fdx, int fdy);

// The pixels of a run of `length` pixels from (x, y) that can sample lit texels, and where their
// walk starts, as the engine's transformed-texture spans sample them; false when there are none.
// Inline: a turned cell's rows are a few pixels each.
inline bool reachedTexelRun(const TexelSource& tex, int x, int y, int length, TexelRun& run) {
  if (y < tex.reach.top() || y > tex.reach.bottom()) return false;
  const double cx = x + 0.5;
  const double cy = y + 0.5;
  const int fdx = int(tex.m11 * kTexelFixedFactor);
  const int fdy = int(tex.m12 * kTexelFixedFactor);
  const int fx0 = int((tex.m21 * cy + tex.m11 * cx + tex.dx) * kTexelFixedFactor);
  const int fy0 = int((tex.m22 * cy + tex.m12 * cx + tex.dy) * kTexelFixedFactor);
  const int first = tex.reach.left() - x > 0 ? tex.reach.left() - x : 0;
  const int last = tex.reach.right() - x < length - 1 ? tex.reach.right() - x : length - 1;
  if (first > last) return false;
  run =
      TexelRun{y, x + first, last - first + 1, int(unsigned(fx0) + unsigned(fdx) * unsigned(first)),
               int(unsigned(fy0) + unsigned(fdy) * unsigned(first))};
  return true;
}

// The rows of `fill` as the engine's transformed-texture spans compose them for a level cell (the
// inverse mapping neither turns nor shears). `lit` bounds the cell's texels that are not clear.
void composeLevelTexelRows(const TexelTarget& dest, const TexelSource& tex, const QRect& fill,
                           const QRect& lit);

// The cell `source` of `atlas` drawn as the engine's scale blitter draws a nearest-sampled,
// source-over, level image under `device` at constant alpha `alpha`, into the pixels `clip` of
// `dest`.
void scaleBlitTexels(const TexelTarget& dest, const QImage& atlas, std::uint32_t alpha,
                     const QTransform& device, const QRect& source, const QRect& clip);

}  // namespace grivvet
