/*
 * Works out two camera framings for a lock-on shot and issues the zoom moves between them.
 * sniperCameraAim jumps to the first framing; the component made by play waits for the lock, sends
 * the same LegendaryZoom to the second and removes itself.
 */
#include "fx/tech/sniper_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/game.h"
#include "fx/cinema.h"
#include "fx/tech/sniper_rifle.h"

namespace grivvet::fx {

// Both frames share one zoom and feetY, so the later travel is a pan. The zoom lets the caster
// fill at most 60% of the height and the caster with rifle 90% of the width; the floor of 1 wins
// over these limits.
std::pair<SniperCameraFrame, SniperCameraFrame> sniperCameraFrames(QSizeF viewport,
                                                                   QSizeF casterSize,
                                                                   QPointF casterFeet,
                                                                   QPointF targetFeet, int facing) {
  const QRectF fit = cinemaFitRect(viewport, 480, 270, true);
  const double W = fit.width(), H = fit.height();
  const double cw = casterSize.width(), ch = casterSize.height();
  const double tip =
      sniperHand(casterFeet, casterSize, facing).x() + sniperMuzzleReach(cw) * facing;
  const double front = tip + 0.15 * cw * facing;
  const double back = casterFeet.x() - 0.8 * cw * facing;
  const double span = std::max(1.0, std::abs(front - back));
  double zoom = std::min(0.6 * H / std::max(1.0, ch), 0.9 * W / span);
  const double gap = facing * (targetFeet.x() - tip);
  // A target ahead of the muzzle also limits the zoom, to keep that gap within 44% of the width.
  if (gap > 0) zoom = std::min(zoom, 0.44 * W / gap);
  zoom = std::max(zoom, 1.0);
  // Puts the caster's middle at half height: ch 90, H 270 and zoom 1.8 give feetY 0.8.
  const double feetY = 0.5 + zoom * 0.5 * ch / std::max(1.0, H);
  return {SniperCameraFrame{QPointF((front + back) / 2, casterFeet.y()), feetY, zoom},
          SniperCameraFrame{targetFeet, feetY, zoom}};
}

void sniperCameraAim(Component& scene, LegendaryZoom& zoom, QSizeF casterSize, QPointF casterFeet,
                     QPointF targetFeet, int facing) {
  // The ability closes its letterbox 0.3 s after the zoom has eased back.
  zoom.easeBackSeconds = 0.6;
  const auto frames = sniperCameraFrames(visibleViewOf(scene.findGame()), casterSize, casterFeet,
                                         targetFeet, facing);
  zoom.moveTo(frames.first.point, frames.first.feetY, 0, 0.5, nullptr, frames.first.zoom);
}

SniperCamera* SniperCamera::play(Component& scene, LegendaryZoom& zoom, QSizeF casterSize,
                                 QPointF casterFeet, PositionComponent* target, QPointF targetFeet,
                                 double facing, double hitTime) {
  if (scene.isRemoved()) return nullptr;
  const auto frames = sniperCameraFrames(visibleViewOf(scene.findGame()), casterSize, casterFeet,
                                         targetFeet, facing < 0 ? -1 : 1);
  return scene.add(std::make_unique<SniperCamera>(&zoom, target, frames.second, hitTime));
}

SniperCamera::SniperCamera(LegendaryZoom* zoom, PositionComponent* target, SniperCameraFrame shot,
                           double hitTime)
    : zoom_(zoom), target_(target), shot_(shot), hitTime_(hitTime) {}

void SniperCamera::update(double dt) {
  if (done_) return;
  elapsed_ += dt;
  if (elapsed_ < travelAt(hitTime_)) return;
  done_ = true;
  if (LegendaryZoom* zoom = zoom_.get(); zoom && zoom->isMounted())
    zoom->moveTo(shot_.point, shot_.feetY, std::max(0.0, hitTime_ - elapsed_), 0.5, target_.get(),
                 shot_.zoom);
  removeFromParent();
}

}  // namespace grivvet::fx
