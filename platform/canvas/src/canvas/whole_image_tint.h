#pragma once
// A translucent colour over every pixel of a raster painter's image, drawn straight into its
// pixels: the raster engine hands a fill that tall to its thread pool in bands, pure overhead on
// one core, for every frame a full-screen tint is up. And the rows of a frame that such full-view
// paint may leave out, because the frame covers them opaquely later.

#include <utility>

class QColor;
class QPaintDevice;
class QPainter;
class QRect;
class QRectF;

namespace grivvet {

// Covers every pixel of the painter's image with `colour` exactly as fillRect(rect, colour)
// paints it, when `rect` (painter coordinates) covers the whole image, and returns true. False,
// with nothing drawn, unless the painter is an active raster painter on a QImage in
// ARGB32_Premultiplied, without a clip, at opacity 1, in source-over, under a transform of scale
// and translation only: the caller then draws through the painter.
// Rows that opaque paint drawn later in the frame covers from side to side (the letterbox bars)
// keep what they hold: the frame ends the same.
bool tintWholeImage(QPainter& painter, const QRectF& rect, const QColor& colour);

// While alive, a whole-image tint on `frame` paints only its device rows [first, last): the frame's
// walk draws opaque paint over the others, from side to side, before it ends. Tints on any other
// image paint every row. end() lets tints paint every row again, as before the scope.
class LaterCoverScope {
 public:
  LaterCoverScope(const QPaintDevice* frame, int first, int last);
  ~LaterCoverScope();
  LaterCoverScope(const LaterCoverScope&) = delete;
  LaterCoverScope& operator=(const LaterCoverScope&) = delete;
  void end();

 private:
  bool open_ = true;
  const QPaintDevice* frame_;
  int first_, last_;
};

// The device rows [first, last) of `device`, `height` rows high, that paint drawn now still shows
// at the frame's end: every row but those a LaterCoverScope on it leaves out.
std::pair<int, int> rowsShownLater(const QPaintDevice* device, int height);
// The same rows as a device rectangle across `device` (empty when none shows).
QRect rectShownLater(const QPaintDevice* device);

}  // namespace grivvet
