#pragma once
// Camera moves of a lock-on shot: the legendary zoom first frames the caster with the rifle, then
// travels to the target when the reticle locks and arrives at the hit.

#include <QPointF>
#include <QSizeF>

#include <utility>

#include "engine/component.h"
#include "engine/position_component.h"
#include "fx/character/cinema_letterbox.h"

namespace grivvet::fx {

struct SniperCameraFrame {
  QPointF point;
  double feetY = 0.5;
  double zoom = 1;
};

// The aim frame (caster and rifle) and the shot frame (the target), for a viewport.
std::pair<SniperCameraFrame, SniperCameraFrame> sniperCameraFrames(QSizeF viewport,
                                                                   QSizeF casterSize,
                                                                   QPointF casterFeet,
                                                                   QPointF targetFeet, int facing);

// Sets the zoom's ease-back time to 0.6 s and moves it at once to the aim frame.
void sniperCameraAim(Component& scene, LegendaryZoom& zoom, QSizeF casterSize, QPointF casterFeet,
                     QPointF targetFeet, int facing);

class SniperCamera : public Component, public TransientFx {
 public:
  // Joins the scene on its next update and ends as soon as it has issued the travel.
  static SniperCamera* play(Component& scene, LegendaryZoom& zoom, QSizeF casterSize,
                            QPointF casterFeet, PositionComponent* target, QPointF targetFeet,
                            double facing, double hitTime);
  SniperCamera(LegendaryZoom* zoom, PositionComponent* target, SniperCameraFrame shot,
               double hitTime);
  // When the travel starts: the moment the reticle locks.
  static double travelAt(double hitTime) { return std::min(0.66 * hitTime, 0.48); }
  void update(double dt) override;
  bool travelled() const { return done_; }

 private:
  Component::Ref<LegendaryZoom> zoom_;
  Component::Ref<PositionComponent> target_;
  SniperCameraFrame shot_;
  double hitTime_;
  double elapsed_ = 0;
  bool done_ = false;
};

}  // namespace grivvet::fx
