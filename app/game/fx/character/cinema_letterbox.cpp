/*
 * Runs the letterbox bars and the camera zoom as scene components that age by dt and derive what
 * they show from that age, the delay and an optional end time. Closing only sets or shortens the
 * end time; later updates play the way out, and the update that reaches the end removes the
 * component. The zoom follows its host through hostFrame until moveTo gives it a target; from then
 * on frameNow blends between frames and a proxy stands in for the host. pushed_ records that the
 * camera was changed and still has to be reset.
 */
#include "fx/character/cinema_letterbox.h"

#include <algorithm>
#include <limits>

#include "core/curves.h"
#include "engine/game.h"
#include "fx/fx_host.h"

namespace grivvet::fx {

namespace {
constexpr double kForever = std::numeric_limits<double>::infinity();
const QSizeF kDefaultView(1280, 720);

// hostFrame adds this to y, which keeps the frame on the floor while an FxFighter is lifted; any
// other host fails the cast and adds 0.
double floorOffsetOf(const PositionComponent& host) {
  const auto* fighter = dynamic_cast<const FxFighter*>(&host);
  return fighter ? fighter->liftHeight() : 0;
}
}  // namespace

// --- Letterbox ----------------------------------------------------------------------------------

LegendaryLetterbox::LegendaryLetterbox(LetterboxOptions options) : options_(options) {}

LegendaryLetterbox* LegendaryLetterbox::play(Component& scene, LetterboxOptions options) {
  return scene.add(std::make_unique<LegendaryLetterbox>(options));
}

void LegendaryLetterbox::close() {
  closed_ = true;
  // The end can only move earlier: closed at age 2 with no delay it becomes 2.3, and a second call
  // at 2.1 would ask for 2.4 and changes nothing.
  const double end = std::max(0.0, age_ - options_.delay) + kExit;
  if (!options_.seconds || *options_.seconds > end) options_.seconds = end;
}

void LegendaryLetterbox::update(double dt) {
  age_ += dt;
  const double t = age_ - options_.delay;
  if (options_.seconds && t >= *options_.seconds) {
    removeFromParent();
    return;
  }
  if (t < 0) return;
  Game* game = findGame();
  if (!game) return;
  letterbox_.show(
      game, visibleViewOf(game),
      cinemaLetterboxOpenness(t, options_.seconds.value_or(kForever), options_.entrance, kExit));
}

void LegendaryLetterbox::onRemove() {
  letterbox_.hide();
}

// --- Zoom ---------------------------------------------------------------------------------------

ZoomFrame ZoomFrame::lerp(const ZoomFrame& a, const ZoomFrame& b, double k) {
  auto mix = [k](double x, double y) { return x + (y - x) * k; };
  return {QPointF(mix(a.point.x(), b.point.x()), mix(a.point.y(), b.point.y())),
          mix(a.zoom, b.zoom), mix(a.anchorX, b.anchorX), mix(a.anchorY, b.anchorY)};
}

LegendaryZoom::LegendaryZoom(PositionComponent* fighter, ZoomOptions options)
    : fighter_(fighter),
      options_(options),
      proxy_(std::make_unique<PositionComponent>(QPointF(), QSizeF(100, 100))) {}

LegendaryZoom* LegendaryZoom::play(Component& scene, PositionComponent* fighter,
                                   ZoomOptions options) {
  return scene.add(std::make_unique<LegendaryZoom>(fighter, options));
}

QSizeF LegendaryZoom::view() const {
  Game* game = findGame();
  const QSizeF v = game ? visibleViewOf(game) : QSizeF();
  return v.isEmpty() ? kDefaultView : v;
}

ZoomFrame LegendaryZoom::hostFrame() const {
  const QRectF fit = cinemaFitRect(view(), 480, 270, true);
  ZoomFrame f;
  f.anchorX = 0.5;
  f.anchorY = options_.feetY;
  if (const PositionComponent* host = fighter_.get()) {
    f.point = QPointF(host->x(), host->y() + floorOffsetOf(*host));
    // A host 100 high in a fit 720 high gets 0.42 * 720 / 100 = 3.024; the floor of 1 on the
    // height prevents a division by zero.
    f.zoom = options_.sizeH * fit.height() / std::max(1.0, host->height());
  }
  return f;
}

ZoomFrame LegendaryZoom::frameNow() const {
  if (!target_) return hostFrame();
  ZoomFrame target = *target_;
  if (const PositionComponent* f = follow_.get(); f && f->isMounted())
    target.point.setX(f->x() + followOffset_);
  const ZoomFrame from = from_ ? *from_ : hostFrame();
  const double k =
      moveTime_ > 0 ? Curves::easeInOut(std::clamp(moveClock_ / moveTime_, 0.0, 1.0)) : 1.0;
  return ZoomFrame::lerp(from, target, k);
}

void LegendaryZoom::moveTo(QPointF point, double anchorY, double time, double feetX,
                           PositionComponent* follow, std::optional<double> zoom) {
  // Read before target_ and the clock are overwritten, so a move begun during another starts from
  // the blended frame of that moment rather than jumping.
  const ZoomFrame from = frameNow();
  from_ = from;
  target_ = ZoomFrame{point, zoom.value_or(from.zoom), feetX, anchorY};
  follow_ = follow;
  followOffset_ = follow ? point.x() - follow->x() : 0;
  moveClock_ = 0;
  moveTime_ = time;
}

void LegendaryZoom::close() {
  if (closing_) return;
  closed_ = true;
  const bool easeBack = easeBackSeconds > 0 && target_ && findGame();
  const double end =
      std::max(0.0, age_ - options_.delay) + (easeBack ? easeBackSeconds : options_.exit);
  if (!options_.seconds || *options_.seconds > end) options_.seconds = end;
  if (!easeBack) return;
  const ZoomFrame now = frameNow();
  const QRectF fit = cinemaFitRect(view(), 480, 270, true);
  // At zoom 1 these anchors put the point where it already is: no offset at all.
  moveTo(now.point, (now.point.y() - fit.top()) / fit.height(), easeBackSeconds,
         (now.point.x() - fit.left()) / fit.width(), nullptr, 1.0);
  // Set after the move: update then passes an exit of 0, since the blend to zoom 1 already undoes
  // the push, and further close calls return at once.
  closing_ = true;
}

void LegendaryZoom::update(double dt) {
  age_ += dt;
  const double t = age_ - options_.delay;
  FxHost* scene = fxHostOf(this);
  if (options_.seconds && t >= *options_.seconds) {
    if (pushed_) resetCinemaPush(scene);
    pushed_ = false;
    removeFromParent();
    return;
  }
  PositionComponent* host = fighter_.get();
  if (t < 0 || !scene || !host || !host->isMounted()) return;
  const double duration = options_.seconds.value_or(kForever);
  const QSizeF v = view();
  if (!target_) {
    const double amount = cinemaPushAmount(t, duration, options_.entrance, options_.exit);
    applyCinemaPush(scene, v, host, true, 480, 270, amount, 0.5, options_.feetY, options_.sizeH, 1);
  } else {
    // Advances only on frames that get past the checks above, so a move makes no progress during
    // the delay or while the host is unmounted.
    moveClock_ += dt;
    const ZoomFrame frame = frameNow();
    proxy_->setPosition(frame.point);
    const double amount =
        cinemaPushAmount(t, duration, options_.entrance, closing_ ? 0 : options_.exit);
    const double fh = cinemaFitRect(v, 480, 270, true).height();
    // Turns the frame's zoom back into a share of the fit height for the 100-high proxy, the
    // inverse of hostFrame: zoom 1 in a 720 fit gives 0.139.
    applyCinemaPush(scene, v, proxy_.get(), true, 480, 270, amount, frame.anchorX, frame.anchorY,
                    frame.zoom * 100 / fh, 1);
  }
  pushed_ = true;
}

void LegendaryZoom::onRemove() {
  if (pushed_) resetCinemaPush(fxHostOf(this));
  pushed_ = false;
}

}  // namespace grivvet::fx
