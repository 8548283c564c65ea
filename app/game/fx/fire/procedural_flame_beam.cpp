/*
 * Simulates and draws a horizontal flame beam as coarse texels with sprites on top. Each update
 * advances the loose particles, and when the gate allows, it alternately fills a grid of colour
 * bands or turns the latest grid into a mesh; render draws that mesh, then the flakes and sparks.
 * The grid is filled in order of precedence: the core, then flame masks standing on its edges,
 * then blobs in the cells still empty. Blobs, flakes and stamps are placed by their distance along
 * the beam and so move with its origin, while pieces and sparks hold absolute texel positions. The
 * edge masks are shared by the beams and must be baked beforehand; until then the beam does
 * without stamps.
 */
#include "fx/fire/procedural_flame_beam.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/image_cache.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_host.h"
#include "fx/particles/square_fill.h"
#include "fx/sim_phase_budget.h"

namespace grivvet::game {

namespace {

// A spark draws one of these at its spawn and keeps it for life; a spark tint replaces them when
// drawing.
constexpr std::array<std::array<double, 3>, 4> kBeamSparkGains = {
    {{0.82, 0.42, 0.28}, {1.0, 0.66, 0.45}, {1.0, 1.0, 1.0}, {1.0, 1.3, 1.7}}};
// Ordered by age: render starts a young flake at the first entry and moves it towards the last.
constexpr std::array<std::array<double, 3>, 3> kFlakeGains = {
    {{1.0, 1.3, 1.7}, {1.0, 1.0, 1.0}, {1.0, 0.66, 0.45}}};

// One slot for the whole process, null until a bake succeeds. Its masks hold ramp indices rather
// than colours, so beams with different recolours can share them.
std::unique_ptr<std::vector<ProceduralFlameBeam::MaskSet>>& edgeMaskSlot() {
  static std::unique_ptr<std::vector<ProceduralFlameBeam::MaskSet>> masks;
  return masks;
}

int frameOfRow(int row) {
  return fx::kFireSparkRowFrames[std::size_t(row)];
}

}  // namespace

// One texel is a 256th of the size, so the pattern keeps its proportions at any scale. The body
// reads the member recolor_ because the parameter has already been moved from.
ProceduralFlameBeam::ProceduralFlameBeam(FireRecolor recolor, std::optional<QRgb> sparkTint,
                                         double size, std::optional<std::uint64_t> seed)
    : recolor_(std::move(recolor)),
      sparkTint_(sparkTint),
      size_(size),
      texel_(size / 256),
      outline_(kFireOutline),
      random_(seed ? VisualRandom(*seed) : VisualRandom()),
      // The beam's cells are absolute texel coordinates: its grid origin is world (0, 0).
      mesh_(size / 256, 0, 0, 0, 0, 8192) {
  // The ramp is recoloured once here, so the fills only handle band numbers and the colour is
  // looked up while building.
  for (std::size_t i = 0; i < 9; ++i) ramp_[i] = recolor_ ? recolor_(kFireRamp[i]) : kFireRamp[i];
  if (recolor_) outline_ = recolor_(kFireOutline);
}

// --- Derived values ------------------------------------------------------------------------

double ProceduralFlameBeam::endK() const {
  // How far the beam has ended: 0 while it grows or holds its peak, rising to 1 as the thickness
  // falls to zero. With a peak of 80 and a thickness now of 20 it is 0.75. The first test also
  // avoids dividing by a zero peak.
  if (thickness >= peakThickness_ || peakThickness_ <= 0) return 0;
  return std::clamp(1 - thickness / peakThickness_, 0.0, 1.0);
}

// The peak counts as well as the thickness, so a beam that is thinning out stays visible until its
// ending is 98% done.
bool ProceduralFlameBeam::visible() const {
  return (thickness > 0.5 || peakThickness_ > 0.5) && opacity > 0.02 && endK() < 0.98;
}

// Length in texels, whichever way the beam points. With a size of 512 a texel is 2 px, so ends 600
// px apart give 300.
double ProceduralFlameBeam::len() const {
  return std::abs(endX - originX) / texel_;
}

double ProceduralFlameBeam::halfWidth() const {
  const double w = endK() > 0 ? peakThickness_ * 0.5
                              : thickness * 0.5 * (0.55 + 0.45 * std::clamp(opacity, 0.0, 1.0));
  return w / texel_;
}

// The distance from the origin that the beam still reaches. It equals the length until the ending
// starts, then draws back to the origin: halfway through, 0.5^0.8 is about 0.57, which leaves 43%
// of the length.
double ProceduralFlameBeam::tip() const {
  return (1 - std::pow(endK(), 0.8)) * len();
}

// The head at the origin swells over the first 0.1 s of clipTime, then pulses between 1.20 and
// 1.32 half-widths, and shrinks to nothing as the beam ends.
double ProceduralFlameBeam::headRadius(double hw) const {
  return hw * (1.26 + 0.06 * std::sin(13 * clipTime)) * std::min(clipTime / 0.1, 1.0) *
         (1 - endK());
}

// Half-height at s of a circle of radius R centred on c, with its rim made ragged by noise read
// along the angle. Columns R or more from the centre give 0, so the noise can raise the lobe but
// cannot lengthen it along the beam; fillBody relies on this for the columns behind the origin.
double ProceduralFlameBeam::lobe(double s, double R, double c, double k, double a) const {
  const double d = s - c;
  if (std::abs(d) >= R) return 0;
  const double theta = std::atan2(std::sqrt(R * R - d * d), d);
  const double m = std::abs(2 * fireValueNoise(12, theta * k + 2.5 * clipTime, 1.5 * clipTime) - 1);
  const double r =
      R * (a * (1 - m) * (1 - m) + 0.94 + 0.08 * fireValueNoise(11, 0.09 * s, 5 * clipTime));
  const double q = r * r - d * d;
  return q > 0 ? std::sqrt(q) : 0;
}

// Half-height of the beam at s texels from the origin, the same above and below the axis. It is
// the larger of the head's two lobes and the body, and is 0 where neither reaches. Negative s lies
// behind the origin, where only the head can show. hw must be above 0, as the body divides by it.
double ProceduralFlameBeam::profile(double s, double hw) const {
  double head = 0;
  const double R = headRadius(hw);
  if (R > 0) head = std::max(lobe(s, R, 0.35 * R, 5, 0.18), lobe(s, 0.62 * R, 1.15 * R, 7, 0.26));
  double body = 0;
  if (s >= 0) {
    // The body opens from 0.6 hw at the origin to its full hw at 3 hw; at 1.5 hw, e is 0.5 and the
    // height is 0.9 hw.
    const double e = 1 - std::clamp(s / (3 * hw), 0.0, 1.0);
    body = (0.6 + 0.4 * (1 - e * e)) * hw;
  }
  if (endK() > 0) {
    const double T = tip();
    // While ending, the last 2.5 hw before the tip round off to zero and nothing of the body
    // stands beyond it.
    body = s > T ? 0 : body * std::sqrt(std::clamp((T - s) / (2.5 * hw), 0.0, 1.0));
  }
  return std::max(head, body);
}

// Where an edge flame starts. While the beam ends, they gather in the 3 hw behind the retreating
// tip; otherwise they spread from 0.4 hw to the beam's end. The lower bound of 1 keeps the range
// positive on a very short beam.
double ProceduralFlameBeam::spawnS(double hw) {
  if (endK() > 0) return std::max(0.0, tip() - u() * 3 * hw);
  return 0.4 * hw + u() * std::max(1.0, len() - 0.4 * hw);
}

// Mean horizontal speed of pieces and sparks together in texels per second, or 0 when there are
// none.
double ProceduralFlameBeam::meanPieceVx() const {
  double sum = 0;
  for (const auto& p : pieces_) sum += p.vx;
  for (const auto& s : sparks_) sum += s.vx;
  const std::size_t count = pieces_.size() + sparks_.size();
  return count ? sum / double(count) : 0;
}

// --- Frame step --------------------------------------------------------------------------

void ProceduralFlameBeam::update(double dt) {
  elapsed_ += dt;
  // The peak has to be current before simulate runs, since the half-width, tip and visibility are
  // all derived from it.
  peakThickness_ = std::max(peakThickness_, thickness);
  simulate(dt);
  // The simulation above advances on every update; a refusal here only delays the picture, leaving
  // the last mesh to be drawn again.
  if (!gate_.tryRun(fx::simPhaseBudget(fx::fxHostOf(this)))) return;
  // Fill and build take turns, so one update never pays for both. A filled grid therefore shows
  // only after the next permitted run, and an invisible beam clears hasBody_ so that its old grid
  // is not built again.
  if (fillNext_)
    hasBody_ = visible() ? fillBody() : false;
  else
    build();
  fillNext_ = !fillNext_;
}

// Spawns while the beam is visible, then ages and moves what is alive. Particles already in the
// air go on after the beam has vanished, until their lives run out.
void ProceduralFlameBeam::simulate(double dt) {
  const double hw = halfWidth(), L = len();
  const bool vis = visible();
  const double E = endK(), T = tip();
  if (vis && dt > 0) {
    // The accumulator keeps the fraction between frames, so the rate holds at any frame time: 30 a
    // second at 60 frames a second spawns one every second frame, and a long frame spawns several.
    pieceAcc_ += dt * (E > 0 ? 70 : 30);
    while (pieceAcc_ >= 1) {
      pieceAcc_ -= 1;
      BeamPiece p{};
      // While ending, pieces break off within 2.5 hw behind the tip; otherwise they come from the
      // body beyond the first 1.5 hw.
      const double h =
          E > 0 ? std::max(0.0, T - u() * 2.5 * hw) : u() * std::max(1.0, L - 1.5 * hw) + 1.5 * hw;
      // Six in ten leave from the upper edge, since y grows downwards, and the -20 in vy below
      // gives both sides an upward bias.
      const double o = u() < 0.6 ? -1 : 1;
      p.x = originX / texel_ + dir * h;
      p.y = originY / texel_ + o * hw * (0.85 + 0.3 * u());
      p.vx = dir * (30 + 60 * u()) * 1.5;
      p.vy = (o * (15 + 35 * u()) - 20) * 1.5;
      p.radius = (3 + 4 * u()) * 1.5;
      p.life = 0.2 + 0.25 * u();
      p.heat = 0.55 + 0.2 * u();
      p.phase = 6.28 * u();
      p.age = 0;
      pieces_.push_back(p);
    }
    sparkAcc_ += 45 * dt;
    while (sparkAcc_ >= 1) {
      sparkAcc_ -= 1;
      BeamSpark s{};
      const double a = u() * L;
      const double o = u() < 0.6 ? -1 : 1;
      s.row = n(10);
      s.x = originX / texel_ + a * dir;
      s.y = originY / texel_ + o * hw * (0.7 + 0.4 * u());
      s.vx = dir * (40 + 90 * u()) * 1.5;
      s.vy = (o * (30 + 60 * u()) - 20) * 1.5;
      s.life = 0.3 + 0.35 * u();
      // The bound is kept at 1 or more, so that a row with a single frame still gives n a usable
      // range.
      s.frame = n(std::max(frameOfRow(s.row) - 1, 1));
      s.angle = 6.28 * u();
      s.spin = (u() - 0.5) * 8;
      s.size = (2.5 + 3.5 * u()) * 1.5;
      s.gains = kBeamSparkGains[std::size_t(n(4))];
      s.age = 0;
      sparks_.push_back(s);
    }
    spawnEdgeFlames(dt, hw);
    driveStamps(dt, hw, L);
  }

  const bool cutting = E > 0 || !vis;
  // Particles past the tip age faster. The added 12 * life * dt uses up a whole life in under a
  // twelfth of a second, however long that life is. An invisible beam sets the cut to -1, which
  // hurries whatever lies ahead of its origin.
  const double cut = vis ? T : -1;
  const double ox = originX / texel_;
  auto beyond = [&](double s) { return cutting && s > cut; };
  // Damping is given as the share of speed left after one second and raised to dt, so splitting a
  // second into more frames gives the same decay.
  const double blobDamp = std::pow(0.15, dt), flakeDamp = std::pow(0.1, dt);
  const double flakeSlow = std::pow(0.4, dt);
  for (auto& b : blobs_) {
    b.age += dt + (beyond(b.s) ? 12 * b.life * dt : 0);
    const double q = fireValueNoise(7, b.s / 22, 3 * elapsed_ + b.phase);
    b.vy = (b.vy + ((q - 0.5) * 600 - 40) * dt) * blobDamp;
    b.s += b.vs * dt;
    b.y += b.vy * dt;
  }
  // Blobs and flakes are also dropped 40 texels past the end, which covers a beam that has
  // shortened under them.
  std::erase_if(blobs_, [L](const Blob& b) { return b.age >= b.life || b.s > L + 40; });
  for (auto& f : flakes_) {
    f.age += dt + (beyond(f.s) ? 12 * f.life * dt : 0);
    const double q = fireValueNoise(8, f.s / 18, 4 * elapsed_ + 9 * f.tilt);
    f.vy = (f.vy + ((q - 0.5) * 400 - 40) * dt) * flakeDamp;
    f.vs *= flakeSlow;
    f.s += f.vs * dt;
    f.y += f.vy * dt;
  }
  std::erase_if(flakes_, [L](const Flake& f) { return f.age >= f.life || f.s > L + 40; });
  const double pieceDrag = std::pow(0.02, dt), sparkDrag = std::pow(0.08, dt);
  for (auto& p : pieces_) {
    // Pieces hold absolute positions, so they are converted to a distance along the beam before
    // being compared with the tip.
    p.age += dt + (beyond(dir * (p.x - ox)) ? 12 * p.life * dt : 0);
    const double qx = fireValueNoise(3, p.x / 45, 1.5 * elapsed_ + p.phase);
    const double qy = fireValueNoise(4, p.y / 45 + 7, 1.5 * elapsed_ + p.phase);
    p.vx = p.vx * pieceDrag + (qx - 0.5) * 1800 * dt;
    p.vy = p.vy * pieceDrag + (qy - 0.5) * 1800 * dt - 67.5 * dt;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
  }
  std::erase_if(pieces_, [](const BeamPiece& p) { return p.age >= p.life; });
  for (auto& s : sparks_) {
    s.age += dt + (beyond(dir * (s.x - ox)) ? 8 * s.life * dt : 0);
    const double q = fireValueNoise(5, s.x / 37.5, 2 * elapsed_ + s.angle);
    s.vx = s.vx * sparkDrag + (q - 0.5) * 1350 * dt;
    s.vy = s.vy * sparkDrag - 60 * dt;
    s.x += s.vx * dt;
    s.y += s.vy * dt;
  }
  std::erase_if(sparks_, [](const BeamSpark& s) { return s.age >= s.life; });
}

// Sheds blobs and flakes from the beam's outline, a little over half of them from the upper edge.
// Each starts at about the profile's height where it spawns and drifts outwards.
void ProceduralFlameBeam::spawnEdgeFlames(double dt, double hw) {
  // Flame size follows the beam's width within limits: a half-width of 75 texels gives 1, while 30
  // would give 0.4 and is held at 0.5.
  const double k = std::clamp(hw / 75, 0.5, 1.2);
  blobAcc_ += dt * (endK() > 0 ? 110 : 70);
  while (blobAcc_ >= 1) {
    blobAcc_ -= 1;
    const int side = u() < 0.55 ? -1 : 1;
    const double s = spawnS(hw);
    const double p = profile(s, hw);
    // Where the beam is almost flat, the spawn is given up. The accumulator has already been
    // charged, so the loop still ends.
    if (p < 3) continue;
    Blob b{};
    b.s = s;
    b.y = p * side * (1 + 0.06 * u());
    b.vs = (220 + 220 * u()) * 1.5;
    b.vy = side * (35 + 75 * u());
    b.radius = (5 + 5 * u()) * 1.5 * k;
    b.life = 0.25 + 0.2 * u();
    b.heat = 0.65 + 0.25 * u();
    b.phase = 50 * u();
    b.side = side;
    b.age = 0;
    blobs_.push_back(b);
  }
  flakeAcc_ += 45 * dt;
  while (flakeAcc_ >= 1) {
    flakeAcc_ -= 1;
    const int side = u() < 0.55 ? -1 : 1;
    const double s = spawnS(hw);
    const double p = profile(s, hw);
    if (p < 3) continue;
    Flake f{};
    f.s = s;
    f.row = n(10);
    f.y = p * side * (0.92 + 0.12 * u());
    f.vs = (70 + 120 * u()) * 1.5;
    f.vy = side * (10 + 34 * u());
    f.life = 0.28 + 0.22 * u();
    f.size = (7 + 4 * u()) * k;
    f.frame = n(std::max(frameOfRow(f.row) - 1, 1));
    f.tilt = (u() - 0.5) * 0.8;
    f.shade = u();
    f.age = 0;
    flakes_.push_back(f);
  }
}

// Moves the standing flame masks along the beam at 200 texels a second and feeds in new ones near
// the origin. Set 0 belongs to the upper edge and set 1 to the lower, as in stampFloorFlames.
void ProceduralFlameBeam::driveStamps(double dt, double hw, double L) {
  const auto* sets = edgeMasks();
  // Returning before the seeding flag is set lets a beam that began without masks seed its edges
  // once they are baked.
  if (!sets) return;
  const double start = 0.2 * hw, reach = L + (*sets)[0].w;
  const double spacing[2] = {0.5 * (*sets)[0].w, 0.62 * (*sets)[1].w};
  const int sides[2] = {-1, 1};
  // The first run lines both edges along their whole length, so the flames need not travel out
  // from the origin. Gaps vary from 0.6 to 1.4 of the spacing.
  if (!stampsSeeded_) {
    stampsSeeded_ = true;
    for (int e = 0; e < 2; ++e)
      for (double t = start; t < reach;) {
        stamps_.push_back({t, sides[e], u()});
        t += (0.6 + 0.8 * u()) * spacing[e];
      }
  }
  for (auto& st : stamps_) st.s += 200 * dt;
  // An ending beam gets no new stamps; those it has drift on and are hidden past the tip.
  if (endK() == 0)
    for (int e = 0; e < 2; ++e) {
      stampAcc_[std::size_t(e)] += 200 * dt;
      if (stampAcc_[std::size_t(e)] >= spacing[e]) {
        // Restarting between -0.2 and 0.4 of the spacing makes the next gap 0.6 to 1.2 of it, so
        // the flames do not line up evenly.
        stampAcc_[std::size_t(e)] = (0.6 * u() - 0.2) * spacing[e];
        stamps_.push_back({start, sides[e], u()});
      }
    }
  std::erase_if(stamps_, [reach](const Stamp& st) { return st.s > reach; });
}

// --- Fill ------------------------------------------------------------------------------

bool ProceduralFlameBeam::fillBody() {
  const double hw = halfWidth();
  if (hw < 6) return false;
  const int c0 = int(std::floor(originX / texel_)), c1 = int(std::floor(endX / texel_));
  const int r0 = int(std::lround(originY / texel_));
  const double R = headRadius(hw);
  // The big lobe is centred 0.35 R ahead with radius R, so it reaches exactly 0.65 R behind the
  // origin.
  const int back = int(std::ceil(0.65 * R));
  const int W = std::abs(c1 - c0) + back + 1;
  const double reach = std::max(1.06 * hw, R + 1);
  const auto* sets = edgeMasks();
  // A mask stands with 34% of its height sunk into the beam, so the other 66% must fit outside it.
  const double M = sets ? (*sets)[0].h * (1 - 0.34) + 1 : 0;
  const double margin = std::max(0.4 * hw, M);
  const int m = int(std::ceil(reach + margin));
  // The axis row has m + 1 rows on either side, one more than the flames are given: m = 100 makes
  // 203 rows with the axis at 101.
  const int H = 2 * m + 3, axis = m + 1;
  const std::size_t cells = std::size_t(W) * std::size_t(H);
  if (columnProfile_.size() < std::size_t(W)) columnProfile_.resize(std::size_t(W));
  // The buffers only ever grow. Later fills may use another stride, so bands and distances are
  // cleared below for the cells in use, while weights and heats are zeroed again by the blob pass
  // itself.
  if (band_.size() < cells) {
    band_.assign(cells, 0);
    distance_.assign(cells, 0);
    weight_.assign(cells, 0.f);
    heat_.assign(cells, 0.f);
  }
  if (bandLo_.size() < std::size_t(H)) {
    bandLo_.resize(std::size_t(H));
    bandHi_.resize(std::size_t(H));
    splatLo_.resize(std::size_t(H));
    splatHi_.resize(std::size_t(H));
  }
  std::fill(band_.begin(), band_.begin() + std::ptrdiff_t(cells), 0);
  // Empty cells keep distance 0, so the outline pass reads distances without testing the band.
  std::fill(distance_.begin(), distance_.begin() + std::ptrdiff_t(cells), 0);
  // A row starts with an inverted span, W to -1, which marks it empty and lets the passes widen it
  // with min and max.
  std::fill(bandLo_.begin(), bandLo_.begin() + H, W);
  std::fill(bandHi_.begin(), bandHi_.begin() + H, -1);
  gridW_ = W;  // the stride of the grids from now on
  for (int i = 0; i < W; ++i) columnProfile_[std::size_t(i)] = profile(i - back, hw);
  // The order sets who wins: the core writes without looking, while the masks and then the blobs
  // take only empty cells.
  fillCore(W, H, axis, hw);
  stampFloorFlames(W, H, axis, back);
  fillEdgeBlobs(W, H, axis, back);
  gridH_ = H;
  gridC0_ = c0;
  gridTop_ = r0 - axis;
  gridBack_ = back;
  gridAxis_ = axis;
  return true;
}

namespace {

// The core's band cell (band + 1) by the number of thresholds its value has passed, without a
// branch per threshold: the noise makes neighbouring cells fall either side of them at random.
std::uint8_t coreBandCell(double v) {
  // Cells run from 9 at the axis to 2 at the rim. A value of 0.5 has passed two thresholds and
  // gives 6; no value gives 7.
  static constexpr std::uint8_t kCells[7] = {9, 8, 6, 5, 4, 3, 2};
  return kCells[int(v >= 0.3) + int(v >= 0.46) + int(v >= 0.6) + int(v >= 0.72) + int(v >= 0.84) +
                int(v >= 0.95)];
}

constexpr int kCoreBuckets = 1024;

// Per bucket of depth (row distance over the column's half-height, 0 to 1) what the noise can
// do there: the noise term lies within +-0.05184 and the thresholds lie further apart than that
// span, so a bucket's band is either settled or one threshold decides between two.
struct CoreBucket {
  std::uint8_t known;  // the band cell whatever the noise, or 0
  std::uint8_t below, above;
  // Only meaningful when known is 0: values from here on take above, the others below.
  double threshold;
};

// Built on first use. The extra last entry serves a depth of exactly 1, where a row distance
// equals the column's half-height.
const std::array<CoreBucket, kCoreBuckets + 1>& coreBucketsByDepth() {
  static const std::array<CoreBucket, kCoreBuckets + 1> table = [] {
    std::array<CoreBucket, kCoreBuckets + 1> t{};
    static constexpr double kThresholds[6] = {0.3, 0.46, 0.6, 0.72, 0.84, 0.95};
    for (int k = 0; k <= kCoreBuckets; ++k) {
      // The lowest and highest value the bucket can yield, with a little slack. They lie about
      // 0.105 apart and the closest thresholds 0.11, so at most one falls between. Bucket 512
      // spans about 0.508 to 0.613: 0.6 decides between cells 6 and 5.
      const double lo = double(k) / kCoreBuckets - 0.0519 + 0.06 - 1e-9;
      const double hi = double(k + 1) / kCoreBuckets + 0.0519 + 0.06 + 1e-9;
      CoreBucket& c = t[std::size_t(k)];
      c.below = coreBandCell(lo);
      c.above = coreBandCell(hi);
      if (c.below == c.above) {
        c.known = c.below;
        continue;
      }
      for (const double th : kThresholds)
        if (th > lo && th <= hi) c.threshold = th;
    }
    return t;
  }();
  return table;
}

}  // namespace

// Fills the body from the axis outwards. A cell's band depends on its depth, the row distance over
// the column's half-height, shifted slightly by moving noise. Only cells whose bucket is undecided
// need the noise at all.
void ProceduralFlameBeam::fillCore(int W, int H, int axis, double hw) {
  const auto& buckets = coreBucketsByDepth();
  const double* profile = columnProfile_.data();
  // Columns of one half-height, in runs: along the body it is the same over hundreds of columns,
  // which then share their depth and bucket on every row.
  coreRuns_.clear();
  double P = 0;
  for (int j = 0; j < W;) {
    int k = j + 1;
    while (k < W && profile[k] == profile[j]) ++k;
    // Columns of zero height are left out, so the division by the run's profile below is never by
    // zero.
    if (profile[j] > 0) coreRuns_.push_back({j, k - 1, profile[j]});
    P = std::max(P, profile[j]);
    j = k;
  }
  // The noise of row i at column j is core_'s row noise with the scale and offset below. Every
  // row samples the same even columns, and a row's sample blends the same two lattice rows at
  // every column: each lattice row blended along the columns (the first half of a sample, in the
  // same order) is worked out once, leaving one blend a sample.
  const double xScale = 1 / (hw / 36 * 24), xOffset = -12 * clipTime;
  const float* const lattice = fireLattice(core_.seed).data();
  const std::size_t evens = std::size_t(W / 2 + 2);
  if (coreColumns_.size() < evens) coreColumns_.resize(evens);
  for (int c = 0; c <= W + 1; c += 2)
    coreColumns_[std::size_t(c / 2)] = fireNoiseAxis(c * xScale + xOffset);
  const FireNoiseAxis* const columns = coreColumns_.data();
  const int dMax = std::min(int(std::floor(P + 1)), std::max(axis, H - 1 - axis));
  const double rowScale = 7.5 * hw / 36;
  // Maps each of the 256 lattice rows to a slot in coreLines_, or -1 if no grid row needs it, so
  // only the rows in use are blended and stored.
  std::array<int, 256> lineOf;
  lineOf.fill(-1);
  int lines = 0;
  for (int i = std::max(axis - dMax, 0); i <= std::min(axis + dMax, H - 1); ++i) {
    const FireNoiseAxis r = fireNoiseAxis((i - axis) / rowScale);
    for (const std::size_t l : {r.i0, r.i1})
      if (lineOf[l] < 0) lineOf[l] = lines++;
  }
  if (coreLines_.size() < std::size_t(lines) * evens) coreLines_.resize(std::size_t(lines) * evens);
  for (std::size_t l = 0; l < 256; ++l) {
    if (lineOf[l] < 0) continue;
    double* const line = coreLines_.data() + std::size_t(lineOf[l]) * evens;
    const float* const row = lattice + l * 256;
    for (std::size_t k = 0; k < evens; ++k) {
      const double a = row[columns[k].i0], b = row[columns[k].i1];
      line[k] = a + (b - a) * columns[k].s;
    }
  }
  struct CoreRow {
    int index;
    std::uint8_t* band;
    const double *top, *bottom;
    double s;
  };
  // Rows the same distance above and below the axis share every depth; only their noise differs.
  for (int d = 0; d <= dMax; ++d) {
    CoreRow rows[2];
    int count = 0;
    for (const int i : {axis - d, axis + d}) {
      // Rows outside the grid are skipped, and at distance 0 both candidates are the axis itself,
      // which must be taken once.
      if (i < 0 || i >= H || (d == 0 && count == 1)) continue;
      CoreRow& row = rows[count++];
      row.index = i;
      row.band = band_.data() + std::size_t(i) * std::size_t(W);
      const FireNoiseAxis r = fireNoiseAxis((i - axis) / rowScale);
      row.top = coreLines_.data() + std::size_t(lineOf[r.i0]) * evens;
      row.bottom = coreLines_.data() + std::size_t(lineOf[r.i1]) * evens;
      row.s = r.s;
    }
    int lo = W, hi = -1;
    for (const CoreRun& run : coreRuns_) {
      if (d > run.profile) continue;
      const double depth = d / run.profile;
      const CoreBucket& bucket = buckets[std::size_t(depth * kCoreBuckets)];
      lo = std::min(lo, run.first);
      hi = std::max(hi, run.last);
      if (bucket.known) {
        for (int r = 0; r < count; ++r)
          std::fill(rows[r].band + run.first, rows[r].band + run.last + 1, bucket.known);
        continue;
      }
      for (int r = 0; r < count; ++r) {
        const CoreRow& row = rows[r];
        auto even = [&row](int k) { return row.top[k] + (row.bottom[k] - row.top[k]) * row.s; };
        for (int j = run.first; j <= run.last; ++j) {
          const int k = j >> 1;
          // Odd columns take the mean of their even neighbours, which halves the samples; the even
          // columns reach past W so the last odd one has a right neighbour.
          const double noise = (j & 1) == 0 ? even(k) : (even(k) + even(k + 1)) * 0.5;
          const double f = std::abs(2 * noise - 1);
          // At depth 0.5, noise of 0.5 gives f = 0 and v = 0.612, which passes 0.6 and takes cell
          // 5; noise of 1 gives f = 1 and v = 0.508, which stays at 6.
          const double v = depth + (0.5 - f) * 0.576 * 0.18 + 0.06;
          row.band[j] = v >= bucket.threshold ? bucket.above : bucket.below;
        }
      }
    }
    for (int r = 0; r < count; ++r) {
      const std::size_t i = std::size_t(rows[r].index);
      bandLo_[i] = std::min(bandLo_[i], lo);
      bandHi_[i] = std::max(bandHi_[i], hi);
    }
  }
}

// Stands the animated masks on the beam's outline, upright above the axis and flipped below it.
// Each mask column follows the profile at its own place, so the flames bend with the head and the
// tapering tip.
void ProceduralFlameBeam::stampFloorFlames(int W, int H, int axis, int back) {
  const auto* sets = edgeMasks();
  if (!sets || stamps_.empty()) return;
  const double T = tip();
  // Raw pointers: the byte stores would otherwise make every vector reload its data.
  std::uint8_t* const band = band_.data();
  std::int32_t* const bandLo = bandLo_.data();
  std::int32_t* const bandHi = bandHi_.data();
  for (const auto& st : stamps_) {
    if (st.s > T) continue;
    const MaskSet& set = (*sets)[st.side < 0 ? 0 : 1];
    const int Wm = set.w, Hm = set.h;
    // Plays 12 frames a second, offset by the stamp's phase: clipTime 1 with phase 0.5 gives 22,
    // which wraps to frame 2. The correction below covers a negative clipTime.
    int frame = int(std::floor(12 * clipTime + 20 * st.phase)) % 20;
    if (frame < 0) frame += 20;
    const std::uint8_t* const mask = set.masks[std::size_t(frame)].data();
    const auto& spans = set.spans[std::size_t(frame)];
    const int x = int(std::lround(st.s));
    // The mask's columns inside the grid, in blocks of neighbouring columns that stand on the
    // same base (along the body, the whole mask): a block goes row by row, as the grid lies.
    const int jEnd = std::min(Wm, W - back - x);
    for (int ja = std::max(0, -back - x); ja < jEnd;) {
      const int ca = back + x + ja;
      const double p = columnProfile_[std::size_t(ca)];
      if (p < 2 || spans[std::size_t(ja)][0] < 0) {
        ++ja;
        continue;
      }
      const int base = int(std::lround(p - 0.34 * Hm));
      int first = spans[std::size_t(ja)][0], last = spans[std::size_t(ja)][1];
      int jb = ja + 1;
      for (; jb < jEnd; ++jb) {
        const auto& span = spans[std::size_t(jb)];
        const double q = columnProfile_[std::size_t(back + x + jb)];
        if (span[0] < 0 || q < 2 || int(std::lround(q - 0.34 * Hm)) != base) break;
        first = std::min(first, int(span[0]));
        last = std::max(last, int(span[1]));
      }
      // Mask row k lands on grid row top - side k; only the rows inside the grid.
      const int top = axis + st.side * (Hm + base - 1);
      const int kLo = std::max(first, st.side > 0 ? top - H + 1 : -top);
      const int kHi = std::min(last, st.side > 0 ? top : H - 1 - top);
      const int width = jb - ja;
      for (int k = kLo; k <= kHi; ++k) {
        const std::uint8_t* const cells = mask + std::size_t(k * Wm + ja);
        // Trims the empty ends of the row. The backward scan needs no bound, because a already
        // stands on a filled cell.
        int a = 0, z = width - 1;
        while (a <= z && !cells[a]) ++a;
        if (a > z) continue;
        while (!cells[z]) --z;
        const int r = top - st.side * k;
        std::uint8_t* const row = band + std::size_t(r * W + ca);
        // An earlier stamp and the core win: only empty cells take the mask's band.
        // Without a branch, which the mix of filled and empty cells would keep mispredicting.
        for (int j = a; j <= z; ++j)
          row[j] = std::uint8_t(row[j] | (cells[j] & std::uint8_t(-int(row[j] == 0))));
        // Every filled cell of a row already lies inside its span.
        bandLo[r] = std::min(bandLo[r], ca + a);
        bandHi[r] = std::max(bandHi[r], ca + z);
      }
      ja = jb;
    }
  }
}

// Adds a soft round kernel to the weight and heat grids, clipped to the grid. Heat is summed times
// weight, so heat over weight later gives the mean temperature where splats overlap. The splat
// spans must cover what is written, since only they are cleared afterwards.
void ProceduralFlameBeam::splat(int W, int H, double x, double y, double r, double temp) {
  if (r < 0.6) return;
  const FireKernel& k = fireKernel(r);
  const int half = k.half, side = 2 * half + 1;
  const int cx = int(std::lround(x)), cy = int(std::lround(y));
  for (int i = std::max(-half, -cy); i <= std::min(half, H - cy - 1); ++i) {
    const int s = k.span[std::size_t(i + half)];
    if (s < 0) continue;
    const int j0 = std::max(-s, -cx), j1 = std::min(s, W - cx - 1);
    if (j1 < j0) continue;
    const std::size_t row = std::size_t(cy + i);
    splatLo_[row] = std::min(splatLo_[row], cx + j0);
    splatHi_[row] = std::max(splatHi_[row], cx + j1);
    for (int j = j0; j <= j1; ++j) {
      const float w = k.weights[std::size_t((i + half) * side + j + half)];
      const std::size_t cell = row * std::size_t(W) + std::size_t(cx + j);
      weight_[cell] += w;
      heat_[cell] += w * float(temp);
    }
  }
}

// Draws each blob as four overlapping splats and turns the summed weights into ragged-edged bands
// where the core and masks left room.
void ProceduralFlameBeam::fillEdgeBlobs(int W, int H, int axis, int back) {
  if (blobs_.empty()) return;
  // The weight and heat grids are all zero here: each fill clears the spans it splatted before
  // it returns, a small part of the grid.
  std::fill(splatLo_.begin(), splatLo_.begin() + H, W);
  std::fill(splatHi_.begin(), splatHi_.begin() + H, -1);
  for (const auto& b : blobs_) {
    const double e = b.age / b.life;
    // A blob grows in over the first 15% of its life, holds its size until 30%, then shrinks to
    // nothing.
    const double g =
        b.radius * std::min(e / 0.15, 1.0) * (e < 0.3 ? 1 : std::pow(1 - (e - 0.3) / 0.7, 1.2));
    if (g < 1) continue;
    // The splats trail back towards the axis, steeper above it (slope -0.5) than below (0.2). The
    // smallest leads with 0.25 g and the largest, g, sits 2.7 g behind, which makes a pointed
    // tongue.
    const double m = b.side * 0.35 - 0.15;
    const double norm = std::sqrt(1 + m * m);
    const double ux = 1 / norm, uy = m / norm;
    for (int j = 0; j < 4; ++j) {
      const double heat = std::max(0.12, 0.05 * j + b.heat * (1 - 0.5 * e));
      const double off = 0.9 * j * g;
      splat(W, H, b.s + back - ux * off, b.y + axis - uy * off, (0.25 + 0.25 * j) * g, heat);
    }
  }
  for (int i = 0; i < H; ++i) {
    const int lo = splatLo_[std::size_t(i)], hi = splatHi_[std::size_t(i)];
    if (hi < lo) continue;
    blobA_.reset(0.13333333333333333, -20 * clipTime, i / 6.0 + 3 * clipTime);
    blobB_.reset(0.26666666666666666, -28 * clipTime, i / 3.0 + 5 * clipTime);
    for (int j = lo; j <= hi; ++j) {
      const std::size_t cell = std::size_t(i * W + j);
      const double w = weight_[cell];
      // The lower limit on the weight also keeps the division by w below away from zero.
      if (w < 0.3 || band_[cell]) continue;
      const double h = 0.65 * blobA_.at(j) + 0.35 * blobB_.at(j);
      const double l = std::abs(2 * h - 1);
      // The noise moves the cut-off between about 0.20 and 0.70, so the rim frays where the weight
      // thins out. A mean heat of 0.7 with h = 0.5 gives floor(6.3) + 1, cell 7.
      const double threshold = ((1 - std::pow(1 - l, 3)) * 1.1 + 0.45) * 0.45;
      if (w < threshold) continue;
      band_[cell] = std::uint8_t(
          int(std::floor(9 * std::clamp(heat_[cell] / w + (h - 0.5) * 0.08, 0.0, 0.999))) + 1);
      bandLo_[std::size_t(i)] = std::min(bandLo_[std::size_t(i)], j);
      bandHi_[std::size_t(i)] = std::max(bandHi_[std::size_t(i)], j);
    }
    // The clearing must cover the entire splatted span, including cells that were rejected, or
    // their weight would leak into the next fill.
    std::fill(weight_.begin() + std::ptrdiff_t(i * W + lo),
              weight_.begin() + std::ptrdiff_t(i * W + hi + 1), 0.f);
    std::fill(heat_.begin() + std::ptrdiff_t(i * W + lo),
              heat_.begin() + std::ptrdiff_t(i * W + hi + 1), 0.f);
  }
}

// --- Build ---------------------------------------------------------------------------------

void ProceduralFlameBeam::build() {
  mesh_.beginMesh();
  if (hasBody_) {
    pushOutlined(gridW_, gridH_, gridC0_, gridTop_, gridBack_);
    mesh_.flushRun();
  }
  for (const auto& p : pieces_) {
    const double e = p.age / p.life;
    const double fade = e < 0.1 ? 1 : std::pow(1 - (e - 0.1) / 0.9, 1.4);
    const std::uint32_t colour =
        ramp_[std::size_t(std::floor(9 * std::clamp(p.heat * (1 - 0.55 * e), 0.0, 0.999)))];
    const double r = p.radius * fade;
    // A big enough piece gets a rim two texels wide by laying a smaller disc over one in the
    // outline colour; below 3 there would be too little colour left inside.
    if (r >= 3) {
      disc(outline_, p.x, p.y, r);
      disc(colour, p.x, p.y, r - 2);
    } else {
      disc(colour, p.x, p.y, r);
    }
  }
}

// Builds a disc from one quad per texel row, with the right and bottom edges exclusive. A radius
// of 3 is 7 texels wide in the middle and 1 at the top and bottom rows.
void ProceduralFlameBeam::disc(std::uint32_t colour, double cx, double cy, double r) {
  if (r < 0.6) return;
  const int x = int(std::lround(cx)), y = int(std::lround(cy));
  const int ext = int(std::ceil(r));
  for (int i = -ext; i <= ext; ++i) {
    const double q = r * r - i * i;
    if (q < 0) continue;
    const int half = int(std::lround(std::sqrt(q)));
    mesh_.pushQuad(x - half, y + i, x + half + 1, y + i + 1, colour);
  }
}

// --- Draw ----------------------------------------------------------------------------------

void ProceduralFlameBeam::render(QPainter& painter) {
  // Tells the gate about the draw before the early return, so a missing sprite sheet does not
  // withhold it.
  gate_.drawn();
  if (mesh_.vertexCount() > 0)
    fx::SquareFill::fillCellRuns(painter, mesh_.positions(), mesh_.colours(), mesh_.vertexCount());
  const QImage sheet = fx::fireSparkSheet();
  if (sheet.isNull()) return;
  fx::ParticleOptions opt;
  opt.minTexels = 4;
  for (const auto& f : flakes_) {
    const double e = f.age / f.life;
    const double q = f.size * std::min(e / 0.12, 1.0) * std::pow(1 - e, 0.7);
    if (q < 4) continue;
    // A recoloured beam tints its flakes from its own ramp, from hot to cool with age; otherwise
    // the gains do this. The two exclude each other, so the unused one is reset.
    if (recolor_) {
      const int idx = std::clamp(int(std::lround(8.5 - 6 * e - 2 * f.shade)), 1, 8);
      opt.tint = QColor::fromRgba(ramp_[std::size_t(idx)]);
      opt.gains = std::nullopt;
    } else {
      opt.tint = std::nullopt;
      opt.gains =
          kFlakeGains[std::size_t(std::clamp(int(std::lround(2.4 * e - 0.8 * f.shade)), 0, 2))];
    }
    // Flakes point along their flight and are placed from the current origin, while the sparks
    // below are placed by absolute texels and do not follow the beam.
    fx::drawParticle(painter, sheet, f.frame, this, f.row, std::atan2(f.vy, dir * f.vs) + f.tilt,
                     originX + dir * f.s * texel_, originY + f.y * texel_, size_, q * texel_, opt);
  }
  opt.tint = sparkTint_ ? std::optional(QColor::fromRgba(*sparkTint_)) : std::nullopt;
  for (const auto& s : sparks_) {
    opt.gains = sparkTint_ ? std::nullopt : std::optional(s.gains);
    fx::drawParticle(painter, sheet, s.frame, this, s.row, s.angle + s.spin * s.age, s.x * texel_,
                     s.y * texel_, size_, s.size * (1 - 0.6 * s.age / s.life) * texel_, opt);
  }
}

// --- Edge masks ----------------------------------------------------------------------------

const std::vector<ProceduralFlameBeam::MaskSet>* ProceduralFlameBeam::edgeMasks() {
  return edgeMaskSlot().get();
}

void ProceduralFlameBeam::clearEdgeMasksForTests() {
  edgeMaskSlot().reset();
}

// Shrinks 20 cells of the sheet, from the ninth on, into masks of ramp indices at two scales, the
// larger first for the upper edge. Returns false without touching the masks already stored when
// the sheet is too small or has no pixel of at least half opacity.
bool ProceduralFlameBeam::bakeEdgeMasksFrom(const QImage& sheet) {
  constexpr int kCellW = 530, kCellH = 320, kFirst = 8, kFrames = 20;
  // A sheet without all 28 cells bakes nothing rather than read outside the image.
  if (sheet.width() < 8 * kCellW || sheet.height() < ((kFirst + kFrames + 7) / 8) * kCellH)
    return false;
  const QImage px = sheet.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (px.isNull()) return false;
  auto pixel = [&](int f, int x, int y) {
    const uchar* row = px.constScanLine((f / 8) * kCellH + y);
    return row + std::size_t(((f % 8) * kCellW + x) * 4);
  };
  // One bounding box over all the frames keeps them aligned, so the flame does not jump as the
  // animation plays.
  int x0 = kCellW, x1 = -1, y0 = kCellH, y1 = -1;
  for (int f = kFirst; f < kFirst + kFrames; ++f)
    for (int y = 0; y < kCellH; ++y)
      for (int x = 0; x < kCellW; ++x)
        if (pixel(f, x, y)[3] >= 128) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
  if (x1 < 0) return false;
  auto sets = std::make_unique<std::vector<MaskSet>>();
  for (const double sigma : {0.52, 0.4}) {
    // Texels per sheet pixel: 0.52 gives about 0.251, so one texel covers about four pixels each
    // way and a full 530-pixel cell would become 134 texels.
    const double c = sigma * 256 / 530;
    MaskSet set;
    set.w = int(std::ceil((x1 - x0 + 1) * c));
    set.h = int(std::ceil((y1 - y0 + 1) * c));
    for (int f = kFirst; f < kFirst + kFrames; ++f) {
      std::vector<std::uint8_t> mask(std::size_t(set.w * set.h), 0);
      for (int k = 0; k < set.h; ++k) {
        const int py0 = y0 + int(std::floor(k / c));
        const int py1 = std::min(y1, y0 + int(std::ceil((k + 1) / c)) - 1);
        for (int l = 0; l < set.w; ++l) {
          const int pxa = x0 + int(std::floor(l / c));
          const int pxb = std::min(x1, x0 + int(std::ceil((l + 1) / c)) - 1);
          int n = 0, o = 0;
          double r = 0, g = 0, b = 0;
          for (int y = py0; y <= py1; ++y)
            for (int x = pxa; x <= pxb; ++x) {
              ++n;
              const uchar* p = pixel(f, x, y);
              if (p[3] < 128) continue;
              ++o;
              r += p[0];
              g += p[1];
              b += p[2];
            }
          // A texel is filled when at least half its pixels are opaque. This also skips empty
          // blocks, so the averages below never divide by zero.
          if (n == 0 || 2 * o < n) continue;
          r /= o;
          g /= o;
          b /= o;
          int best = 0;
          double bestD = 1e300;
          for (int i = 0; i < 9; ++i) {
            const QRgb rc = kFireRamp[std::size_t(i)];
            const double d = (qRed(rc) - r) * (qRed(rc) - r) + (qGreen(rc) - g) * (qGreen(rc) - g) +
                             (qBlue(rc) - b) * (qBlue(rc) - b);
            if (d < bestD) {
              bestD = d;
              best = i;
            }
          }
          // The nearest ramp colour is stored plus 1, since 0 means empty. It is matched against
          // the plain ramp; each beam applies its own recolour later.
          mask[std::size_t(k * set.w + l)] = std::uint8_t(best + 1);
        }
      }
      // First and last filled mask row of each column, or -1 for an empty one, which lets the
      // stamping skip columns and rows without reading the mask.
      std::vector<std::array<std::int16_t, 2>> spans(std::size_t(set.w), {-1, -1});
      for (int l = 0; l < set.w; ++l)
        for (int k = 0; k < set.h; ++k)
          if (mask[std::size_t(k * set.w + l)]) {
            auto& sp = spans[std::size_t(l)];
            if (sp[0] < 0) sp[0] = std::int16_t(k);
            sp[1] = std::int16_t(k);
          }
      set.masks.push_back(std::move(mask));
      set.spans.push_back(std::move(spans));
    }
    sets->push_back(std::move(set));
  }
  // Stored only once both scales are complete, so a beam never sees half a bake.
  edgeMaskSlot() = std::move(sets);
  return true;
}

// Does nothing when the masks exist. If the sheet does not load, they stay absent and beams burn
// without stamps; a later call tries again.
QCoro::Task<> ProceduralFlameBeam::bakeFlameBeamEdgeMasks(ImageCache& cache) {
  if (edgeMasks()) co_return;
  const QImage sheet = co_await cache.load(QStringLiteral("fx/floor_fire_sheet.png"));
  if (sheet.isNull()) co_return;
  bakeEdgeMasksFrom(sheet);
}

}  // namespace grivvet::game
