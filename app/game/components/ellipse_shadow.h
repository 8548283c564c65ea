#pragma once
// The pixel-block ellipse shadow under fighters, deployed entities and the chest: 2 x 2 blocks in
// three darkness bands, darkest in the middle. EllipseShadow bakes its blocks into an image per
// size and fades as a whole; ChestShadow draws them every frame at full strength.

#include <QImage>

#include "engine/position_component.h"

namespace grivvet::game {

// The block alpha at offset (x, y) from the centre of an ellipse of half sizes (hw, hh):
// 0.5, 0.35 or 0.2 by band; 0 outside.
double ellipseShadowBand(double x, double y, double hw, double hh);
// Draws the blocks of a box of `size` (origin at its top-left) at the given opacity.
void renderEllipseBlocks(QPainter& painter, QSizeF size, double opacity);

class EllipseShadow : public PositionComponent {
 public:
  EllipseShadow(QPointF position, QSizeF size);
  double opacity = 1.0;
  const QImage& bakedImage() const { return baked_; }
  QSizeF bakedSize() const { return bakedSize_; }
  void render(QPainter& painter) override;

 private:
  void startBake();
  QImage baked_;
  QSizeF bakedSize_;
};

class ChestShadow : public PositionComponent {
 public:
  ChestShadow(QPointF position, QSizeF size);
  void render(QPainter& painter) override;
};

}  // namespace grivvet::game
