/*
 * Draws a lock-on reticle as a coarse texel image stretched over the whole view. On each frame
 * render finds the target on the screen and calls _rebuild only when the 1/30 s step, the view
 * size or the focus has changed enough; stateAt supplies the shape for that moment. _rebuild
 * paints image_, then _splitBackground separates the flat dim colour from the rest so that
 * _drawSplit can blend it in spans. ReticleArcs remembers the pixels of opaque arcs between
 * rebuilds. onMount must run first, since it creates the rays.
 */
#include "fx/tech/sniper_reticle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "canvas/key_colour_split.h"
#include "canvas/layer_buffers.h"
#include "canvas/pixel_runs.h"
#include "canvas/pixels.h"
#include "canvas/scaled_blit.h"
#include "canvas/whole_image_tint.h"
#include "engine/camera.h"
#include "engine/game.h"
#include "engine/notifying_vector.h"
#include "engine/visual_random.h"
#include "fx/fx_host.h"
#include "fx/tech/sniper_rifle.h"

namespace grivvet::fx {

namespace {

const QColor kDark = QColor::fromRgba(0xFF2A1A06);
const QColor kFloor = QColor::fromRgba(0xFF8A5A12);
const QColor kGlow = QColor::fromRgba(0xFFE8A92E);
const QColor kSpark = QColor::fromRgba(0xFFFFD24A);
const QColor kCore = QColor::fromRgba(0xFFFFF1B0);

int nearest(double x) {
  return int(std::lround(x));
}

// Replaces the colour's alpha; it does not multiply the one already there.
QColor withOpacity(QColor c, double opacity) {
  c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

QPointF polar(QPointF centre, double radius, double angle) {
  return centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
}

// Angles grow clockwise on the screen (y down); Qt's arcs count the other way, in 1/16 degree.
int sixteenths(double angle) {
  // A quarter turn clockwise, pi/2, becomes -1440.
  return int(std::lround(-angle * 180 / std::numbers::pi * 16));
}

QRectF arcBox(QPointF centre, double radius) {
  return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

}  // namespace

// Compares the doubles exactly, so an arc is found again only when it is asked for with the very
// same numbers.
ReticleArcs::Arc* ReticleArcs::find(double radius, double width, int start16, int sweep16) {
  for (Arc& arc : arcs_)
    if (arc.radius == radius && arc.width == width && arc.start16 == start16 &&
        arc.sweep16 == sweep16)
      return &arc;
  return nullptr;
}

// Records which pixels the arc covers, as runs relative to its centre. The flag is set before the
// work, so an arc that fails is not tried again; its empty bounds then tell stroke to use the
// painter.
void ReticleArcs::keep(Arc& arc, QSize most) {
  arc.kept = true;
  // Stroked about a whole-pixel centre, with room on every side of the arc's reach, into a
  // square just large enough; its covered pixels read back.
  QPainterPath path;
  const QRectF box = arcBox(QPointF(0, 0), arc.radius);
  path.arcMoveTo(box, arc.start16 / 16.0);
  path.arcTo(box, arc.start16 / 16.0, arc.sweep16 / 16.0);
  const QRectF reach = path.controlPointRect();
  // Wider than the stroke needs: a width of 5 reaches 2.5 px beyond the radius and gets 7 px of
  // room, so a whole arc stays off the border tested below.
  const int room = int(std::ceil(arc.width)) + 2;
  const int left = int(std::floor(reach.left())) - room;
  const int top = int(std::floor(reach.top())) - room;
  const int w = int(std::ceil(reach.right())) + room - left + 1;
  const int h = int(std::ceil(reach.bottom())) + room - top + 1;
  // An arc larger than the image could never be laid whole in it.
  if (w > most.width() + 2 * room || h > most.height() + 2 * room) return;
  // Grown in the layers' resident reserve: fresh memory faulted in mid-cast.
  thread_local QImage scratch;
  LayerBuffers::growToFit(scratch, QSize(w, h));
  // The scratch image outlives the call and may still hold another arc, so the part in use is
  // cleared by hand.
  for (int y = 0; y < h; ++y) std::memset(scratch.scanLine(y), 0, std::size_t(w) * 4);
  {
    QPainter p(&scratch);
    // Antialiasing, cap and width must match what stroke uses for drawArc, or the kept pixels
    // would differ from the painter's. The block ends the painter before the pixels are read.
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::white, arc.width);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(arcBox(QPointF(-left, -top), arc.radius), arc.start16, arc.sweep16);
  }
  const PixelRuns covered = PixelRuns::of(reinterpret_cast<const QRgb*>(scratch.constBits()), w, h,
                                          scratch.bytesPerLine() / 4);
  arc.runs.clear();
  arc.bounds = QRect();
  int x0 = w, x1 = 0, y0 = h, y1 = 0;  // the runs' bounds in the square
  for (int y = 0; y < h; ++y)
    for (int k = covered.rowStart[std::size_t(y)]; k < covered.rowStart[std::size_t(y) + 1]; ++k) {
      const PixelRun& run = covered.runs[std::size_t(k)];
      // A stroke reaching the edge may have been cut: it stays the painter's to draw.
      if (run.begin == 0 || run.end == w || y == 0 || y == h - 1) {
        arc.runs.clear();
        return;
      }
      // The end is exclusive. With top at -20, row 3 of the square is kept as row -17 from the
      // centre.
      arc.runs.push_back({y + top, run.begin + left, run.end + left});
      x0 = std::min(x0, run.begin);
      x1 = std::max(x1, run.end);
      y0 = std::min(y0, y);
      y1 = y;
    }
  if (!arc.runs.empty()) arc.bounds = QRect(x0 + left, y0 + top, x1 - x0, y1 - y0 + 1);
}

// The first request for an arc only notes its key and lets the painter draw. A later request that
// finds the key builds the runs, and from then on they are written straight into the image. This
// keeps arcs that are seen once from paying for the read-back.
void ReticleArcs::stroke(QPainter& painter, QImage& image, QPointF centre, double radius,
                         double start, double sweep, const QColor& colour, double width) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const int start16 = sixteenths(start), sweep16 = sixteenths(sweep);
  const double cx = centre.x(), cy = centre.y();
  // Kept runs can be moved only by whole pixels, so a fractional centre goes to the painter.
  const bool whole = std::abs(cx) < 1e6 && std::abs(cy) < 1e6 && cx == std::floor(cx) &&
                     cy == std::floor(cy) && radius > 0 && radius < 1e5;
  Arc* arc = whole ? find(radius, width, start16, sweep16) : nullptr;
  if (arc) arc->used = true;
  if (!arc && whole) arcs_.push_back({radius, width, start16, sweep16});
  // An opaque colour is its own pixel wherever the fill covers, however often.
  const bool opaque = colour.alpha() == 255;
  const int x = int(cx), y = int(cy);
  if (arc && opaque && !arc->kept) keep(*arc, image.size());
  // A translucent colour has to be blended, and runs that reach outside the image would need
  // clipping; the painter does both.
  if (!arc || !opaque || !arc->kept || arc->bounds.isEmpty() ||
      !image.rect().contains(arc->bounds.translated(x, y))) {
    painter.drawArc(arcBox(centre, radius), start16, sweep16);
    return;
  }
  // With alpha 255 the plain and the premultiplied pixel are the same, so it can be stored as it
  // is.
  const std::uint32_t pixel = colour.rgba();
  auto* bits = const_cast<uchar*>(image.constBits());  // bits() could detach the painter's
  const qsizetype stride = image.bytesPerLine();
  for (const auto& [row, first, end] : arc->runs)
    std::fill_n(reinterpret_cast<std::uint32_t*>(bits + (y + row) * stride) + x + first,
                end - first, pixel);
}

// Call once after all strokes of a rebuild. Arcs not asked for since the last call are dropped, so
// the list does not grow as the ring changes size.
void ReticleArcs::endRebuild() {
  std::erase_if(arcs_, [](const Arc& arc) { return !arc.used; });
  for (Arc& arc : arcs_) arc.used = false;
}

// The kept flag alone also covers failed attempts; filled bounds mark the arcs that have runs.
int ReticleArcs::keptRuns() const {
  return int(std::count_if(arcs_.begin(), arcs_.end(),
                           [](const Arc& arc) { return arc.kept && !arc.bounds.isEmpty(); }));
}

// A box of 256 gives 3 px, 128 gives 1.5, and smaller boxes stay at 1.5. Without a box the result
// is 3.
double sniperReticleTexel(std::optional<double> fighterBox) {
  return std::max(1.5, 3 * fighterBox.value_or(256) / 256);
}

// Position and size stay zero because render covers the camera's view and places the reticle from
// target_.
SniperReticleFx::SniperReticleFx(std::optional<double> fighterBox, QPointF target, double afterTime,
                                 double hitTime, double texel)
    : PositionComponent(QPointF(0, 0), QSizeF(0, 0)),
      fighterBox_(fighterBox),
      target_(target),
      afterTime_(afterTime),
      hitTime_(hitTime),
      texel_(texel) {
  setPriority(900);
}

// Cuts 0..1 into n equal steps, rounding down: n = 9 and x = 0.5 give 4/9. Only x of 1 or more
// gives 1.
double SniperReticleFx::_st(int n, double x) {
  return std::floor(std::clamp(x, 0.0, 1.0) * n) / n;
}

// Uses nothing but its arguments, so equal times give equal states. Before the hit, q runs from 0
// to 1 at the lock and drives the closing ring, rays and arms; from the hit on, p runs from 0 to 1
// over afterTime and drives the flash, the burst and the fading. farRatio is the outer radius
// divided by the ring's final radius.
SniperReticleState SniperReticleFx::stateAt(double t, double farRatio, double afterTime,
                                            double hitTime) {
  SniperReticleState s;
  if (t < hitTime) {
    const double g = std::floor(t * 30) / 30;
    // The same formula as SniperCamera::travelAt; the two must agree for the camera to leave as
    // the ring locks.
    const double lock = std::min(0.66 * hitTime, 0.48);
    const double q = std::clamp(lock > 0 ? g / lock : 1.0, 0.0, 1.0);
    if (q < 0.12) {
      s.ringScale = 0;
    } else if (q < 0.78) {
      // Closes fast, then slowly, in steps. With hitTime 1 and t 0.25, g is 7/30, q about 0.486
      // and m 3/7; for farRatio 3 the scale is then about 1.65.
      const double m = _st(7, (q - 0.12) / 0.66);
      s.ringScale = farRatio + (1 - farRatio) * m * (2 - m);
    } else {
      s.ringScale = q < 0.86 ? 0.92 : 1;
    }
    if (q < 0.72) {
      const double n = _st(9, q / 0.72);
      // At n = 0 the rays would begin at 1.1 times farRatio, outside the outer radius, so _rebuild
      // draws none. For farRatio 3 the first step brings that from 3.3 to about 2.83 and they
      // show.
      s.rayReach = 1.05 + (1.1 * farRatio - 1.05) * (1 - n) * (1 - n);
    } else {
      s.rayReach = q < 0.9 ? 1.05 : 0;
    }
    s.rayAlpha = q < 0.72 ? 1 : q < 0.78 ? 0.65 : q < 0.84 ? 0.4 : q < 0.9 ? 0.2 : 0;
    // The horizontal arms are in place at q = 0.62, the vertical ones at 0.72.
    s.armH = _st(6, (q - 0.28) / 0.34);
    s.armV = _st(6, (q - 0.38) / 0.34);
    s.brackets = q >= 0.86;
    s.dim = 0.42 * _st(5, (q - 0.3) / 0.7);
    s.hot = g >= hitTime - 0.09;
    if (s.hot)
      s.dot = true;
    else
      s.dot = q >= 0.9 && !(g >= lock && int(std::floor(g * 12)) % 2 != 0);
    return s;
  }
  static constexpr std::array<std::array<int, 2>, 8> kJitter{
      {{2, -1}, {-2, 1}, {1, 2}, {-1, -2}, {2, 1}, {-1, 1}, {1, -1}, {0, 1}}};
  const int k = int(std::floor((t - hitTime) * 30));
  // The lower bound keeps an afterTime of zero from dividing by zero.
  const double p = std::clamp((k / 30.0) / std::max(afterTime, 0.01), 0.0, 1.0);
  s.ringScale = 1;
  const double c = p < 0.18 ? 0 : _st(8, (p - 0.18) / 0.82);
  s.armH = s.armV = 1 - c;
  s.brackets = p < 0.18;
  s.dim = 0.42 * (1 - _st(4, p / 0.5));
  s.flash = p < 0.1 ? 1 : p < 0.2 ? 0.5 : 0;
  // The tiny value stands for a burst that has begun but not yet moved; _rebuild tests for
  // non-zero to choose the twelve arcs over the whole ring.
  s.burst = p < 0.18 ? 0 : c == 0 ? 0.001 : c;
  if (p < 0.4) {
    s.jitterX = kJitter[std::size_t(k % 8)][0];
    s.jitterY = kJitter[std::size_t(k % 8)][1];
  }
  return s;
}

// Fixes 72 rays once, so they keep their angles through all rebuilds. The gaps between them are
// random weights scaled to add up to a full turn; cubing makes narrow gaps common and wide ones
// rare.
void SniperReticleFx::onMount() {
  VisualRandom random;
  std::array<double, 72> weights{};
  double total = 0;
  for (double& w : weights) {
    const double d = random.nextDouble();
    w = d * d * d * 3 + 0.12;
    total += w;
  }
  double angle = random.nextDouble() * 2 * std::numbers::pi;
  rays_.clear();
  for (double w : weights) {
    angle += w / total * 2 * std::numbers::pi;
    const double d1 = random.nextDouble(), d2 = random.nextDouble();
    // Nearly all rays stay thin through the fourth power; about 6 in 100 get 0.4.
    const double jitter = d2 < 0.06 ? 0.4 : d1 * d1 * d1 * d1;
    rays_.push_back({angle, jitter, random.nextDouble() >= 0.4 ? 1 : 0});
  }
}

void SniperReticleFx::update(double dt) {
  elapsed_ += dt;
  if (elapsed_ >= hitTime_ + afterTime_ && !removing_) {
    removing_ = true;
    removeFromParent();
  }
}

// The images were obtained from these buffers, so they are let go before the buffers are handed
// on.
void SniperReticleFx::onRemove() {
  image_ = QImage();
  overlay_ = QImage();
  keepSniperBuffer(std::move(overlayBuffer_));
  runs_.clear();
  keepSniperBuffer(std::move(buffer_));
}

// Also stores stageScale_, which _rebuild reads for the ring's size, so it has to run first. A
// target at (100,50) with zoom 2 and offset (-30,10) lands at (170,110). A missing host, a zoom
// not above zero or an offset that is not finite falls back to 1 and (0,0).
QPointF SniperReticleFx::_screenFocus() {
  FxHost* host = fxHostOf(this);
  double zoom = 1;
  QPointF offset(0, 0);
  if (host) {
    const double z = host->stageZoom();
    if (z > 0) zoom = z;
    const NotifyingVector& o = host->stageOffset();
    if (std::isfinite(o.x()) && std::isfinite(o.y())) offset = QPointF(o.x(), o.y());
  }
  stageScale_ = zoom;
  return target_ * zoom + offset;
}

void SniperReticleFx::render(QPainter& painter) {
  Game* game = findGame();
  if (!game) return;
  const QSizeF view = game->camera().viewportSize();
  const int viewW = int(view.width()), viewH = int(view.height());
  if (viewW <= 0 || viewH <= 0) return;
  // The added 100000 keeps steps after the hit apart from those before it: 0.25 s gives 7 before
  // and 100007 after.
  const int stamp = elapsed_ < hitTime_ ? int(std::floor(elapsed_ * 30))
                                        : int(std::floor((elapsed_ - hitTime_) * 30)) + 100000;
  const QPointF focus = _screenFocus();
  // Measured from the focus of the last rebuild, so slow drift adds up until it passes one texel.
  const QPointF moved = focus - focus_;
  if (image_.isNull() || stamp != stamp_ || viewW != viewW_ || viewH != viewH_ ||
      QPointF::dotProduct(moved, moved) > texel_ * texel_)
    _rebuild(focus, stamp, viewW, viewH);
  const QRectF screen(0, 0, view.width(), view.height());
  if (_drawSplit(painter, screen)) return;
  // Straight into the frame's pixels where that gives the painter's own result.
  if (blitImageScaledNearest(painter, screen, image_)) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(screen, image_);
  painter.restore();
}

void SniperReticleFx::_rebuild(QPointF focus, int stamp, int viewW, int viewH) {
  // Rounded up so that the texels cover the view: 1000 px at 3 px each make 334.
  const int W = std::max(1, int(std::ceil(viewW / texel_)));
  const int H = std::max(1, int(std::ceil(viewH / texel_)));
  const int m = std::min(W, H);
  // The ring takes 62% of the fighter's box on the screen, held between 20% and 32% of the shorter
  // side. A box of 256 at scale 1 and texel 3 gives 52.9, so 53 when m is 200.
  const double B = fighterBox_ ? *fighterBox_ * stageScale_ * 0.62 / texel_ : 0.27 * m;
  const int rr = nearest(std::clamp(B, 0.2 * m, 0.32 * m));
  rr_ = rr;
  const int cx = nearest(focus.x() / texel_), cy = nearest(focus.y() / texel_);
  double farthest = 0;
  for (QPointF corner : {QPointF(0, 0), QPointF(W, 0), QPointF(0, H), QPointF(W, H)})
    farthest = std::max(farthest, std::hypot(corner.x() - cx, corner.y() - cy));
  // A little beyond the farthest corner, so the ring starts out of view and the rays run off the
  // image.
  const double r = 1.06 * farthest;
  const SniperReticleState s = stateAt(elapsed_, rr > 0 ? r / rr : 1, afterTime_, hitTime_);
  const double fx = cx + s.jitterX, fy = cy + s.jitterY;
  const QPointF centre(fx, fy);

  // The last image's pixels are reused when the size holds: no allocation per step.
  if (image_.size() != QSize(W, H)) image_ = sniperRasterIn(buffer_, QSize(W, H));
  image_.fill(Qt::transparent);
  QPainter p(&image_);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);

  // Dim, with a clear hole inside the closed ring.
  if (s.dim > 0) {
    QPainterPath dim;
    // Under this rule the ellipse inside the rectangle is left unfilled. During the burst there is
    // no ellipse and the dim covers all.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(0, 0, W, H);
    if (s.ringScale > 0 && s.burst == 0) dim.addEllipse(centre, s.ringScale * rr, s.ringScale * rr);
    p.fillPath(dim, withOpacity(kDark, s.dim));
  }

  // Rays.
  if (s.rayReach > 0 && s.rayAlpha > 0) {
    const double A = s.rayReach * rr;
    if (r > A)
      for (int layer = 0; layer < 2; ++layer) {
        QPainterPath rays;
        for (const Ray& ray : rays_) {
          if (ray.layer != layer) continue;
          // The second term gives even a ray without jitter a half width of about 1.3 texels at
          // its outer end; the 0.6 below does the same at the inner end.
          const double h = ray.jitter * 0.03 + 1.15 / std::max(1.0, 0.9 * r);
          const double c = std::max(0.6, A * h * 0.2);
          const QPointF inner = polar(centre, A, ray.angle);
          const QPointF side(std::cos(ray.angle + std::numbers::pi / 2) * c,
                             std::sin(ray.angle + std::numbers::pi / 2) * c);
          QPolygonF quad{inner + side, inner - side, polar(centre, r, ray.angle - h),
                         polar(centre, r, ray.angle + h)};
          rays.addPolygon(quad);
          rays.closeSubpath();
        }
        p.fillPath(rays, layer == 0 ? withOpacity(kFloor, 0.7 * s.rayAlpha)
                                    : withOpacity(kSpark, s.rayAlpha));
      }
  }

  // Arms sliding in from the edges.
  const int gap = std::max(3, nearest(0.1 * rr));
  const int E = nearest(0.62 * rr);
  struct Arm {
    int dx, dy;
    double k;
    double v;
  };
  const Arm arms[] = {
      {-1, 0, s.armH, fx}, {1, 0, s.armH, W - fx}, {0, -1, s.armV, fy}, {0, 1, s.armV, H - fy}};
  for (const Arm& arm : arms) {
    if (arm.k <= 0) continue;
    // Slides from two texels outside the edge at k = 0 to the gap at k = 1: v 160, gap 5 and k 0.5
    // give 84. The thick part stops at E, and only a thin line goes further in.
    const int i = nearest(arm.v + 2 - (arm.v + 2 - gap) * arm.k);
    const int o = std::max(i, E);
    // Fills from a to b along the arm, 2t + 1 texels thick: 7 for the outline, 5 for the glow, 1
    // for the spark.
    auto segment = [&](double a, double b, int t, const QColor& colour) {
      const QPointF p0 = centre + QPointF(arm.dx * a, arm.dy * a);
      const QPointF p1 = centre + QPointF(arm.dx * b, arm.dy * b);
      QRectF box;
      if (arm.dy == 0)
        box = QRectF(QPointF(std::min(p0.x(), p1.x()), fy - t),
                     QPointF(std::max(p0.x(), p1.x()), fy + t + 1));
      else
        box = QRectF(QPointF(fx - t, std::min(p0.y(), p1.y())),
                     QPointF(fx + t + 1, std::max(p0.y(), p1.y())));
      p.fillRect(box, colour);
    };
    segment(o - 1, arm.v + 2, 3, kDark);
    segment(o, arm.v + 2, 2, kGlow);
    segment(o, arm.v + 2, 0, kSpark);
    if (i < E) {
      segment(i - 1, E, 1, kDark);
      segment(i, E, 0, s.hot ? kCore : kSpark);
    }
    if (s.brackets)
      for (int d : {nearest(0.26 * rr), nearest(0.42 * rr)}) {
        // Tick marks the arm has not reached yet are skipped.
        if (d <= i) continue;
        const QPointF at = centre + QPointF(arm.dx * d, arm.dy * d);
        p.fillRect(QRectF(at.x() - 1, at.y() - 1, 3, 3), kSpark);
      }
  }

  // Ring, whole or burst into twelve arcs.
  const int R = nearest(s.ringScale * rr);
  if (s.ringScale > 0) {
    if (s.burst != 0) {
      const double opacity = std::clamp(1 - s.burst, 0.0, 1.0);
      for (int j = 0; j < 12; ++j) {
        // Neighbouring arcs turn in opposite directions, and j % 3 spreads them over three radii:
        // with R and rr at 50 and burst 1 these are 115, 122.5 and 130.
        const double sign = j % 2 ? 1 : -1;
        const double start = j * std::numbers::pi / 6 + 0.07 + sign * 0.35 * s.burst;
        const double sweep = std::numbers::pi / 6 - 0.14;
        const double radius = R * (1 + 1.3 * s.burst) + (j % 3) * 3 * s.burst * rr * 0.05;
        arcs_.stroke(p, image_, centre, radius, start, sweep, withOpacity(kDark, opacity), 5);
        arcs_.stroke(p, image_, centre, radius, start, sweep, withOpacity(kGlow, opacity), 3);
        arcs_.stroke(p, image_, centre, radius, start, sweep, withOpacity(kSpark, opacity), 1);
      }
    } else {
      arcs_.stroke(p, image_, centre, R, 0, 2 * std::numbers::pi, kDark, 5);
      arcs_.stroke(p, image_, centre, R, 0, 2 * std::numbers::pi, kGlow, s.hot ? 4 : 3);
      arcs_.stroke(p, image_, centre, R, 0, 2 * std::numbers::pi, s.hot ? kCore : kSpark, 1);
    }
  }

  // Corner brackets.
  if (s.brackets) {
    p.setPen(QPen(kSpark, 2));
    for (int j = 0; j < 4; ++j) {
      // On the diagonals, between the arms.
      const double a = std::numbers::pi / 4 + j * std::numbers::pi / 2;
      p.drawLine(polar(centre, R + 3, a), polar(centre, R + 3 + 0.12 * rr, a));
    }
    for (int j = 0; j < 4; ++j)
      arcs_.stroke(p, image_, centre, nearest(0.5 * rr), j * std::numbers::pi / 2 + 0.35,
                   std::numbers::pi / 2 - 0.7, kGlow, 1);
    p.setPen(Qt::NoPen);
  }

  // Centre dot.
  if (s.dot) {
    // The core is 3 texels wide, or 5 when hot, with a dark border of one texel.
    const double d = s.hot ? 2 : 1;
    p.fillRect(QRectF(QPointF(fx - d - 1, fy - d - 1), QPointF(fx + d + 2, fy + d + 2)), kDark);
    p.fillRect(QRectF(QPointF(fx - d, fy - d), QPointF(fx + d + 1, fy + d + 1)), kCore);
  }

  // Shot flash.
  if (s.flash > 0) {
    if (s.flash == 1) p.fillRect(QRectF(0, 0, W, H), withOpacity(kCore, 0.1));
    // The first stage is a smaller, opaque disc; the second is wider at half opacity.
    const int F = s.flash == 1 ? nearest(rr * 0.34) : nearest(rr * 0.5);
    p.setBrush(withOpacity(kSpark, s.flash));
    p.drawEllipse(centre, F, F);
    const int inner = nearest(0.6 * F);
    p.setBrush(withOpacity(kCore, s.flash));
    p.drawEllipse(centre, inner, inner);
    p.setBrush(Qt::NoBrush);
    const QColor spike = withOpacity(kCore, s.flash);
    const double reach = 2.2 * F;
    p.fillRect(QRectF(QPointF(fx, fy - 1), QPointF(fx + reach, fy + 2)), spike);
    p.fillRect(QRectF(QPointF(fx - reach, fy - 1), QPointF(fx, fy + 2)), spike);
    p.fillRect(QRectF(QPointF(fx - 1, fy), QPointF(fx + 2, fy + reach)), spike);
    p.fillRect(QRectF(QPointF(fx - 1, fy - reach), QPointF(fx + 2, fy)), spike);
  }
  p.end();
  arcs_.endRebuild();
  // The texel that the dim (and a full flash over it) leaves where nothing else is drawn; any
  // other value would only make the split find fewer runs.
  QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
  probe.fill(Qt::transparent);
  // Repeats the dim and flash fills with the same colours in the same order.
  if (s.dim > 0 || s.flash == 1) {
    QPainter q(&probe);
    if (s.dim > 0) q.fillRect(QRect(0, 0, 1, 1), withOpacity(kDark, s.dim));
    if (s.flash == 1) q.fillRect(QRect(0, 0, 1, 1), withOpacity(kCore, 0.1));
  }
  _splitBackground(reinterpret_cast<const std::uint32_t*>(probe.constBits())[0]);

  // These are what render compares on the next frame. The focus is stored without the jitter, so
  // the shake does not count as movement.
  stamp_ = stamp;
  viewW_ = viewW;
  viewH_ = viewH;
  focus_ = focus;
  ++rebuilds_;
}

}  // namespace grivvet::fx

namespace grivvet::fx {

// Fills runs_ with the stretches of background colour and overlay_ with what remains. A background
// of 0 leaves no runs, and render then draws image_ whole.
void SniperReticleFx::_splitBackground(std::uint32_t background) {
  runs_.clear();
  const int w = image_.width(), h = image_.height();
  background_ = background;
  if (background_ == 0) return;
  if (overlay_.size() != image_.size()) overlay_ = sniperRasterIn(overlayBuffer_, image_.size());
  rowRuns_.resize(std::size_t(h) + 1);
  overlaySpans_.resize(std::size_t(h));
  for (int y = 0; y < h; ++y) {
    // Row y owns the runs from rowRuns_[y] up to rowRuns_[y + 1]: two runs in row 0 and one in row
    // 1 give 0, 2, 3. The extra last entry closes the final row.
    rowRuns_[std::size_t(y)] = int(runs_.size());
    const auto* in = reinterpret_cast<const std::uint32_t*>(image_.constScanLine(y));
    auto* out = reinterpret_cast<std::uint32_t*>(overlay_.scanLine(y));
    overlaySpans_[std::size_t(y)] = splitKeyColourRow(in, out, w, background_, runs_);
  }
  rowRuns_[std::size_t(h)] = int(runs_.size());
}

// Every false comes before the first pixel is written, so render can then draw the whole image
// without blending anything twice.
bool SniperReticleFx::_drawSplit(QPainter& painter, const QRectF& screen) {
  if (runs_.empty() || overlay_.size() != image_.size()) return false;
  // Where the stretch blit would write the frame's pixels itself, and only there.
  if (painter.opacity() != 1.0) return false;
  thread_local ScaledNearestSteps steps;
  if (!stepScaledNearest(painter, screen, image_, steps)) return false;
  const QRect& bounds = steps.bounds;
  auto* bits = const_cast<uchar*>(steps.device->constBits());  // bits() could detach the painter's
  const qsizetype stride = steps.device->bytesPerLine();
  // Rows the frame covers opaquely later (a legendary cast's letterbox bars, a fifth of the
  // view) are left as they are.
  const auto [shownFirst, shownLast] = rowsShownLater(steps.device, steps.device->height());
  // Shown rows are device rows; j counts from the top of the drawn area.
  const int firstRow = std::max(0, shownFirst - bounds.top());
  const int endRow = std::min(bounds.height(), shownLast - bounds.top());
  const bool allShown = firstRow <= 0 && endRow >= bounds.height();
  // All spans start empty, and the loop copies back those of texel rows that reach a shown row.
  if (!allShown) shownSpans_.assign(overlaySpans_.size(), {0, 0});
  for (int j = firstRow; j < endRow; ++j) {
    const int sr = steps.rows[std::size_t(j)];
    if (sr < 0) continue;
    if (!allShown) shownSpans_[std::size_t(sr)] = overlaySpans_[std::size_t(sr)];
    auto* out =
        reinterpret_cast<std::uint32_t*>(bits + (bounds.top() + j) * stride) + bounds.left();
    for (int k = rowRuns_[std::size_t(sr)]; k < rowRuns_[std::size_t(sr) + 1]; ++k) {
      // Turns the run's texel columns into device columns; a run that lands on no pixel has a
      // equal to b and is skipped.
      const int a = steps.start[std::size_t(runs_[std::size_t(k)].first)];
      const int b = steps.start[std::size_t(runs_[std::size_t(k)].second)];
      if (a < b) blendColourSpan(out + a, b - a, background_);
    }
  }
  // The rest: the runs' texels are clear here, so each pixel is blended once either way. Only
  // the texel rows of shown rows: one that reaches a covered row is drawn whole, and the cover
  // hides what lands there.
  const auto& spans = allShown ? overlaySpans_ : shownSpans_;
  if (!blitImageScaledNearest(painter, screen, overlay_, spans.data())) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(screen, overlay_);
    painter.restore();
  }
  return true;
}

}  // namespace grivvet::fx
