#include "engine/sprite_blit.h"

#include <QPaintEngine>
#include <QPainter>

#include <array>
#include <cmath>

#include "canvas/color_filter.h"
#include "canvas/kept_runs.h"
#include "engine/blit_job.h"

namespace grivvet {

namespace {
struct ClipState {
  const QPainter* painter = nullptr;
  QRectF deviceBounds;  // the clip's bounding rectangle in device pixels when the scope began
  QRect deviceRect;     // the pixels it lets through
};
ClipState clipState;
}  // namespace

RectClipScope::RectClipScope(QPainter& painter) : saved_(nullptr) {
  if (clipState.painter) return;  // nested: the outer scope stays in charge
  if (!painter.hasClipping() || painter.clipRegion().rectCount() != 1) return;
  const QTransform t = painter.deviceTransform();
  if (t.m12() != 0.0 || t.m21() != 0.0) return;
  clipState.painter = &painter;
  clipState.deviceBounds = t.mapRect(painter.clipBoundingRect());
  // The raster engine rounds a rectangular clip this way (QRectF::toRect).
  clipState.deviceRect = clipState.deviceBounds.toRect();
  saved_ = &painter;
}

RectClipScope::~RectClipScope() {
  if (saved_) clipState = ClipState();
}

std::optional<QRect> RectClipScope::deviceClip(const QPainter& painter) {
  if (clipState.painter != &painter) return std::nullopt;
  // Still the same clip? A component that set another one gets the general path.
  const QRectF now = painter.deviceTransform().mapRect(painter.clipBoundingRect());
  const QRectF& was = clipState.deviceBounds;
  constexpr double kTolerance = 1e-6;
  if (std::abs(now.left() - was.left()) > kTolerance ||
      std::abs(now.top() - was.top()) > kTolerance ||
      std::abs(now.right() - was.right()) > kTolerance ||
      std::abs(now.bottom() - was.bottom()) > kTolerance)
    return std::nullopt;
  return clipState.deviceRect;
}

bool drawnAsBlit(const QTransform& t, const QRectF& target, const QSizeF& source) {
  return (t.type() <= QTransform::TxTranslate && target.size() == source) ||
         (t.type() == QTransform::TxScale && t.m11() == 2 && t.m22() == 2 &&
          target.width() * 2 == source.width() && target.height() * 2 == source.height());
}

bool blitSpriteFast(QPainter& painter, const QImage& image, const QRectF& source,
                    const QRectF& target, const QTransform& t, BlitHold mayHold) {
  blit::BlitJob job;
  const bool deferring = blit::deferring(painter);
  if (t.m12() != 0.0 || t.m21() != 0.0)
    return blit::blitTurned(painter, image, source, target, t, deferring);
  // Only opaque draws of images that outlive the flush are held back; any other draw is made now,
  // after what is held.
  const bool hold = deferring && blit::holdingAllowed() && mayHold == BlitHold::allowed &&
                    painter.opacity() == 1.0;
  switch (
      blit::prepare(painter, image, source, target, t, job, hold ? blit::lastHeld() : nullptr)) {
    case blit::Prep::General:
      return false;
    case blit::Prep::Nothing:
      return true;
    case blit::Prep::Draw:
      break;
  }
  if (hold) {
    job.runs = &keptRunsOf(image, job.src);  // may flush what is held (a full cache is cleared)
    job.srcBits = image.constBits();
    job.srcStride = image.bytesPerLine();
    blit::holdBack(job);
    return true;
  }
  if (deferring) DeferredBlits::flush();
  blit::drawJob(job);
  return true;
}

namespace {

// Works out a draw whose texels pass through a map, to be made at once: Prep::Draw once whatever
// is held back is drawn.
blit::Prep prepareMapped(QPainter& painter, const QImage& image, const QRectF& source,
                         const QRectF& target, const QTransform& t, blit::BlitJob& job) {
  const blit::Prep prep = blit::prepare(painter, image, source, target, t, job);
  if (prep == blit::Prep::Draw && blit::deferring(painter)) DeferredBlits::flush();
  return prep;
}

}  // namespace

bool blitSpriteFiltered(QPainter& painter, const QImage& image, const QRectF& source,
                        const QRectF& target, const QTransform& t, const ColorFilter& filter) {
  if (!filter.mapsPixels() || !filter.keepsAlpha() || t.m12() != 0.0 || t.m21() != 0.0)
    return false;
  blit::BlitJob job;
  const blit::Prep prep = prepareMapped(painter, image, source, target, t, job);
  if (prep == blit::Prep::Draw) blit::drawJobFiltered(job, filter);
  return prep != blit::Prep::General;
}

bool blitSilhouetteFast(QPainter& painter, const QImage& image, const QRectF& source,
                        const QRectF& target, QRgb rgb) {
  const QTransform t = painter.deviceTransform();
  if (t.m12() != 0.0 || t.m21() != 0.0) return false;
  // Rounded as the colour filter rounds (channel x alpha / 255).
  std::array<QRgb, 256> shade;
  const auto mul = [](int c, int a) { return (c * a + 127) / 255; };
  for (int a = 0; a < 256; ++a)
    shade[std::size_t(a)] = qRgba(mul(qRed(rgb), a), mul(qGreen(rgb), a), mul(qBlue(rgb), a), a);
  blit::BlitJob job;
  const blit::Prep prep = prepareMapped(painter, image, source, target, t, job);
  if (prep == blit::Prep::Draw) blit::drawJobShaded(job, shade);
  return prep != blit::Prep::General;
}

}  // namespace grivvet
