#pragma once
// Cinema framing: letterbox bars and the stage push that frames a host inside a picture of a
// given aspect.

#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <vector>

#include "engine/component.h"

class QPainter;

namespace grivvet {
class Game;
class PositionComponent;
class RectangleComponent;
}  // namespace grivvet

namespace grivvet::fx {

class FxHost;

// The device rows, as wide as the frame, that `c` covers with opaque paint when it is a letterbox
// bar drawn by `painter` (holding the transform its parent draws under) onto a frame of `size`;
// empty otherwise. Rows only partly covered are left out.
QRect letterboxBarCover(Component& c, const QPainter& painter, QSize size);

class CinemaLetterbox {
 public:
  CinemaLetterbox(double aspectW, double aspectH, int priority);
  // Creates both bars on the first call (answering them), then only re-sizes them.
  std::vector<Component*> show(Component* parent, QSizeF view, double openness);
  void hide();
  double fullHeight(QSizeF view) const;
  double aspectW() const { return aw_; }
  double aspectH() const { return ah_; }

 private:
  double aw_, ah_;
  int priority_;
  Component::Ref<RectangleComponent> top_;
  Component::Ref<RectangleComponent> bottom_;
};

double cinemaLetterboxOpenness(double t, double d, double entrance, double exit);
double cinemaPushAmount(double t, double d, double entrance, double exit);
QRectF cinemaFitRect(QSizeF view, double aspectW, double aspectH, bool contain);
void applyCinemaPush(FxHost* scene, QSizeF view, const PositionComponent* host, bool contain,
                     double aspectW, double aspectH, double amount, double anchorX, double anchorY,
                     double share, double heightFactor);
void resetCinemaPush(FxHost* scene);
// The visible view of a game: the camera's, else the game's size.
QSizeF visibleViewOf(Game* game);

}  // namespace grivvet::fx
