/*
 * Frames the stage like a film: black bars above and below, and a zoom that brings a fighter to a
 * chosen point of the picture. The bar opening and the push amount come from the same ramp over
 * time, each with its own easing. The bars are created once and then resized, while the push
 * overwrites the scene's zoom and offset, which stay until they are reset.
 */
#include "fx/cinema.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/curves.h"
#include "engine/game.h"
#include "engine/sprite_component.h"
#include "fx/fx_host.h"

namespace grivvet::fx {

namespace {
class LetterboxBar : public RectangleComponent, public ScreenSpaceFx, public TransientFx {
 public:
  using RectangleComponent::RectangleComponent;
};

// Rises over the first a seconds and falls over the last b; the lower ramp wins where they
// overlap. With d = 2 and b = 0.5, t = 1.75 gives 0.25 / 0.5 = 0.5. A ramp of length 0 is skipped.
double openness(double t, double d, double a, double b) {
  double o = a > 0 && t < a ? t / a : 1;
  if (b > 0 && d - t < b) o = std::min(o, (d - t) / b);
  return std::clamp(o, 0.0, 1.0);
}
}  // namespace

CinemaLetterbox::CinemaLetterbox(double aspectW, double aspectH, int priority)
    : aw_(aspectW < 1 ? 16 : aspectW), ah_(aspectH < 1 ? 9 : aspectH), priority_(priority) {}

// Gives the band of pixels that a bar is certain to cover in solid colour across the full width,
// and an empty rectangle whenever that is in doubt.
QRect letterboxBarCover(Component& c, const QPainter& painter, QSize size) {
  auto* bar = dynamic_cast<LetterboxBar*>(&c);
  if (!bar || bar->isRemoving() || bar->isInvisible() || painter.opacity() != 1.0 ||
      painter.hasClipping())
    return {};
  const Paint& look = bar->paint();
  if (look.blendMode != BlendMode::SrcOver || look.clampedOpacity() != 1.0 ||
      look.color.alpha() != 255 || (look.colorFilter && !look.colorFilter->isNone()))
    return {};
  const QTransform t = bar->transform() * painter.deviceTransform();
  if (t.type() > QTransform::TxScale) return {};
  const QRectF r = t.mapRect(QRectF(QPointF(0, 0), bar->size()));
  if (r.left() > 0 || r.right() < size.width()) return {};
  // Rounded inwards, so a partly covered pixel row is left out: 10.2 to 50.7 becomes 11 to 50.
  const double top = std::ceil(r.top()), bottom = std::floor(r.bottom());
  if (!(bottom > top)) return {};
  return QRect(0, int(top), size.width(), int(bottom - top)) & QRect(QPoint(0, 0), size);
}

double CinemaLetterbox::fullHeight(QSizeF view) const {
  const double vw = view.width(), vh = view.height();
  const double k = std::min(vw / aw_, vh / ah_);
  // The share of the height that the bars would take on a 16:9 view, used as a minimum. A 24:10
  // picture fits a 2400 x 1000 view exactly, yet still gets bars of about 130.
  const double minShare = std::max(0.0, (9 - ah_ * std::min(16 / aw_, 9 / ah_)) / 2) / 9;
  return std::max(std::max(0.0, (vh - ah_ * k) / 2), vh * minShare);
}

std::vector<Component*> CinemaLetterbox::show(Component* parent, QSizeF view, double open) {
  std::vector<Component*> created;
  // Bars are made only when neither exists, and only new ones are returned, so later calls give an
  // empty list.
  if (!top_ && !bottom_ && parent) {
    auto* top = parent->addNew<LetterboxBar>(QPointF(), QSizeF(), QColor(Qt::black));
    auto* bottom = parent->addNew<LetterboxBar>(QPointF(), QSizeF(), QColor(Qt::black));
    top->setPriority(priority_);
    bottom->setPriority(priority_);
    top_ = top;
    bottom_ = bottom;
    created = {top, bottom};
  }
  const double b = fullHeight(view) * open;
  if (auto* t = top_.get()) {
    // The bars reach 4 units past the view's edges; the extra height lies outside, so the inner
    // edge stays exactly at b.
    t->setPosition(QPointF(-4, -4));
    t->setSize(QSizeF(view.width() + 8, b + 4));
  }
  if (auto* btm = bottom_.get()) {
    btm->setPosition(QPointF(-4, view.height() - b));
    btm->setSize(QSizeF(view.width() + 8, b + 4));
  }
  return created;
}

void CinemaLetterbox::hide() {
  if (auto* t = top_.get()) t->removeFromParent();
  if (auto* b = bottom_.get()) b->removeFromParent();
  // Forgetting the bars lets the next show() create new ones.
  top_ = nullptr;
  bottom_ = nullptr;
}

double cinemaLetterboxOpenness(double t, double d, double a, double b) {
  return Curves::easeOut(openness(t, d, a, b));
}

double cinemaPushAmount(double t, double d, double a, double b) {
  return Curves::easeInOut(openness(t, d, a, b));
}

QRectF cinemaFitRect(QSizeF view, double aw, double ah, bool contain) {
  if (aw < 1) aw = 16;
  if (ah < 1) ah = 9;
  const double vw = view.width(), vh = view.height();
  // In a 1000 x 900 view at 16:9, contain gives 1000 x 562.5 inside the view, and otherwise 1600 x
  // 900, running 300 past each side.
  const double k = contain ? std::min(vw / aw, vh / ah) : std::max(vw / aw, vh / ah);
  return QRectF((vw - aw * k) / 2, (vh - ah * k) / 2, aw * k, ah * k);
}

void applyCinemaPush(FxHost* scene, QSizeF view, const PositionComponent* host, bool contain,
                     double aw, double ah, double amount, double anchorX, double anchorY,
                     double share, double heightFactor) {
  if (!scene || !host) return;
  const QRectF frame = cinemaFitRect(view, aw, ah, contain);
  if (share <= 0) share = 0.78;
  if (heightFactor <= 0) heightFactor = 1;
  const double h = std::max(1.0, host->height() * heightFactor);
  // The zoom at which the host fills its share of the frame: 0.78 * 720 / 200 is about 2.81, and
  // an amount of 0.5 goes half the way there from 1.
  const double z = share * frame.height() / h;
  scene->setStageZoom((z - 1) * amount + 1);
  const auto* fighter = dynamic_cast<const FxFighter*>(host);
  const double hostY = host->y() + (fighter ? fighter->liftHeight() : 0);
  const double y0 = frame.top() + anchorY * frame.height() - hostY * z;
  double s = scene->stageSnapCell();
  // Also catches NaN. The offsets are rounded to whole multiples of this cell, so it must be
  // positive.
  if (!(s > 0)) s = 1;
  const double x =
      s * std::round((frame.left() + anchorX * frame.width() - host->x() * z) * amount / s);
  const double y = s * std::round(y0 * amount / s);
  scene->stageOffset().set(x, y);
}

void resetCinemaPush(FxHost* scene) {
  if (!scene) return;
  scene->setStageZoom(1);
  scene->stageOffset().set(0, 0);
}

QSizeF visibleViewOf(Game* game) {
  if (!game) return {};
  const QSizeF v = game->camera().visibleViewSize();
  return v.isEmpty() ? game->size() : v;
}

}  // namespace grivvet::fx
