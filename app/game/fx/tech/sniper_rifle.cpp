/*
 * Computes the rifle's whole look from the time elapsed and draws it into a small texel raster
 * that is then blown up onto the screen. Each render derives a state, places a window of texels
 * around the hand and redraws the raster only when the 30 Hz step, stage, view or window has
 * changed. A redraw leaves behind the touched box and the per-row spans, which the final blit and
 * the next redraw rely on. The pixels lie in a buffer borrowed from a small shared pool, so the
 * raster must be dropped before its buffer goes back.
 */
#include "fx/tech/sniper_rifle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "canvas/texel_raster.h"
#include "engine/camera.h"
#include "engine/game.h"
#include "engine/notifying_vector.h"
#include "engine/sprite.h"
#include "engine/turned_cells.h"
#include "fx/fx_host.h"
#include "fx/fx_sheet_registry.h"

namespace grivvet::fx {

const SniperSheet kSniperShotSheet{"sniper_shot_sheet", 579, 318, 7, 14, 24, 317, 155};
const SniperSheet kSniperGlintSheet{"sniper_glint_sheet", 172, 92, 8, 16, 24, 86, 46};

namespace {

// The rifle art's pivot; its barrel ends at (379, 52) and its lens sits at (235, 18).
constexpr QPointF kPivot(85, 40);
// The pivot subtracted from the art's point: 379 - 85 = 294 and 52 - 40 = 12. The muzzle reach
// repeats the 294 and the aim angle the 12, so new art means changing all three.
constexpr QPointF kBarrelEnd(294, 12);  // from the pivot
constexpr QPointF kLens(150, -22);      // from the pivot

QImage sheetImage(const char* name) {
  const auto sheet = fxSheet(QString::fromLatin1(name));
  return sheet ? sheet->image() : QImage();
}

}  // namespace

namespace {
constexpr std::size_t kKeptBuffers = 3;
std::vector<QImage>& keptBuffers() {
  static std::vector<QImage> kept;
  return kept;
}
}  // namespace

// Picks the smallest kept buffer that is large enough, leaving bigger ones for bigger requests.
// Its old pixels are not cleared. With none fitting, a new one is sized in 4096-byte rows: 1120 x
// 560 x 4 = 2508800 bytes needs 613 rows.
QImage takeSniperBuffer(qsizetype bytes) {
  auto& kept = keptBuffers();
  auto best = kept.end();
  for (auto it = kept.begin(); it != kept.end(); ++it)
    if (it->sizeInBytes() >= bytes &&
        (best == kept.end() || it->sizeInBytes() < best->sizeInBytes()))
      best = it;
  if (best != kept.end()) {
    QImage out = std::move(*best);
    kept.erase(best);
    return out;
  }
  // Rows of 1024 pixels: any raster of as many pixels fits.
  const int rows = int((std::max<qsizetype>(bytes, 4) + 4095) / 4096);
  return QImage(1024, rows, QImage::Format_ARGB32_Premultiplied);
}

// Takes the buffer over. A null one is ignored, so an effect that never rendered can hand its
// buffer back too.
void keepSniperBuffer(QImage buffer) {
  if (buffer.isNull()) return;
  auto& kept = keptBuffers();
  kept.push_back(std::move(buffer));
  // The largest stay.
  std::sort(kept.begin(), kept.end(),
            [](const QImage& a, const QImage& b) { return a.sizeInBytes() > b.sizeInBytes(); });
  if (kept.size() > kKeptBuffers) kept.resize(kKeptBuffers);
}

void warmSniperBuffers(QSizeF view) {
  // The rifle's raster is at most 1120 x 560 texels; the reticle's and its overlay cover the view
  // at texels of 1.5 px or more.
  const qsizetype rifle = qsizetype(1120) * 560 * 4;
  const qsizetype reticle =
      qsizetype(std::ceil(view.width() / 1.5)) * qsizetype(std::ceil(view.height() / 1.5)) * 4;
  // All three are held until the end: giving one back inside the loop would let the next take pick
  // it up again instead of making another.
  std::vector<QImage> made;
  for (qsizetype bytes : {rifle, reticle, reticle}) {
    QImage buffer = takeSniperBuffer(bytes);
    buffer.fill(Qt::transparent);  // faults the pages in now
    made.push_back(std::move(buffer));
  }
  for (QImage& b : made) keepSniperBuffer(std::move(b));
}

// The returned image owns no pixels: it is a view with tightly packed rows over `buffer`, which
// must outlive it and stay unreplaced while it is in use.
QImage sniperRasterIn(QImage& buffer, QSize size) {
  const qsizetype bytes = qsizetype(size.width()) * size.height() * 4;
  if (buffer.sizeInBytes() < bytes) {
    keepSniperBuffer(std::move(buffer));
    buffer = takeSniperBuffer(bytes);
  }
  return QImage(buffer.bits(), size.width(), size.height(), qsizetype(size.width()) * 4,
                QImage::Format_ARGB32_Premultiplied);
}

QPointF sniperHand(QPointF feet, QSizeF size, int facing) {
  return {feet.x() + facing * 0.22 * size.width(), feet.y() - 0.5 * size.height()};
}

double sniperMuzzleReach(double width) {
  return width * 294 / 256;
}

SniperRifleFx::SniperRifleFx(QPointF hand, QPointF target, double facing, double fighterBox,
                             double hitTime)
    : PositionComponent(QPointF(0, 0), QSizeF(0, 0)),
      hand_(hand),
      target_(target),
      facing_(facing < 0 ? -1 : 1),
      fighterBox_(fighterBox > 0 ? fighterBox : 256),
      hitTime_(hitTime) {
  setPriority(901);
}

// Time is cut down to 1/30 s steps on either side of the hit, counted from the hit afterwards so
// that the kick starts exactly on a step. Positive tilt lowers the muzzle.
SniperRifleState SniperRifleFx::stateAt(double t, double hitTime) {
  SniperRifleState s;
  if (t < hitTime) {
    const double d = std::floor(t * 30) / 30;
    const double v = std::clamp(d / 0.2, 0.0, 1.0);
    s.visible = true;
    s.alpha = std::clamp(d / 0.07, 0.0, 1.0);
    s.tilt = 0.95 * (1 - v) * (1 - v);
    // -1 means not playing. The glint starts 0.09 s ahead of the hit, and the later branch adds
    // the same 0.09 so that it runs on without a jump.
    s.glintTime = d >= hitTime - 0.09 ? d - (hitTime - 0.09) : -1;
    return s;
  }
  // The kick fades over 0.2 s: at a = 0.1, v is 0.5 and 2.5 of the 10 texels remain. The drop runs
  // from 0.28 to 0.58 s, so the last visible step is 17/30 s.
  const double a = std::floor((t - hitTime) * 30) / 30;
  const double v = std::clamp(a / 0.2, 0.0, 1.0);
  const double w = std::clamp((a - 0.28) / 0.3, 0.0, 1.0);
  s.visible = a < 0.58;
  s.alpha = s.visible ? 1 - w * w : 0;
  s.tilt = -0.13 * (1 - v) * (1 - v) + 0.57 * w * w;
  s.kick = 10 * (1 - v) * (1 - v);
  s.glintTime = a + 0.09;
  s.shotTime = a;
  return s;
}

// Aims from the barrel's height, 12 art texels below the pivot, rather than from the hand itself.
// The horizontal distance is kept at 1 or more, and the clamp limits the turn to about 17 degrees
// either way.
double SniperRifleFx::aimAngle() const {
  // Taken as if facing right: the mirror in render turns it for the left-hand side.
  const double angle = std::atan2(target_.y() - (hand_.y() + 12 * fighterBox_ / 256),
                                  std::max(std::abs(target_.x() - hand_.x()), 1.0));
  return std::clamp(angle, -0.3, 0.3);
}

void SniperRifleFx::update(double dt) {
  elapsed_ += dt;
  // The flag keeps removal from being requested again if updates continue after the first request.
  if (elapsed_ >= totalSeconds(hitTime_) && !removing_) {
    removing_ = true;
    removeFromParent();
  }
}

void SniperRifleFx::onRemove() {
  // The raster points into the buffer's pixels, so it goes first; once in the pool the buffer may
  // be handed to another effect.
  raster_ = QImage();
  keepSniperBuffer(std::move(buffer_));
}

// Falls back to zoom 1 and no offset without a host or with non-finite values, so the later
// division by the texel size stays usable.
SniperRifleFx::Stage SniperRifleFx::_stage() const {
  Stage s;
  FxHost* host = fxHostOf(this);
  if (!host) return s;
  const double z = host->stageZoom();
  const NotifyingVector& o = host->stageOffset();
  if (!std::isfinite(z) || !std::isfinite(o.x()) || !std::isfinite(o.y())) return s;
  s.zoom = z > 0 ? z : 1;
  s.offset = QPointF(o.x(), o.y());
  return s;
}

QRectF SniperRifleFx::_drawFrame(QPainter& canvas, const SniperSheet& sheet, QPointF at,
                                 double time, double opacity) const {
  if (time < 0 || opacity <= 0) return {};
  const int frame = int(std::floor(time * sheet.fps));
  if (frame >= sheet.frames) return {};
  const QImage image = sheetImage(sheet.name);
  if (image.isNull()) return {};
  // Frames run row by row through the sheet: frame 9 of the shot sheet, with 7 columns, is column
  // 2 of row 1, at (1158, 318).
  const QRectF source((frame % sheet.columns) * sheet.frameWidth,
                      (frame / sheet.columns) * sheet.frameHeight, sheet.frameWidth,
                      sheet.frameHeight);
  const QRectF target(at.x() - sheet.anchorX, at.y() - sheet.anchorY, sheet.frameWidth,
                      sheet.frameHeight);
  canvas.save();
  canvas.setOpacity(opacity);
  drawSniperSheetFrame(canvas, image, target, source);
  canvas.restore();
  // The restore undid only the opacity, so the transform is still the one drawn with and the box
  // comes out in raster texels.
  return canvas.worldTransform().mapRect(target);
}

void drawSniperSheetFrame(QPainter& canvas, const QImage& sheet, const QRectF& target,
                          const QRectF& source) {
  // A turned frame is filled as Qt's transform blitter fills it, but only where its lit texels
  // can land (the frames are mostly clear) and eight pixels at a time.
  const QRect cell = source.toRect();
  // The blit takes a whole-pixel cell, so it is tried only when rounding leaves the source
  // unchanged; if it declines, the painter draws the frame.
  if (QRectF(cell) == source &&
      blitTurnedImage(canvas, sheet, cell, target, canvas.deviceTransform(), canvas.opacity()))
    return;
  canvas.drawImage(target, sheet, source);
}

void SniperRifleFx::render(QPainter& painter) {
  const SniperRifleState s = stateAt(elapsed_, hitTime_);
  if (!s.visible) return;
  const QImage rifle = sheetImage("sniper_rifle");
  if (rifle.isNull()) return;
  const Stage stage = _stage();
  const double texel = fighterBox_ * stage.zoom / 256;
  if (texel <= 0) return;
  // The hand in screen texels: stage to screen px first, then divided by the texel size.
  const QPointF m = (hand_ * stage.zoom + stage.offset) / texel;
  QSizeF view(1280, 720);
  if (Game* game = findGame()) view = game->camera().viewportSize();
  // The window reaches 560 texels sideways and 280 up and down from the hand, cut to the view.
  // With the hand at x = 200 it starts at 0 and is 760 wide, given a wide enough view.
  const int x0 = std::max(0, int(std::floor(m.x() - 560)));
  const int y0 = std::max(0, int(std::floor(m.y() - 280)));
  const int w = int(std::ceil(std::min(view.width() / texel, m.x() + 560) - x0));
  const int h = int(std::ceil(std::min(view.height() / texel, m.y() + 280) - y0));
  if (w <= 0 || h <= 0) return;
  const QRect window(x0, y0, w, h);
  // Uses the same flooring as the state, so the step changes when the look does. The 100000 keeps
  // steps after the hit apart from those before it.
  const int step = elapsed_ < hitTime_ ? int(std::floor(elapsed_ * 30))
                                       : 100000 + int(std::floor((elapsed_ - hitTime_) * 30));
  if (raster_.isNull() || step != step_ || stage.zoom != drawnStage_.zoom ||
      stage.offset != drawnStage_.offset || view != drawnView_ || window.topLeft() != origin_ ||
      window.size() != raster_.size()) {
    _redraw(s, m, window);
    step_ = step;
    drawnStage_ = stage;
    drawnView_ = view;
  }
  drawTexelRaster(painter, raster_, origin_.x(), origin_.y(), texel, spans_.data());
}

namespace {

// Clears `rect` of `image` (inside it) to transparent.
void clearRect(QImage& image, const QRect& rect) {
  if (rect.isEmpty()) return;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)) + rect.left(), rect.width(), 0u);
}

}  // namespace

void SniperRifleFx::_redraw(const SniperRifleState& s, QPointF m, QRect window) {
  const QImage rifle = sheetImage("sniper_rifle");
  if (raster_.size() != window.size()) {
    // A new raster over the buffer holds whatever the buffer held last.
    raster_ = sniperRasterIn(buffer_, window.size());
    raster_.fill(Qt::transparent);
  } else {
    // The touched box is relative to the raster, so it still fits when the window has moved but
    // kept its size.
    clearRect(raster_, drawn_);
  }
  origin_ = window.topLeft();
  ++builds_;
  QRectF box;
  {
    QPainter p(&raster_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.translate(-window.x(), -window.y());
    const double angle = aimAngle() + s.tilt;
    const QPointF pivot(std::round(m.x()), std::round(m.y()));
    p.save();
    // Points pass through these in reverse: kicked back along the barrel, turned, then mirrored.
    // Mirroring last lets one angle serve both sides: at 0.2 rad, (100, 0) turns to about (98, 20)
    // and lands at (-98, 20) when facing left.
    p.translate(pivot);
    p.scale(facing_, 1);
    p.rotate(angle * 180 / std::numbers::pi);
    p.translate(-s.kick, 0);
    if (s.alpha > 0) {
      p.save();
      p.setOpacity(s.alpha);
      p.drawImage(-kPivot, rifle);
      box |= p.worldTransform().mapRect(QRectF(-kPivot, QSizeF(rifle.size())));
      p.restore();
    }
    box |= _drawFrame(p, kSniperShotSheet, kBarrelEnd, s.shotTime, s.alpha);
    p.restore();
    // The glint follows the lens but is only mirrored, never turned.
    const QPointF lens(kLens.x() - s.kick, kLens.y());
    // The lens is turned by hand with the painter's rotation and mirrored through the facing,
    // giving its position without turning the glint's own frame.
    const QPointF turned(lens.x() * std::cos(angle) - lens.y() * std::sin(angle),
                         lens.x() * std::sin(angle) + lens.y() * std::cos(angle));
    const QPointF glint(std::round(pivot.x() + turned.x() * facing_),
                        std::round(pivot.y() + turned.y()));
    p.save();
    p.translate(glint);
    p.scale(facing_, 1);
    box |= _drawFrame(p, kSniperGlintSheet, QPointF(0, 0), s.glintTime, s.alpha);
    p.restore();
  }
  // A texel to spare on each side for the rasteriser's rounding at the box's edges.
  drawn_ = box.isEmpty() ? QRect() : box.toAlignedRect().adjusted(-1, -1, 1, 1) & raster_.rect();
  // Rows outside the box are clear; inside it the blit skips clear texels eight at a time.
  spans_.assign(std::size_t(raster_.height()), {0, 0});
  // QRect's right edge is inclusive, hence the + 1 for the exclusive end. An empty box has its
  // bottom above its top, so the loop does not run and all spans stay empty.
  for (int y = drawn_.top(); y <= drawn_.bottom(); ++y)
    spans_[std::size_t(y)] = {drawn_.left(), drawn_.right() + 1};
}

}  // namespace grivvet::fx
