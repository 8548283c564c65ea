#pragma once
// "edge": sparks rising off the visible outline of the fighter's current sprite frame.

#include <QPointF>
#include <QString>

#include <vector>

#include "fx/particles/spark_sprites.h"

class QImage;
class QRectF;

namespace grivvet::fx {

class EdgeRenderer : public SparkSpriteRenderer {
 public:
  using SparkSpriteRenderer::SparkSpriteRenderer;
  void render(QPainter& painter) override;
};

// Outline points of a frame (fractions of its source rectangle): opaque pixels (alpha above 200)
// on a 2-pixel grid with at least one non-opaque neighbour; pixels outside the rectangle count as
// transparent.
std::vector<QPointF> extractEdgePoints(const QImage& image, const QRectF& source);
// Frame outlines being measured now (they are measured on the event loop, each frame once).
int edgeOutlinesMeasuring();

}  // namespace grivvet::fx
