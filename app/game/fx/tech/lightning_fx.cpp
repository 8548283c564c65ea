/*
 * Builds a crooked bolt from seeded random paths, gives it a new shape on updates 1 to 14 and
 * removes it on update 15. spawnLightningBolt picks the seed and hands the bolt to the scene;
 * onMount and update then call regenerate, which rebuilds the path and its branches, and render
 * strokes as much of them as reveal_ allows. Progress is counted in frame_, so the dt given to
 * update has no effect. The strike callback fires on update 6 and the done callback on update 15,
 * each once.
 */
#include "fx/tech/lightning_fx.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/game.h"
#include "engine/seed_source.h"
#include "engine/visual_random.h"
#include "fx/impacts/procedural_impact.h"

namespace grivvet::fx {

std::vector<QPointF> lightningPath(QPointF from, QPointF to, QRectF bounds, std::int64_t seed,
                                   double jitter, int levels) {
  return game::crookedPath(from, to, levels, seed, 0.66, 2, jitter, bounds);
}

double polylineLength(const std::vector<QPointF>& points) {
  double total = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
    total += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
  return total;
}

// Picks two points in the middle stretch of the path and sends a short crooked path off from each.
// With 65 points lo is 16 and hi is 52, so the ends stay bare. A path of fewer than four points
// gets no branches.
std::vector<LightningBranch> lightningBranches(const std::vector<QPointF>& path, QRectF bounds,
                                               std::int64_t seed) {
  std::vector<LightningBranch> out;
  const int n = int(path.size());
  if (n < 4) return out;
  VisualRandom rng(static_cast<std::uint64_t>(seed));
  const double total = polylineLength(path);
  const int lo = int(std::floor(n * 0.25));
  const int hi = int(std::floor(n * 0.8));
  for (int i = 0; i < 2; ++i) {
    const int k = lo + rng.nextInt(std::max(hi - lo, 1));
    const QPointF base = path[std::size_t(k)];
    const QPointF tangent =
        path[std::size_t(std::min(k + 1, n - 1))] - path[std::size_t(std::max(k - 1, 0))];
    // Neighbours that coincide give no direction to turn from, so that branch is dropped and the
    // result may hold fewer than two.
    if (std::hypot(tangent.x(), tangent.y()) < 1e-6) continue;
    const double side = rng.nextInt(2) == 0 ? 1 : -1;
    // The branch leaves the path at 0.55 to 1.15 radians, to either side.
    const double angle =
        std::atan2(tangent.y(), tangent.x()) + side * (rng.nextDouble() * 0.6 + 0.55);
    const double length = total * 0.16 * (rng.nextDouble() * 0.6 + 0.6);
    const QPointF tip(
        std::clamp(base.x() + std::cos(angle) * length, bounds.left(), bounds.right()),
        std::clamp(base.y() + std::sin(angle) * length, bounds.top(), bounds.bottom()));
    out.push_back({k, lightningPath(base, tip, bounds, seed * 31 + i * 7 + 1, 0.14, 2)});
  }
  return out;
}

// Walks the segments until the wanted length falls inside one, then cuts that one. For (0,0),
// (10,0), (20,0) and 0.75 the target is 15: the first segment is kept whole, the second is cut at
// t = 0.5, and the result ends at (15,0).
std::vector<QPointF> lightningPrefix(const std::vector<QPointF>& points, double fraction) {
  if (points.size() < 2) return points;
  const double f = std::clamp(fraction, 0.0, 1.0);
  if (f >= 1) return points;
  const double target = polylineLength(points) * f;
  if (target <= 0) return {points.front()};
  std::vector<QPointF> out{points.front()};
  double run = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const QPointF a = points[i - 1], b = points[i];
    const double seg = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (run + seg < target) {
      out.push_back(b);
      run += seg;
      continue;
    }
    const double t = seg > 0 ? (target - run) / seg : 0;
    out.push_back(a + (b - a) * t);
    break;
  }
  return out;
}

// A view narrower than 24 px gives a width of 0, not a negative one; std::clamp in
// lightningBranches needs left not above right.
QRectF lightningBounds(QSizeF viewport) {
  return QRectF(QPointF(12, 12), QPointF(12 + std::max(0.0, viewport.width() - 24),
                                         12 + std::max(0.0, viewport.height() - 24)));
}

LightningBolt::LightningBolt(QRectF bounds, QPointF from, QPointF to, std::function<void()> strike,
                             std::function<void()> done, PaletteRef palette, int priority,
                             std::int64_t seed)
    : PositionComponent(QPointF(0, 0), QSizeF(0, 0)),
      bounds_(bounds),
      from_(from),
      to_(to),
      strike_(std::move(strike)),
      done_(std::move(done)),
      palette_(std::move(palette)),
      seed_(seed) {
  setPriority(priority);
}

// The shape depends only on the seed and the frame number, so the same seed replays the same
// crackle.
void LightningBolt::regenerate(int frame) {
  const std::int64_t s = seed_ + std::int64_t(frame) * 977;
  path_ = lightningPath(from_, to_, bounds_, s);
  branches_ = lightningBranches(path_, bounds_, s + 13);
}

void LightningBolt::onMount() {
  regenerate(0);
}

void LightningBolt::update(double) {
  ++frame_;
  if (frame_ > 14) {
    removeFromParent();
    // The callback is moved out of the member before it runs, so a further update cannot call it
    // again.
    if (done_) std::exchange(done_, nullptr)();
    return;
  }
  regenerate(frame_);
  if (frame_ <= 6) {
    reveal_ = frame_ / 6.0;
    if (frame_ == 6 && !struck_) {
      struck_ = true;
      if (strike_) std::exchange(strike_, nullptr)();
    }
  } else {
    reveal_ = 1;
    lastFrame_ = frame_ == 14;
  }
}

void LightningBolt::render(QPainter& painter) {
  if (path_.size() < 2 || reveal_ <= 0 || !palette_) return;
  const auto visible = lightningPrefix(path_, reveal_);
  if (visible.size() < 2) return;
  auto poly = [](const std::vector<QPointF>& pts) {
    QPainterPath p(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i) p.lineTo(pts[i]);
    return p;
  };
  const QPainterPath main = poly(visible);
  std::vector<QPainterPath> branches;
  // A branch appears once the growing tip is on the segment leading to its point.
  for (const auto& b : branches_)
    if (b.index <= int(visible.size()) - 1 && b.points.size() > 1)
      branches.push_back(poly(b.points));
  struct Layer {
    std::uint32_t color;
    double width;
  };
  const Layer all[] = {{palette_->smoke, 12}, {palette_->glow, 8}, {palette_->core, 4}};
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  for (const Layer& layer : all) {
    // The last frame keeps only the core stroke, the one of width 4.
    if (lastFrame_ && layer.width != 4) continue;
    QPen pen(QColor::fromRgba(layer.color), layer.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawPath(main);
    // Branches are 4 px thinner than the main path, except in the core: 8, 4 and 4.
    if (layer.width > 4) pen.setWidthF(layer.width - 4);
    painter.setPen(pen);
    for (const auto& b : branches) painter.drawPath(b);
  }
  painter.restore();
}

LightningFlash::LightningFlash(QSizeF viewport, int priority)
    : PositionComponent(QPointF(0, 0), viewport) {
  setPriority(priority);
}

void LightningFlash::update(double) {
  if (++updates_ > 2) removeFromParent();
}

void LightningFlash::render(QPainter& painter) {
  painter.fillRect(QRectF(QPointF(0, 0), size()), Qt::white);
}

LightningBolt* spawnLightningBolt(Component& scene, int flashPriority, QPointF start,
                                  std::function<void()> strike, std::function<void()> done,
                                  const PaletteRef& palette, int boltPriority, QPointF end) {
  QSizeF view;
  if (auto* g = dynamic_cast<Game*>(&scene)) view = g->camera().viewportSize();
  // Keeping 31 bits makes the seed non-negative and leaves room for the multiplications by 31 and
  // 977 in 64 bits.
  const std::int64_t seed = freshVisualSeed() & 0x7FFFFFFF;
  Component::Ref<Component> ref(&scene);
  // The strike comes six updates later, so the scene is held by a Ref and checked before the flash
  // is added; the caller's strike runs either way.
  auto onStrike = [ref, view, flashPriority, strike = std::move(strike)] {
    if (auto* s = ref.get()) s->add(std::make_unique<LightningFlash>(view, flashPriority));
    if (strike) strike();
  };
  return scene.add(std::make_unique<LightningBolt>(lightningBounds(view), start, end, onStrike,
                                                   std::move(done), palette, boltPriority, seed));
}

}  // namespace grivvet::fx
