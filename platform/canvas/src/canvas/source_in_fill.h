#pragma once
// Solid rectangles filled in source-in (the colour kept where the image is already drawn, in
// proportion to its alpha) straight into a raster painter's image, as its fillRect fills them,
// without the painter's per-call cost: a legendary cast name fills hundreds of bands a frame.

#include <QRect>
#include <QRgb>

class QColor;
class QImage;
class QPainter;
class QRectF;

namespace grivvet {

class SourceInFill {
 public:
  // False, and fill() must not be called, unless the painter is an active raster painter on an
  // ARGB32_Premultiplied image without a clip, at opacity 1, without antialiasing, under a
  // transform of positive scale and translation only, or a turn with the same scale on both axes
  // (a tilted callout); the caller then fills through the painter.
  bool open(QPainter& painter);
  // What painter.fillRect(rect, colour) paints in source-in (a turned fill the engine would cut at
  // the image's edges first, or lay level or upright, goes through the painter).
  void fill(const QRectF& rect, const QColor& colour);

 private:
  QPainter* painter_ = nullptr;
  QImage* image_ = nullptr;
  bool scale_ = false, turned_ = false;
  double m11_ = 1, m12_ = 0, m21_ = 0, m22_ = 1, dx_ = 0, dy_ = 0;
};

}  // namespace grivvet
