#pragma once
// Inside the sprite blitter (sprite_blit.h): one fast-path draw worked out in device pixels, and
// the pieces its files share. sprite_blit.cpp decides the route of each draw, blit_job.cpp makes a
// draw at once, deferred_blits.cpp holds draws back and makes them together, turned_blit.cpp makes
// rotated and sheared ones.

#include <QImage>
#include <QRect>
#include <QRgb>

#include <array>
#include <vector>

class QPainter;
class QRectF;
class QTransform;

namespace grivvet {

class ColorFilter;
struct PixelRuns;

namespace blit {

// How device pixels sample one axis of the source, computed exactly as Qt's raster engine does
// for scaled image draws (16.16 fixed-point steps from a rounded, clipped start), so both paths
// give the same pixels. The source span [srcStart, srcStart + n) lands on device coordinates
// from `start` (its beginning) to `end` (its end; end < start when mirrored). Fills, for each
// texel c, the device pixels [lo[c], hi[c]) that sample it, and for each device pixel p in
// [first, last) the texel it samples (srcOf[p - first]); everything clipped to [limitLo, limitHi).
struct AxisMap {
  std::vector<int> lo, hi, srcOf;
  int first = 0, last = 0;

  // withSrcOf: also fill srcOf (only minified draws look pixels up one by one).
  void build(double start, double end, int srcStart, int n, int limitLo, int limitHi,
             bool withSrcOf);
  // Device pixels sampling texels [b, e).
  void range(int b, int e, int& from, int& to) const;
};

// One fast-path draw, worked out in device pixels: enough to make it now or later.
struct BlitJob {
  QImage* dest;
  const QImage* image;
  QRect src;
  double x0, x1, y0, y1;  // device edges of the target (x1 < x0, y1 < y0: mirrored)
  QRect bounds;           // device clip
  int kx, ky;             // whole factors, or 0 for the fractional path
  int left, top;          // whole factors: device position of the scaled cell
  // The painter's opacity as Qt's scaled draws apply it (255: none, every draw held back has it).
  uint alpha = 255;
  // Held back: taken while the sprite's memory is at hand, not when the flush comes to it.
  const PixelRuns* runs;
  const uchar* srcBits;
  qsizetype srcStride;
};

enum class Prep { General, Nothing, Draw };

// Whether the painter draws where the fast path can: its image as the target, the device clip
// (`boundsOut`, possibly empty) and its opacity as Qt's scaled draws apply it (`alphaOut`).
bool checkPainter(QPainter& painter, QImage*& destOut, QRect& boundsOut, uint& alphaOut);

// Works out an unturned draw. `previous`: a draw held back from the same painter with nothing
// drawn since, whose painter checks (device, opacity, mode, hints, clip) still hold.
Prep prepare(QPainter& painter, const QImage& image, const QRectF& source, const QRectF& target,
             const QTransform& t, BlitJob& job, const BlitJob* previous = nullptr);

// Makes a prepared draw at once: the texels as they are, passed through a colour filter that
// keeps alpha, or each the colour `shade` gives for its alpha (a silhouette).
void drawJob(const BlitJob& job);
void drawJobFiltered(const BlitJob& job, const ColorFilter& filter);
void drawJobShaded(const BlitJob& job, const std::array<QRgb, 256>& shade);

// Held-back draws (deferred_blits.cpp): whether a DeferredBlits names `painter`, whether tests
// allow holding, the last draw held (null: none) and holding one more.
bool deferring(const QPainter& painter);
bool holdingAllowed();
const BlitJob* lastHeld();
void holdBack(const BlitJob& job);

// A rotated or sheared draw (turned_blit.cpp): false where Qt would take another route than its
// fixed-point one (nothing drawn). `deferring`: held-back draws go first.
bool blitTurned(QPainter& painter, const QImage& image, const QRectF& source, const QRectF& target,
                const QTransform& t, bool deferring);

}  // namespace blit
}  // namespace grivvet
