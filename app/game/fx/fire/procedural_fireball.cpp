/*
 * Simulates pixel fire that follows a carrier, as a comet with a tail or as a charge ball drawing
 * in motes, and then its blast. update places the ball and calls step, which moves the particles
 * and splats their heat into a grid; resolve turns the grid into a mesh, and render draws that
 * below the motes and sparks. Before the blast one update does both step and resolve; afterwards
 * they take turns. Ball and particles live in grid texels of size / 256 scene units, so carrier
 * and target points are converted on the way in.
 */
#include "fx/fire/procedural_fireball.h"

#include <QPainter>
#include <QPoint>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/doubled_mix.h"
#include "engine/position_component.h"
#include "fx/fire/fireball_rows.h"
#include "fx/fire_spark_sprites.h"

namespace grivvet::game {

namespace {

// Factors for red, green and blue, darkest first. Sparks draw from all four, gathering motes from
// the last three.
constexpr std::array<std::array<double, 3>, 4> kSparkGains = {
    {{0.82, 0.42, 0.28}, {1.0, 0.66, 0.45}, {1.0, 1.0, 1.0}, {1.0, 1.3, 1.7}}};

VisualRandom makeRandom(const std::optional<std::uint64_t>& seed) {
  return seed ? VisualRandom(*seed) : VisualRandom();
}

// The largest mesh a blast's resolve pushes, in vertices (a blast's thousands of runs).
constexpr std::size_t kBlastVertices = 32768;

// The grid's texels across and down: the flight with margins.
QPoint gridSpan(QPointF from, QPointF to, double size) {
  // The margins are 210 texels at each side, 225 above and 165 below, with more room above because
  // the fire drifts upwards. A ball that stands still gets about 420 x 390 texels; a level flight
  // of 512 units at size 256 adds 512 columns.
  const double texel = size / 256;
  const double ox = std::min(from.x(), to.x()) - 210 * texel;
  const double oy = std::min(from.y(), to.y()) - 225 * texel;
  return {int(std::ceil((std::max(from.x(), to.x()) + 210 * texel - ox) / texel)),
          int(std::ceil((std::max(from.y(), to.y()) + 165 * texel - oy) / texel))};
}

}  // namespace

void ProceduralFireball::warmFlight(double size, double across, double down, int grids) {
  if (size <= 0) return;
  // The span depends on distances alone, so a flight to the left or upwards needs the same room as
  // its mirror image.
  const QPoint span = gridSpan({0, 0}, {std::abs(across), std::abs(down)}, size);
  FireTexelGrid::warmFields(std::size_t(span.x()) * std::size_t(span.y()), grids);
  // Room for a standing ball's whole grid of bands (spans are in texels, whatever the size) and
  // a blast's mesh.
  const QPoint blast = gridSpan({0, 0}, {0, 0}, size);
  FireTexelGrid::warmBuffers(std::size_t(blast.x()) * std::size_t(blast.y()), kBlastVertices);
  // Radii are in texels, whatever the size: the largest splat is the last of a blast piece's
  // streak, 1.01 times the piece's largest radius of (11 + 6) * 1.5.
  warmFireKernels(1.01 * 25.5);
}

ProceduralFireball::ProceduralFireball(PositionComponent* carrier, QPointF from, QPointF to,
                                       double size, Options options)
    : carrier_(carrier),
      size_(size),
      options_(options),
      grid_([&] {
        // The origin uses the same 210 and 225 texel margins as gridSpan. Changing one without the
        // other would shift the grid against the flight it has to hold.
        const double texel = size / 256;
        const QPoint span = gridSpan(from, to, size);
        return FireTexelGrid(texel, std::min(from.x(), to.x()) - 210 * texel,
                             std::min(from.y(), to.y()) - 225 * texel, span.x(), span.y());
      }()),
      dir_(to.x() >= from.x() ? 1 : -1),
      to_(to),
      random_(makeRandom(options.seed)) {
  setPriority(options.priority);
}

// A carrier that is being removed already counts as gone.
bool ProceduralFireball::carrierInScene() const {
  auto* c = carrier_.get();
  return c && !c->isRemoving() && !c->isRemoved() && c->findGame() != nullptr;
}

// In texels. A flying ball grows evenly to 36 over growSeconds. A charge ball grows to 27 times
// chargeScale, either by time or by the motes that have arrived: 5 of the 20 give the square root
// of a quarter, so half the full radius.
double ProceduralFireball::radius() const {
  const double g = std::min(1.0, flightTime_ / options_.growSeconds);
  if (!options_.charge) return 36 * g;
  if (options_.chargeGrowByTime) return options_.chargeScale * 27 * fireEaseOutBack(g);
  return options_.chargeScale * 27 * std::sqrt(std::min(1.0, gathered_ / 20.0));
}

void ProceduralFireball::pickCell(int& row, int& frame) {
  row = random_.nextInt(10);
  // Leaves out the row's last frame; the lower bound of 1 keeps a row of one frame usable.
  frame = random_.nextInt(std::max(1, fx::kFireSparkRowFrames[std::size_t(row)] - 1));
}

void ProceduralFireball::addSpark(double x, double y, double vx, double vy, double life,
                                  double size) {
  Spark s{x, y, vx, vy, life, 0, 0, size, 0, 0, {}, 0};
  // These draws follow the caller's own from the same generator, so adding or moving one changes
  // every later particle of a seeded ball.
  pickCell(s.row, s.frame);
  s.gains = kSparkGains[std::size_t(random_.nextInt(4))];
  s.phase = 6.28 * random_.nextDouble();
  s.spin = (random_.nextDouble() - 0.5) * 8;
  sparks_.push_back(s);
}

void ProceduralFireball::step(double dt, bool split) {
  // Once the ball has burst, lost its carrier or not yet been placed, it stops growing and makes
  // no new motes or trail, while the particles it already has move on.
  const bool live = !explodedAt_ && carrierInScene() && hasPos_;
  if (live) flightTime_ += dt;
  const double R = radius(), T = tailLen() * R;
  auto rnd = [this] { return random_.nextDouble(); };

  if (options_.charge && live) {
    // 120 motes a second, with the fraction carried over to the next step: 1/60 s at a boost of 1
    // makes two.
    gatherAcc_ += 120 * dt * options_.gatherBoost;
    while (gatherAcc_ >= 1) {
      gatherAcc_ -= 1;
      Gather m{};
      pickCell(m.row, m.frame);
      m.gains = kSparkGains[std::size_t(1 + random_.nextInt(3))];
      m.angle = 6.283 * rnd();
      // Motes start 2.45 to 4.55 full radii from the centre, outside the ball.
      m.distance = options_.chargeScale * 27 * (2.1 * rnd() + 2.45);
      m.life = 0.15 * rnd() + 0.25;
      m.size = (4 * rnd() + 6) * std::sqrt(options_.gatherBoost);
      motes_.push_back(m);
    }
  }
  if (!options_.charge && live) {
    // The tail's length with a sign that points against the flight, so the same factors place
    // particles behind the ball in both directions.
    const double B = T * -dir_;
    for (int i = 0; i < 5; ++i) {
      Piece p{};
      p.x = ballX_ + (0.4 * rnd() + 0.6) * B;
      p.y = ballY_ + (rnd() - 0.5) * R * 0.5;
      p.vx = -ballVx_ * 0.25 + (rnd() - 0.5) * 60;
      p.vy = -(15 + 35 * rnd()) * 1.5;
      p.radius = (4 * rnd() + 3) * 1.5;
      p.life = 0.25 * rnd() + 0.2;
      p.heat = 0.2 * rnd() + 0.55;
      p.phase = 6.28 * rnd();
      p.blast = false;
      pieces_.push_back(p);
    }
    for (int i = 0; i < 2; ++i) {
      // Drawn into named values first, because C++ leaves the order in which arguments are
      // evaluated open and a seeded ball has to draw in one fixed order.
      const double x = ballX_ + (0.8 * rnd() + 0.2) * B;
      const double y = ballY_ + (rnd() - 0.5) * R;
      const double vx = -ballVx_ * 0.2 + (rnd() - 0.5) * 75;
      const double vy = ((rnd() - 0.5) * 50 - 20) * 1.5;
      const double life = 0.35 * rnd() + 0.3;
      const double size = (3.5 * rnd() + 2.5) * 1.5;
      addSpark(x, y, vx, vy, life, size);
    }
  }

  // The share of speed kept over dt. As a power of dt it does not depend on how time is cut into
  // steps: 14 % is left after half a second and 2 % after a whole one.
  const double pieceDrag = std::pow(0.02, dt);
  for (auto& p : pieces_) {
    p.age += dt;
    const double nx = fireValueNoise(3, p.x / 45, 1.5 * time_ + p.phase);
    const double ny = fireValueNoise(4, p.y / 45 + 7, 1.5 * time_ + p.phase);
    p.vx = p.vx * pieceDrag + (nx - 0.5) * 1800 * dt;
    p.vy = p.vy * pieceDrag + (ny - 0.5) * 1800 * dt - 67.5 * dt;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
  }
  // Dropped before the splats, so that age / life stays below 1 there and the power in the shrink
  // has a positive base.
  std::erase_if(pieces_, [](const Piece& p) { return p.age >= p.life; });
  for (auto& m : motes_) m.age += dt;
  // Counted before the erase, which would lose them: the motes that have arrived are what makes
  // radius() grow. R was read at the top, so they show from the next step on.
  gathered_ += int(
      std::count_if(motes_.begin(), motes_.end(), [](const Gather& m) { return m.age >= m.life; }));
  std::erase_if(motes_, [](const Gather& m) { return m.age >= m.life; });
  const double sparkDrag = std::pow(0.08, dt);
  for (auto& s : sparks_) {
    s.age += dt;
    const double n = fireValueNoise(5, s.x / 37.5, 2 * time_ + s.phase);
    s.vx = s.vx * sparkDrag + (n - 0.5) * 1350 * dt;
    s.vy = s.vy * sparkDrag - 60 * dt;
    s.x += s.vx * dt;
    s.y += s.vy * dt;
  }
  std::erase_if(sparks_, [](const Spark& s) { return s.age >= s.life; });

  grid_.clear();

  // The blast's reach, from its centre to the farthest edge of a blast piece. It is at least 1
  // because step and resolve divide by it.
  double m = 1;
  if (explodedAt_)
    for (const auto& p : pieces_)
      if (p.blast) m = std::max(m, std::hypot(p.x - blastX_, p.y - blastY_) + p.radius);

  for (const auto& p : pieces_) {
    const double t = p.age / p.life;
    // Full size for the first tenth of life, then shrinking to nothing: at t = 0.55 the base is
    // 0.5 and the piece has about 38 % of its radius.
    const double shrink = t < 0.1 ? 1 : std::pow(1 - (t - 0.1) / 0.9, 1.4);
    const double r = p.radius * shrink;
    double h = p.heat * (1 - 0.55 * t);
    if (!explodedAt_) {
      grid_.splat(p.x, p.y, r, std::max(h, 0.12));
      continue;
    }
    const double d = std::hypot(p.x - blastX_, p.y - blastY_);
    // A blast piece takes its heat from where it is: 0.9 at the centre and 0.35 half-way out when
    // young. Near the rim the value falls below 0.12, which the splat uses as its floor.
    if (p.blast) h = (0.9 - d / m * 1.1) * (1 - 0.45 * t);
    // A piece still at the centre has no direction, so straight up stands in and the division by d
    // is skipped.
    double ux = 0, uy = -1;
    if (d > 0.01) {
      ux = (p.x - blastX_) / d;
      uy = (p.y - blastY_) / d;
    }
    // A streak of growing, hotter splats pointing back at the centre.
    for (int j = 0; j < 4; ++j) {
      // For r = 10 the splats lie 0, 5.5, 11 and 16.5 texels back, with radii of 3.5, 5.7, 7.9 and
      // 10.1.
      const double s = 0.55 * j * r;
      grid_.splat(p.x - ux * s, p.y - uy * s, (0.35 + 0.22 * j) * r, std::max(h + 0.05 * j, 0.12));
    }
  }
  if (live && R >= 1 && !options_.charge) stampComet(R, T);
  // Kept for resolve, which may run in a later update, when these values could have changed.
  lastLive_ = live;
  lastR_ = R;
  lastM_ = m;
  // With split set, the caller has to run resolve before the next step, whose clear would drop
  // this grid.
  if (!split) resolve();
}

void ProceduralFireball::stampComet(double R, double T) {
  const double cx = ballX_, cy = ballY_, d = dir_, t = time_, E = 2.2 * R;
  grid_.grow(int(std::floor(cx - T - E)), int(std::floor(cy - T - E)), int(std::ceil(cx + T + E)),
             int(std::ceil(cy + T + E)));
  // With R = 36 and T = 162, o is 0.25, w is 24.3 and L about 48.4. L limits the rows: the loop
  // runs over E = 79.2 each way but skips rows more than L + 1 from the centre.
  const double o = std::min(1.0, 1.125 * R / T);
  const double w = 0.675 * R;
  const double L = std::max(1.125 * R + 1.3 * w * o, R + 1);
  const int W = grid_.w(), Hg = grid_.h();
  int xFrom, xTo;
  // The span reaches T + R behind the ball and 1.2 R ahead of it; xFrom is the left end whichever
  // way it flies.
  if (d > 0) {
    xFrom = int(std::floor(cx - T - R));
    xTo = int(std::floor(cx + 1.2 * R));
  } else {
    xFrom = int(std::floor(cx - 1.2 * R));
    xTo = int(std::floor(cx + T + R));
  }
  xFrom = std::max(xFrom, 0);
  xTo = std::min(xTo, W - 1);
  // Three of the four noises scroll with the sign of d, so that their pattern streams the same way
  // relative to the flight in both directions.
  n51_.useColumns(2.0 / 27, 14 * t * d, xFrom, xTo);
  n52_.useColumns(1.0 / 6, 20 * t * d, xFrom, xTo);
  n53_.useColumns(1.0 / 9, 9 * t, xFrom, xTo);
  n91_.useColumns(2.0 / 21, 12 * t * d, xFrom, xTo);
  for (int y = int(std::floor(cy - E)); y <= cy + E; ++y) {
    if (y < 0 || y >= Hg || std::abs(y - cy) > L + 1) continue;
    n51_.resetRow(y * 2.0 / 21);
    n52_.resetRow(y * 4.0 / 21);
    n53_.resetRow(y / 9.0);
    n91_.resetRow(y * 2.0 / 15);
    // The row's noises for the whole span at once, at its even columns.
    const int first = xFrom & ~1;
    // Samples stand at even columns, counted from xFrom rounded down to even: a span from 37
    // starts at 36.
    const double* const e51 = n51_.evenSamples(xFrom, xTo);
    const double* const e52 = n52_.evenSamples(xFrom, xTo);
    const double* const e53 = n53_.evenSamples(xFrom, xTo);
    const double* const e91 = n91_.evenSamples(xFrom, xTo);
    // An empty range for cometRow to widen; a row left empty is not marked.
    int rowLo = W, rowHi = -1;
    const CometRow row{
        cx, d, R, T, y - cy, w, e51, e52, e53, e91, first, &grid_.f(0, y), &grid_.ft(0, y)};
    cometRow(row, xFrom, xTo, rowLo, rowHi);
    if (rowHi >= 0) grid_.markRow(y, rowLo, rowHi);
  }
}

namespace {

// The ball's profile at an angle from its lift (max(0, -sin theta), 0 for the angles below the
// centre) and the noise at that angle, without the call and the lattice lookup per texel.
inline double ballProfile(double up, double noise) {
  // A ridge that is 1 at noise 0.5 and 0 at noise 0 or 1; the cube narrows it into tongues. Noise
  // 0.25 gives C = 0.5, C3 = 0.125 and, without lift, a profile of 0.958.
  const double C = 1 - std::abs(2 * noise - 1);
  const double C3 = C * C * C;
  return (C3 - 0.3) * 0.24 + 1 + up * up * C3 * 0.4;
}

}  // namespace

// Serves the blast's wave front. stampChargeBall works out the same profile inline to share the
// noise row, so a change to the noise terms has to go into both.
double ProceduralFireball::profile(double theta) const {
  static const float* const lattice = fireLattice(61).data();
  return ballProfile(std::max(0.0, -std::sin(theta)),
                     fireLatticeNoise(lattice, 4 * theta + 4 * time_, 6 * time_));
}

double ProceduralFireball::bandOffset(double theta, double r) const {
  return ballBandOffset(lattice62_, theta, r, time_);
}

// Pushes its cells straight into the mesh without going through the grid's weights, so it has to
// run between beginMesh and flushRun.
void ProceduralFireball::stampChargeBall(double R) {
  const double cx = ballX_, cy = ballY_;
  grid_.grow(int(std::floor(cx - 1.7 * R)), int(std::floor(cy - 1.7 * R)),
             int(std::ceil(cx + 1.7 * R)), int(std::ceil(cy + 1.7 * R)));
  // The profile lies in [0.928, 1.568] and the band offset in [0, 0.22]: texels past the widest
  // profile are outside, and those well inside the narrowest are core whatever the noise says,
  // so neither needs its angle or noise.
  const double outside = 1.569 * R, core = 0.389 * R;
  // The profile's noise row is the same at every angle.
  static const float* const lattice61 = fireLattice(61).data();
  const FireNoiseAxis noiseRow = fireNoiseAxis(6 * time_);
  // The profile reaches 1.568 R straight up but at most 1.168 R to the sides and below, so a box
  // of 1.7 R up, 1.4 R sideways and 1.3 R down holds it.
  for (int y = int(std::floor(cy - 1.7 * R)); y <= cy + 1.3 * R; ++y) {
    if (y < 0 || y >= grid_.h()) continue;
    const double dy = y - cy;
    for (int x = int(std::floor(cx - 1.4 * R)); x <= cx + 1.4 * R; ++x) {
      if (x < 0 || x >= grid_.w()) continue;
      const double r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
      if (r > outside) continue;
      // 0.389 lies just under 0.42 x 0.928 = 0.38976, the core's limit at the narrowest profile.
      // This also takes out the centre texel before the division by r below.
      if (r < core) {
        grid_.pushCell(x, y, kFireBallCore);
        continue;
      }
      // The profile is at most 1.168 + 0.4 up^2, and the lift up = -sin theta is -dy / r to
      // within a few roundings above the centre and 0 below it: a texel past that bound (with a
      // margin far above the roundings) is outside whatever the noise says.
      const double lift = dy < 0 ? dy * dy / (r * r) : 0;
      if (r > (1.168 + 0.4 * lift + 1e-9) * R) continue;
      const double theta = std::atan2(dy, x - cx);
      // Below the centre theta lies in [0, pi], whose sine is not negative: no lift.
      const double up = dy < 0 ? std::max(0.0, -std::sin(theta)) : 0.0;
      const double P = ballProfile(
          up, fireLatticeNoise(lattice61, fireNoiseAxis(4 * theta + 4 * time_), noiseRow));
      if (r > P * R) continue;
      // The distance as a share of the profile at this angle, less the band offset: 0.8 less 0.1
      // gives 0.7, which is still body.
      const double g = r / (P * R) - bandOffset(theta, r);
      grid_.pushCell(x, y, g < 0.42 ? kFireBallCore : g < 0.72 ? kFireBallBody : kFireBallRim);
    }
  }
}

void ProceduralFireball::resolve() {
  grid_.beginMesh();
  // A charge ball adds no weights of its own, so an empty dirty range does not mean there is
  // nothing to draw.
  const bool due = lastLive_ && lastR_ >= 1 && options_.charge;
  if (grid_.dirtyEmpty() && !due) return;
  if (!grid_.dirtyEmpty()) {
    const int xa = std::max(grid_.minX(), 0), xb = std::min(grid_.w() - 1, grid_.maxX());
    const int ya = std::max(grid_.minY(), 0), yb = std::min(grid_.h() - 1, grid_.maxY());
    const int cols = xb - xa + 1, rows = yb - ya + 1;
    const bool blasted = explodedAt_.has_value();
    const double m = lastM_;
    if (blasted && cols > 0 && rows > 0) grid_.resetBands(cols, rows);
    const double a = blasted ? time_ - *explodedAt_ : -1;
    // The wave front lasts for the blast's first 0.2 s; before a blast a is -1, so there is none.
    const bool front = a >= 0 && a < 0.2;
    double s = 0;
    if (front) {
      const double k = a / 0.2;
      s = k * k * (3 - 2 * k);
      // As s nears 1 the front races outwards; the floor of 0.05 holds the factor below at 0.8 /
      // 0.05 = 16 times m and avoids a division by zero.
      const double u = std::max(1 - s, 0.05);
      for (int i = 0; i < 360; ++i) {
        // One radius a degree, taken at the middle of each: entry 0 stands for -179.5 degrees and
        // entry 180 for 0.5.
        const double theta = (i + 0.5) * 2 * std::numbers::pi / 360 - std::numbers::pi;
        frontRadius_[std::size_t(i)] = 0.8 * m / u * profile(theta);
      }
    }
    n31_.useColumns(2.0 / 15, 0, xa, xb);
    n32_.useColumns(4.0 / 15, 0, xa, xb);
    // The two spare places are needed because noise is written in pairs from an even column:
    // columns 5 to 8 start at 4 and fill three pairs, six values for four columns.
    rowNoise_.resize(std::size_t(std::max(cols, 0)) + 2);
    if (blasted) {
      // What a blast texel reads of its column alone, worked out once a column.
      columnDepth_.resize(std::size_t(std::max(cols, 0)));
      columnSquare_.resize(std::size_t(std::max(cols, 0)));
      for (int x = xa; x <= xb; ++x) {
        // Measured along the flight, this rises from 0 at 1.25 m behind the centre to 1 at 0.75 m
        // behind it. With m = 100 those are 125 and 75 texels back.
        columnDepth_[std::size_t(x - xa)] =
            std::clamp(((x - blastX_) * dir_ + 1.25 * m) / (0.5 * m), 0.0, 1.0);
        const double rx = x - blastX_;
        columnSquare_[std::size_t(x - xa)] = rx * rx;
      }
    }
    for (int y = ya; y <= yb; ++y) {
      // Visits just the part of the row that was marked, cut to the grid.
      const int lo = std::max(xa, grid_.rowLo(y)), hi = std::min(xb, grid_.rowHi(y));
      if (hi < lo) continue;
      n31_.resetRow(y / 6.0 + 7 * time_);
      n32_.resetRow(y / 3.0 + 11 * time_);
      // The texels' noise 0.65 n31 + 0.35 n32, an odd column's from the means of its neighbours'
      // samples (as the row noise gives them).
      const int first = lo & ~1;
      const double* const e31 = n31_.evenSamples(lo, hi);
      const double* const e32 = n32_.evenSamples(lo, hi);
      double* const noise = rowNoise_.data();
      mixDoubled(e31, e32, 0.65, 0.35, (hi - first) / 2 + 1, noise);
      // Shifted so that a grid column indexes it directly.
      const double* const rowNoise = noise - first;
      const float* const weights = grid_.weights() + std::size_t(y) * std::size_t(grid_.w());
      const float* const heats = grid_.heats() + std::size_t(y) * std::size_t(grid_.w());
      if (blasted) {
        const double ry = y - blastY_;
        const BlastRow row{weights,
                           heats,
                           rowNoise,
                           columnDepth_.data(),
                           columnSquare_.data(),
                           xa,
                           ry * ry,
                           m,
                           front,
                           s,
                           ry,
                           blastX_,
                           time_,
                           frontRadius_.data(),
                           lattice62_,
                           grid_.bandRow(y - ya)};
        // An empty range, counted in columns of the dirty box and not of the grid, as the bands
        // are.
        int first = cols, last = -1;
        blastRow(row, lo, hi, first, last);
        if (last >= first) grid_.markBands(y - ya, first, last);
        continue;
      }
      for (int x = lo; x <= hi; ++x) {
        const double w = weights[x];
        // 0.2475 is 0.55 x 0.45, the threshold at noise 0, so faint texels drop out before their
        // noise is read. At noise 1 the threshold is 0.6525, and this variation makes the fire's
        // edge ragged.
        if (w < 0.2475) continue;
        const double n = rowNoise[x];
        if (w < (0.9 * n + 0.55) * 0.45) continue;
        // The quotient is the texel's heat averaged by weight, and the noise shifts it by at most
        // 0.08 either way. The test above keeps w well away from 0.
        const double T = heats[x] / w + (n - 0.5) * 0.16;
        grid_.pushCell(x, y, fireTempColor(T));
      }
    }
    // The last argument falls from 5 to 2 between 0.25 s and 0.6 s after the blast; at 0.425 s it
    // is 3.5.
    if (blasted && cols > 0 && rows > 0)
      grid_.pushOutlined(xa, ya, cols, rows, 5 - 3 * std::clamp((a - 0.25) / 0.35, 0.0, 1.0));
  }
  if (due) stampChargeBall(lastR_);
  grid_.flushRun();
}

// Spawns its particles round the ball's present place, so callers settle that first. They also set
// explodedAt_ beforehand, which keeps a second blast from starting.
void ProceduralFireball::explode() {
  auto rnd = [this] { return random_.nextDouble(); };
  if (!options_.charge && flightTime_ > 0) {
    // The tail collapses into pieces behind the ball.
    const double g = std::min(1.0, flightTime_ / options_.growSeconds);
    const double R0 = 36 * g;
    for (int i = 0; i < 36; ++i) {
      // c is the place along the tail, from 0.45 R0 behind the ball at 0 to 4.5 R0 at 1. Pieces
      // farther back are smaller, cooler and shorter-lived.
      const double c = rnd();
      Piece p{};
      p.x = ballX_ - dir_ * 4.5 * R0 * (0.9 * c + 0.1);
      p.y = ballY_ + (rnd() - 0.5) * R0 * (1 - 0.6 * c);
      p.vx = -dir_ * 30 * rnd();
      p.vy = -(10 + 25 * rnd()) * 1.5;
      p.radius = (0.55 - 0.35 * c) * R0 * (0.3 * rnd() + 0.7);
      p.life = 0.2 * (1 - c) + 0.18 + 0.1 * rnd();
      p.heat = 0.85 - 0.3 * c;
      p.phase = 6.28 * rnd();
      p.blast = false;
      pieces_.push_back(p);
    }
  }
  // Copied because update goes on moving the ball's position with a carrier that is still in the
  // scene, while the blast has to stay put.
  blastX_ = ballX_;
  blastY_ = ballY_;
  for (int i = 0; i < 210; ++i) {
    const double theta = 6.283 * rnd(), c = rnd();
    // Gives 168 to 861 texels a second. The vertical part is cut to 0.8 and pushed upwards, which
    // flattens and lifts the blast.
    const double speed = (330 * c + 80) * 2.1;
    Piece p{};
    p.x = blastX_;
    p.y = blastY_;
    p.vx = std::cos(theta) * speed;
    p.vy = std::sin(theta) * speed * 0.8 - 37.5;
    p.radius = (11 * rnd() + 6) * 1.5;
    p.life = 0.55 * rnd() + 0.3;
    p.heat = 1 - 0.6 * c;
    p.phase = 6.28 * rnd();
    p.blast = true;
    pieces_.push_back(p);
  }
  for (int i = 0; i < 40; ++i) {
    // s sets both the start and the sideways speed, so this rising column spreads from its middle:
    // a piece 50 texels to the right drifts right at 30 a second.
    const double s = (rnd() - 0.5) * 105;
    Piece p{};
    p.x = blastX_ + s;
    p.y = blastY_ + (rnd() - 0.3) * 60;
    p.vx = 0.6 * s;
    p.vy = -(160 * rnd() + 90) * 1.5;
    p.radius = (7 * rnd() + 5) * 1.5;
    p.life = 0.4 * rnd() + 0.35;
    p.heat = 0.95;
    p.phase = 6.28 * rnd();
    p.blast = true;
    pieces_.push_back(p);
  }
  for (int i = 0; i < 45; ++i) {
    const double theta = 6.283 * rnd();
    const double speed = (220 * rnd() + 120) * 2.1;
    const double vx = std::cos(theta) * speed, vy = std::sin(theta) * speed * 0.8 - 60;
    const double life = 0.6 * rnd() + 0.4;
    const double size = (4 * rnd() + 2.5) * 1.5;
    addSpark(blastX_, blastY_, vx, vy, life, size);
  }
}

void ProceduralFireball::detonateAt(QPointF point) {
  // A ball that has already burst, by itself or by an earlier call, stays as it is.
  if (explodedAt_) return;
  ballX_ = (point.x() - grid_.ox()) / grid_.texel();
  ballY_ = (point.y() - grid_.oy()) / grid_.texel();
  hasPos_ = true;
  explodedAt_ = time_;
  explode();
  // A step of no time moves nothing, but it splats and meshes the new pieces, so the blast can be
  // drawn before the next update.
  step(0);
}

void ProceduralFireball::update(double dt) {
  time_ += dt;
  const bool inScene = carrierInScene();
  bool arrived = false;
  if (!options_.charge && options_.explodeOnArrival && inScene) {
    const QPointF at = carrier_.get()->absolutePosition();
    // Arrival means within 2 % of the size: 5.12 units for a size of 256.
    arrived = std::hypot(at.x() - to_.x(), at.y() - to_.y()) < 0.02 * size_;
  }
  if (!inScene || (arrived && hasPos_)) {
    if (options_.charge && hasPos_ && !explodedAt_) {
      // A charge ball fizzles with its carrier.
      removeFromParent();
      return;
    }
    // A carrier lost before the ball was first placed leaves nothing to burst. On arrival the
    // blast is centred on the target itself, otherwise on the last place the ball had.
    if (hasPos_ && !explodedAt_) {
      if (arrived) {
        ballX_ = (to_.x() - grid_.ox()) / grid_.texel();
        ballY_ = (to_.y() - grid_.oy()) / grid_.texel();
      }
      explodedAt_ = time_;
      explode();
    }
  } else {
    const QPointF at = carrier_.get()->absolutePosition();
    const double X = (at.x() - grid_.ox()) / grid_.texel();
    // Reads the old ballX_, so it has to come before the line that replaces it. The test on dt
    // avoids a division by zero.
    if (hasPos_ && dt > 0) ballVx_ = (X - ballX_) / dt;
    ballX_ = X;
    ballY_ = (at.y() - grid_.oy()) / grid_.texel();
    hasPos_ = true;
  }
  if (!explodedAt_) {
    step(dt);
    return;
  }
  // Simulation and meshing on different updates, 24 times a second.
  if (resolvePending_) {
    // Has to run before the step below, which clears the grid that this still reads.
    resolve();
    resolvePending_ = false;
  }
  blastAcc_ += dt;
  if (blastAcc_ >= 1.0 / 24) {
    // Hands over all the time gathered, so setting the accumulator to 0 afterwards loses none of
    // it.
    step(blastAcc_, true);
    resolvePending_ = true;
    blastAcc_ = 0;
  }
  if (time_ - *explodedAt_ > 0.3 && pieces_.empty() && sparks_.empty()) removeFromParent();
}

void ProceduralFireball::render(QPainter& painter) {
  grid_.drawMesh(painter, recolor);
  const QImage sheet = fx::fireSparkSheet();
  if (sheet.isNull()) return;
  const double texel = grid_.texel(), ox = grid_.ox(), oy = grid_.oy();
  fx::ParticleOptions opt;
  opt.minTexels = 4;
  if (sparkTint) opt.tint = QColor::fromRgba(*sparkTint);
  for (const auto& m : motes_) {
    const double p = m.age / m.life;
    // Motes gain speed on their way in: at half their life they have covered an eighth of the
    // distance, and at its end they reach the centre. The offset is taken from the ball, so they
    // follow it.
    const double d = m.distance * (1 - p * p * p);
    const double dx = std::cos(m.angle) * d, dy = std::sin(m.angle) * d;
    opt.alpha = std::min(1.0, 5 * p);
    // A tint replaces the particle's own gains; the two are not combined.
    opt.gains = sparkTint ? std::nullopt : std::optional(m.gains);
    fx::drawParticle(painter, sheet, m.frame, this, m.row, std::atan2(dy, dx) + std::numbers::pi,
                     ox + (ballX_ + dx) * texel, oy + (ballY_ + dy) * texel, size_,
                     m.size * std::min(1.0, 4 * p) * (1 - 0.6 * p) * texel, opt);
  }
  opt.alpha = 1;
  // Sparks have grid positions of their own, so they stay behind when the ball moves on.
  for (const auto& s : sparks_) {
    opt.gains = sparkTint ? std::nullopt : std::optional(s.gains);
    fx::drawParticle(painter, sheet, s.frame, this, s.row, s.phase + s.spin * s.age,
                     ox + s.x * texel, oy + s.y * texel, size_,
                     s.size * (1 - 0.6 * s.age / s.life) * texel, opt);
  }
}

}  // namespace grivvet::game
