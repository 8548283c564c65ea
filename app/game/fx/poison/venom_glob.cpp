/*
 * Simulates a blob of liquid that follows a carrier and bursts into drops, and draws it from a
 * grid of cells. Round kernels are added into a float field, and cells that reach 0.42 become runs
 * of tones for the painter. update() chooses between following, splashing and removal; step() then
 * moves the drops, clears the old cells, stamps the new ones and ends in resolve(), whose runs
 * render() draws. Positions, speeds and radii are held in texels (width / 256) from the grid
 * origin, and converted where they meet the scene. The kernels are shared by all globs and can be
 * released, so no reference to one may be kept.
 */
#include "fx/poison/venom_glob.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "canvas/cache_registry.h"
#include "engine/game.h"
#include "engine/position_component.h"
#include "fx/fighter_steps.h"
#include "fx/fire_spark_sprites.h"
#include "fx/poison/poison_bubble_swarm.h"
#include "fx/poison/poison_pool.h"

namespace grivvet::fx {

using namespace venom_glob;

namespace venom_glob {

// Runs from 0 at x = 0 to 1 at x = 1 and overshoots on the way, with a peak of about 1.07 near x =
// 0.61.
double easeOutBack(double x) {
  const double d = x - 1;
  return 1 + 2.4 * d * d * d + 1.4 * d * d;
}

namespace {

// The kernels by radius, a quarter texel apart. Globs of other sizes would pile them up over
// many battles, so they go with the battle that drew them.
std::map<long, Kernel>& keptKernels() {
  // The map is built before its registry entry, so it is destroyed after it and the callbacks
  // never outlive the map they read.
  static std::map<long, Kernel> kernels;
  static const CacheRegistry::Handle entry = CacheRegistry::add(
      {.name = "venom glob kernels",
       .scope = CacheRegistry::Scope::battle,
       .bytes =
           [] {
             std::size_t bytes = 0;
             for (const auto& [key, k] : kernels)
               bytes += k.weights.capacity() * sizeof(float) + k.span.capacity() * sizeof(int);
             return bytes;
           },
       .release = [] { kernels.clear(); }});
  return kernels;
}

}  // namespace

// The reference stays good while other kernels are added, since a std::map doesn't move its nodes,
// but not past a release of the cache.
const Kernel& kernelFor(double rho) {
  auto& kernels = keptKernels();
  const long key = std::lround(4 * rho);
  auto it = kernels.find(key);
  if (it != kernels.end()) return it->second;
  // Built from the rounded radius and not from rho, so the kernel is the same whichever rho asks
  // first: 2.0 and 2.1 both give key 8 and r = 2.
  const double r = key / 4.0;
  Kernel k;
  k.half = int(std::ceil(1.6 * r));
  const int side = 2 * k.half + 1;
  k.weights.assign(std::size_t(side) * side, 0.f);
  k.span.assign(std::size_t(side), -1);
  for (int i = -k.half; i <= k.half; ++i)
    for (int j = -k.half; j <= k.half; ++j) {
      // d falls from 1 at the centre to 0 at 1.6 r, and the weight is its square. One stamp alone
      // reaches the wet limit of 0.42 out to about 0.95 r, so rho is roughly the visible radius;
      // overlapping stamps add up and merge. A zero radius gives an empty kernel instead of a
      // division by zero.
      const double d = r > 0 ? 1 - (i * i + j * j) / (2.56 * r * r) : 0;
      if (d <= 0) continue;
      k.weights[std::size_t(i + k.half) * side + (j + k.half)] = float(d * d);
      // The widest |j| with a weight in this row, or -1 for none, lets splat() pass over the empty
      // corners.
      int& sp = k.span[std::size_t(i + k.half)];
      sp = std::max(sp, std::abs(j));
    }
  return kernels.emplace(key, std::move(k)).first->second;
}

}  // namespace venom_glob

VenomGlob::VenomGlob(PositionComponent* carrier, QPointF from, QPointF to, double width, Options o)
    : carrier_(carrier),
      width_(width),
      texel_(width / 256),
      growSeconds_(o.growSeconds),
      chargeScale_(o.chargeScale),
      splashOnArrival_(o.splashOnArrival),
      charge_(o.charge),
      to_(to) {
  setPriority(o.priority);
  // The grid is fixed for life around both ends, with margins for the body and its drops; what
  // lands outside is clipped. Ends (100, 300) and (400, 300) at width 256 without arc boxes give
  // origin (-30, 160) and 560 by 290 cells.
  ox_ = std::min(from.x(), to.x()) - 130 * texel_;
  oy_ = std::min(from.y(), to.y()) - (o.arcBoxes * 256 + 140) * texel_;
  w_ = int(std::ceil((std::max(from.x(), to.x()) + 130 * texel_ - ox_) / texel_));
  h_ = int(std::ceil((std::max(from.y(), to.y()) + 150 * texel_ - oy_) / texel_));
  f_ = ZeroedCells<float>(std::size_t(w_) * h_);
  // An empty row has lo = w_ and hi = -1, so the first mark replaces both through min and max.
  rowLo_.assign(std::size_t(h_), w_);
  rowHi_.assign(std::size_t(h_), -1);
  runs_.originX = ox_;
  runs_.originY = oy_;
  runs_.texel = texel_;
}

VenomGlob::~VenomGlob() {
  // Only the marked rows hold anything: cleared, the grid goes to the next glob.
  for (int r = 0; r < h_; ++r) {
    const int lo = rowLo_[std::size_t(r)], hi = rowHi_[std::size_t(r)];
    if (hi >= lo)
      std::fill(f_.data() + std::ptrdiff_t(r) * w_ + lo,
                f_.data() + std::ptrdiff_t(r) * w_ + hi + 1, 0.f);
  }
  // Comes after the clearing, because the next owner takes the cells as zeros and this grid has no
  // data left afterwards.
  f_.recycle();
}

bool VenomGlob::carrierMounted() const {
  return isPresent(carrier_.get());
}

// Splashes at a scene point without waiting for the carrier. A second call does nothing. The step
// of zero seconds moves and ages nothing but stamps the new drops, so they show before the next
// update.
void VenomGlob::splashAt(QPointF point) {
  if (splashAt_) return;
  x_ = (point.x() - ox_) / texel_;
  y_ = (point.y() - oy_) / texel_;
  tracking_ = true;
  if (radius_ <= 0) radius_ = 26;
  doSplash();
  step(0);
}

void VenomGlob::update(double dt) {
  age_ += dt;
  PositionComponent* carrier = carrier_.get();
  const bool mounted = carrierMounted();
  const bool arrived = !charge_ && splashOnArrival_ && mounted &&
                       std::hypot(carrier->absolutePosition().x() - to_.x(),
                                  carrier->absolutePosition().y() - to_.y()) < 0.02 * width_;
  // The first update always records the carrier's position, even when it starts on the target, so
  // a splash on arrival comes with the second update at the earliest.
  if (!splashAt_ && mounted && !(arrived && tracking_)) {
    const QPointF at = carrier->absolutePosition();
    const double nx = (at.x() - ox_) / texel_, ny = (at.y() - oy_) / texel_;
    // Speed needs an earlier position and a time above zero to divide by; otherwise the last one
    // stays.
    if (tracking_ && dt > 0) {
      vx_ = (nx - x_) / dt;
      vy_ = (ny - y_) / dt;
    }
    x_ = nx;
    y_ = ny;
    tracking_ = true;
  } else if (!splashAt_ && tracking_) {
    if (charge_) {
      removeFromParent();
      return;
    }
    // Arrival counts from within 5.12 texels of the target, so the splash is moved onto it. After
    // a lost carrier it stays at the last known position.
    if (arrived) {
      x_ = (to_.x() - ox_) / texel_;
      y_ = (to_.y() - oy_) / texel_;
    }
    doSplash();
  }

  if (!splashAt_) {
    step(dt);
    return;
  }
  // Once splashed, the glob steps only when 1/24 s has gathered, and passes on the whole gathered
  // time so the drops keep their speed. At 60 frames a second that is 0.05 s every third frame;
  // the old picture stays up in between.
  resolveClock_ += dt;
  if (resolveClock_ >= 1.0 / 24) {
    step(resolveClock_);
    resolveClock_ = 0;
  }
  // The bubbles belong to the game and not to this glob, so they may go on after it.
  if (age_ - *splashAt_ > 0.3 && drops_.empty()) removeFromParent();
}

// Advances by dt and redraws the field. The order matters: growth sets the radius that new drops
// and stamps use, and the clearing must come before the stamps, which only add. Without an active
// carrier the body is left out and just the drops remain.
void VenomGlob::step(double dt) {
  const bool active = !splashAt_ && carrierMounted() && tracking_;
  if (active) {
    growT_ += dt;
    const double g = growSeconds_ > 0 ? std::min(1.0, growT_ / growSeconds_) : 1.0;
    // The charge follows the ease and may shrink back from its overshoot. In flight the radius
    // never falls, so one already above 26 is kept.
    if (charge_)
      radius_ = chargeScale_ * 20.8 * easeOutBack(g);
    else
      radius_ = std::max(radius_, 26 * g);
  }
  const double R = radius_;

  if (active && charge_) {
    gatherClock_ += 36 * dt;
    static constexpr int kKinds[] = {0, 1, 2, 4};
    // The remainder carries over, so the rate of 36 a second holds for any frame length, and a
    // long frame makes several at once.
    while (gatherClock_ >= 1) {
      gatherClock_ -= 1;
      Gather g;
      g.angle = (u() * 0.6 + 0.2) * std::numbers::pi;
      g.dist = chargeScale_ * 20.8 * (u() * 1.8 + 2.3);
      g.life = u() * 0.25 + 0.45;
      g.size = u() * 4 + 6;
      g.kind = kKinds[std::min(3, int(u() * 4))];
      gathers_.push_back(g);
    }
  }

  if (active && R > 2) {
    dripClock_ += dt;
    // The clock restarts at zero instead of keeping a remainder, so a step sheds at most one drop.
    if (dripClock_ >= (charge_ ? 0.38 : 0.05)) {
      dripClock_ = 0;
      venom_glob::Drop d;
      if (charge_) {
        // Falls from 1.05 R below the centre, where the hanging bead stamped further down ends its
        // swelling.
        d.x = x_ + (u() - 0.5) * 0.3 * R;
        d.y = y_ + 1.05 * R;
        d.vy = 30;
        d.r = 0.22 * R;
        d.life = 0.5;
      } else {
        // The drop leaves on the side away from the motion and keeps a fifth of the speed. Below 1
        // texel a second there is no direction to divide out, so it starts near the centre.
        const double s = std::hypot(vx_, vy_);
        const double bx = s > 1 ? -vx_ / s : 0, by = s > 1 ? -vy_ / s : 0;
        d.x = x_ + bx * R * (u() * 0.5 + 0.6);
        d.y = y_ + by * 0.6 * R + (u() - 0.3) * 0.6 * R;
        d.vx = 0.2 * vx_ + (u() - 0.5) * 30;
        d.vy = 0.2 * vy_ + 10 + u() * 30;
        d.r = (u() * 0.12 + 0.12) * R;
        d.life = u() * 0.3 + 0.35;
      }
      drops_.push_back(d);
    }
  }

  // Sideways speed falls to 40 % in a second however the time is cut into steps.
  const double damp = std::pow(0.4, dt);
  for (venom_glob::Drop& d : drops_) {
    d.age += dt;
    d.vy += 900 * dt;
    d.vx *= damp;
    d.x += d.vx * dt;
    d.y += d.vy * dt;
  }
  // Taking out what has reached its life keeps age / life below 1 for the fades here and in
  // render().
  std::erase_if(drops_, [](const venom_glob::Drop& d) { return d.age >= d.life; });
  for (Gather& g : gathers_) g.age += dt;
  std::erase_if(gathers_, [](const Gather& g) { return g.age >= g.life; });

  for (int r = 0; r < h_; ++r) {
    const int lo = rowLo_[std::size_t(r)], hi = rowHi_[std::size_t(r)];
    if (hi < lo) continue;
    std::fill(f_.data() + std::ptrdiff_t(r) * w_ + lo, f_.data() + std::ptrdiff_t(r) * w_ + hi + 1,
              0.f);
    rowLo_[std::size_t(r)] = w_;
    rowHi_[std::size_t(r)] = -1;
  }

  if (active && R >= 1) {
    splat(x_, y_, R);
    // Five smaller stamps circle the centre at 0.195 R to 0.405 R, each in its own phase, which
    // keeps the outline wobbling.
    for (int i = 0; i < 5; ++i) {
      const double a = 2 * std::numbers::pi * i / 5 + 0.9 * age_;
      const double dist = 0.3 * R * (1 + 0.35 * std::sin(3.1 * age_ + 1.7 * i));
      splat(x_ + std::cos(a) * dist, y_ + std::sin(a) * dist, 0.55 * R);
    }
    const double s = std::hypot(vx_, vy_);
    if (!charge_ && s > 1) {
      const double bx = -vx_ / s, by = -vy_ / s;
      splat(x_ + bx * 0.7 * R, y_ + by * 0.7 * R, 0.62 * R);
      splat(x_ + bx * 1.25 * R, y_ + by * 1.25 * R, 0.36 * R);
    }
    if (charge_) {
      // c runs from 0 to 1 between two drips, and the bead sinks from 0.8 R to 1.05 R while its
      // radius grows from 0.12 R to 0.26 R.
      const double c = dripClock_ / 0.38;
      splat(x_, y_ + (0.8 + 0.25 * c) * R, (0.12 + 0.14 * c) * R);
    }
  }
  for (const venom_glob::Drop& d : drops_) {
    const double t = d.age / d.life;
    // Full size for the first 15 % of the life, then a straight fall towards a fifth.
    const double fade = t < 0.15 ? 1 : 1 - (t - 0.15) / 0.85 * 0.8;
    const double rr = d.r * fade;
    const double speed = std::hypot(d.vx, d.vy);
    const double dx = speed > 1 ? d.vx / speed : 0, dy = speed > 1 ? d.vy / speed : 1;
    // Three shrinking stamps trail behind the drop, spaced by its speed up to 352 texels a second.
    // A drop at rest has them all in one place and stays round.
    const double stretch = std::min(speed / 160, 2.2);
    for (int j = 0; j < 3; ++j)
      splat(d.x - dx * j * rr * 0.6 * stretch, d.y - dy * j * rr * 0.6 * stretch,
            (1 - 0.3 * j) * rr);
  }
  resolve(active ? R : 0);
}

// Every cell written must lie inside its row's range: step() and the destructor clear nothing
// else, and resolve() reads nothing else.
void VenomGlob::markRow(int row, int lo, int hi) {
  rowLo_[std::size_t(row)] = std::min(rowLo_[std::size_t(row)], lo);
  rowHi_[std::size_t(row)] = std::max(rowHi_[std::size_t(row)], hi);
}

void VenomGlob::splat(double x, double y, double rho) {
  if (rho < 0.6) return;
  const Kernel& k = kernelFor(rho);
  const int cx = int(std::lround(x)), cy = int(std::lround(y));
  const int side = 2 * k.half + 1;
  // Rows and columns are cut to the grid before any cell is touched, so the centre may lie outside
  // it. With cy = -3 and half = 10, i starts at 3, which is row 0.
  for (int i = std::max(-k.half, -cy); i <= std::min(k.half, h_ - cy - 1); ++i) {
    const int sp = k.span[std::size_t(i + k.half)];
    if (sp < 0) continue;
    const int j0 = std::max(-sp, -cx), j1 = std::min(sp, w_ - cx - 1);
    if (j1 < j0) continue;
    markRow(cy + i, cx + j0, cx + j1);
    // Both pointers stand at the centre column, so one index j, negative on its left, serves the
    // field and the kernel.
    float* row = f_.data() + std::size_t(cy + i) * w_ + cx;
    const float* weights = k.weights.data() + std::size_t(i + k.half) * side + k.half;
    for (int j = j0; j <= j1; ++j) row[j] += weights[j];
  }
}

namespace {

// The tone of a wet cell (field f at least 0.42) from its noise.
int wetTone(double f, double noise) {
  // The noise moves the borders between tones but not the outline, which the callers test on f
  // itself. At f = 0.55 a noise of 0.9 gives 0.614 and tone 3, one of 0.1 gives 0.486 and tone 1.
  const double g = f + (noise - 0.5) * 0.16;
  if (g < 0.58) return 1;
  if (g < 0.85) return 3;
  if (g < 1.2) return 5;
  if (g < 1.7) return 6;
  return 7;
}

}  // namespace

int VenomGlob::toneOf(double f, int column, int row, double age) {
  if (f < 0.42) return -1;
  // resolve() samples the noise at the same coordinates, so the two must change together.
  return wetTone(f, poisonNoise(kVenomGlobNoiseSeed, column / 5.0 + 2.2 * age, row / 5.0));
}

void VenomGlob::resolve(double R) {
  runs_.clear();
  for (int r = 0; r < h_; ++r) {
    const int lo = rowLo_[std::size_t(r)], hi = rowHi_[std::size_t(r)];
    if (hi < lo) continue;
    const PoisonNoiseRow noise(kVenomGlobNoiseSeed, r / 5.0);
    const float* field = f_.data() + std::size_t(r) * w_;
    for (int c = lo; c <= hi; ++c) {
      const double f = field[c];
      if (f < 0.42) continue;
      int tone = wetTone(f, noise.at(c / 5.0 + 2.2 * age_));
      // The highlight is a disc of radius 0.22 R, up and to the left of the centre: for R = 26 it
      // lies 8.8 left and 9.9 up and is 5.8 wide from its middle. R = 0 after a splash turns it
      // off.
      const double hx = c - (x_ - 0.34 * R), hy = r - (y_ - 0.38 * R);
      if (R > 2 && hx * hx + hy * hy < 0.05 * R * R) tone = 8;
      runs_.pushCell(c, r, kPoisonTones[std::size_t(tone)]);
    }
    runs_.flushRun();
  }
}

// Replaces the body by drops. Setting splashAt_ is what stops following and growth from here on; a
// small glob throws as if its radius were 15.6.
void VenomGlob::doSplash() {
  splashAt_ = age_;
  const double a = std::max(radius_, 15.6);
  for (int i = 0; i < 46; ++i) {
    venom_glob::Drop d;
    // Within 1.45 rad of straight up, which is -pi / 2 as y points down.
    const double angle = (2 * u() - 1) * 1.45 - std::numbers::pi / 2;
    const double speed = u() * 330 + 90;
    d.x = x_ + (u() - 0.5) * 0.6 * a;
    d.y = y_ + (u() - 0.5) * 0.6 * a;
    d.vx = std::cos(angle) * speed + 0.15 * vx_;
    d.vy = std::sin(angle) * speed * 0.85;
    d.r = u() * 6.5 + 2.5;
    d.life = u() * 0.45 + 0.45;
    drops_.push_back(d);
  }
  for (int i = 0; i < 16; ++i) {
    venom_glob::Drop d;
    d.x = x_;
    d.y = y_ + 0.2 * a;
    // Even and odd drops go to opposite sides, eight each way.
    d.vx = (i % 2 == 0 ? 1 : -1) * (u() * 220 + 160);
    d.vy = -20 - u() * 60;
    d.r = u() * 4 + 4;
    d.life = u() * 0.25 + 0.3;
    drops_.push_back(d);
  }
  // Big slow lumps, 0.3 to 0.45 of the radius, stand in for the body as it collapses.
  for (int i = 0; i < 6; ++i) {
    venom_glob::Drop d;
    d.x = x_ + (u() - 0.5) * a;
    d.y = y_ + (u() - 0.5) * 0.5 * a;
    d.vx = (u() - 0.5) * 40;
    d.vy = u() * 60 + 40;
    d.r = (u() * 0.15 + 0.3) * a;
    d.life = u() * 0.2 + 0.3;
    drops_.push_back(d);
  }
  // A glob outside a game still gets its drops, just no bubbles. Their position goes back from
  // texels to scene units.
  if (Game* game = findGame()) {
    spawnPoisonBubbleSwarm(*game, QPointF(ox_ + x_ * texel_, oy_ + y_ * texel_), priority(),
                           poisonSplashBubbles(), width_);
  }
}

void VenomGlob::render(QPainter& painter) {
  runs_.draw(painter);
  if (gathers_.empty() || !findGame()) return;
  const QImage sheet = poisonBubbleSheet(*this);
  if (sheet.isNull()) return;
  for (const Gather& g : gathers_) {
    const double t = g.age / g.life;
    // The cube makes a mote hang back and then rush in: half way through its life it still has
    // 87.5 % of its distance to go.
    const double d = g.dist * (1 - t * t * t);
    ParticleOptions options;
    options.minTexels = 4;
    options.gains = std::array<double, 3>{1, 1, 1};
    options.alpha = std::min(1.0, 5 * t);
    // The mote follows the glob, as its place is worked out from the present centre. Its size
    // rises during the first quarter of its life while it also shrinks steadily towards 0.4.
    drawParticle(painter, sheet, g.kind, this, 0, 0, ox_ + (x_ + std::cos(g.angle) * d) * texel_,
                 oy_ + (y_ + std::sin(g.angle) * d) * texel_, width_,
                 g.size * std::min(1.0, 4 * t) * (1 - 0.6 * t) * texel_, options);
  }
}

}  // namespace grivvet::fx
