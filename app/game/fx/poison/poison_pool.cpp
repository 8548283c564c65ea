/*
 * Simulates a puddle of poison as drops and blobs on a grid of square cells and turns it into
 * coloured runs for drawing. A join puts its spots into the latest pool or starts a new one; each
 * spot pours drops, the drops land as blobs, and the blobs' summed field decides which cells are
 * wet. Motion advances per update while the raster is rebuilt at a lower rate, so domes and the
 * foot layers read the colours of the last rebuild. Both grids must hold zeros outside the marked
 * row spans, because clearing and recycling touch nothing else.
 */
#include "fx/poison/poison_pool.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "canvas/bump_splat.h"
#include "canvas/ellipse_tone_bands.h"
#include "canvas/equal_run.h"
#include "components/ellipse_shadow.h"
#include "engine/position_component.h"
#include "engine/sprite.h"
#include "fx/edge_glow.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_host.h"
#include "fx/poison/poison_bubble_swarm.h"

namespace grivvet::fx {

using namespace poison_pool;

namespace {

// Ground depth to grid rows: 100 units of depth in the simulation cover 27 rows, which makes a
// round blob a flat ellipse on screen.
constexpr double kSquash = 0.27;
// Both reaches are in cells from a spot's origin and are multiplied by the spot's radiusMul. Drops
// land within 92 % of the blob reach, which leaves a new blob room to slide.
constexpr double kDropReach = 146.0224;
constexpr double kBlobReach = 158.72;
// Shared by the pool's fade and the shrinking of a dead spot's blobs, so that both end together.
constexpr double kExitSeconds = 1.4;

Component::Ref<PoisonPool>& lastPool() {
  static Component::Ref<PoisonPool> ref;
  return ref;
}

}  // namespace

// --- Field
// ----------------------------------------------------------------------------------------

PoisonPoolField* PoisonPoolField::last() {
  // The reference can outlive the pool it names, so a null result is normal and means there is
  // nothing to join.
  PoisonPool* pool = lastPool().get();
  return pool ? pool->field() : nullptr;
}

bool PoisonPoolField::covers(QPointF point) const {
  // Only the horizontal distance counts, edge included: with a size of 140, a point 70 to the side
  // is covered whatever its y.
  return std::abs(point.x() - centre_.x()) <= size_ / 2;
}

bool PoisonPoolField::anyAlive() const {
  // One living member keeps the whole pool going. An empty test counts as dead, and so does an
  // empty list.
  return std::any_of(tests_.begin(), tests_.end(), [](const auto& t) { return t && t(); });
}

bool PoisonPoolField::isLive() const {
  // A field whose tests have all failed is not live even while its pool still fades out, so a join
  // at that moment starts a new pool.
  if (!pool_ || pool_->isRemoving() || pool_->isRemoved()) return false;
  return anyAlive();
}

// Reuses the last pool when it is live, has the same parent and covers the point; then `scale` and
// `size` have no effect, since the grid was fixed when that pool was made. The join's own test is
// added to the field and also given to its spots, so one member's blobs can shrink while the
// others stay.
PoisonPoolField* PoisonPoolField::join(Component& parent, QPointF at,
                                       const std::vector<QPointF>& spots, double scale, double size,
                                       JoinOptions options) {
  PoisonPoolField* field = last();
  if (!field || !field->isLive() || field->parent_ != &parent || !field->covers(at)) {
    auto made = std::unique_ptr<PoisonPoolField>(new PoisonPoolField(parent, at, size));
    PoisonPoolField* raw = made.get();
    Component* host = &parent;
    auto fighters = [host] {
      std::vector<PositionComponent*> out;
      for (const auto& c : host->children())
        if (asFxFighter(c.get()))
          if (auto* p = dynamic_cast<PositionComponent*>(c.get())) out.push_back(p);
      return out;
    };
    // The raw field pointer in the test stays valid because the pool takes ownership of the field
    // just below. A scale of 140 gives a width of about 169.4, or cells of about 0.66.
    auto pool = std::make_unique<PoisonPool>([raw] { return raw->anyAlive(); }, at, fighters, size,
                                             scale * 1.5 / 1.24);
    raw->pool_ = pool.get();
    pool->field_ = std::move(made);
    lastPool() = parent.add(std::move(pool));
    field = raw;
  }

  std::function<bool()> test;
  if (options.alive) {
    test = options.alive;
  } else if (options.member) {
    // Held as a Ref rather than a bare pointer, since the test goes on being called after the
    // member may have gone.
    Component::Ref<Component> member(options.member);
    // Alive from the join (still loading or waiting to mount) until it leaves the scene.
    test = [member] {
      Component* m = member.get();
      return m && !m->isRemoving() && !m->isRemoved();
    };
  } else {
    // With neither a test nor a member the spots are dead from the start: they still pour, but
    // their blobs shrink as soon as they land.
    test = [] { return false; };
  }
  field->tests_.push_back(test);
  for (QPointF spot : spots) {
    if (field->pool_->isRemoving() || field->pool_->isRemoved()) break;
    field->pool_->addSpot(spot, test, options.dropHeight, options.spotScale);
  }
  return field;
}

// --- Pool
// -----------------------------------------------------------------------------------------

namespace {

// Half the spread of spots plus 187.2896 cells (1.18 times kBlobReach) and a margin of 6 on each
// side; the second argument of max is the same sum for a size of zero. Size 0 gives 387 columns.
int gridColumns(double size, double texel) {
  const double half = std::max(size / texel / 2 + 187.2896 + 6, 193.2896);
  return int(std::ceil(2 * half));
}

int gridRows(double size, double texel) {
  const double half = std::max(size / texel / 2 + 187.2896 + 6, 193.2896);
  // The same half extent squashed to rows, with 8 spare: size 0 gives 105 + 8 = 113 rows.
  return int(std::ceil(2 * half * kSquash)) + 8;
}

}  // namespace

// Takes and returns two blocks of the byte size that a pool of this scale and size needs, with the
// rows it will use already written. The texel and grid formulas here must stay equal to those of
// join and the constructor, or the warmed blocks will not match.
void PoisonPoolField::warmGrids(double scale, double size) {
  // As join makes a pool's width of its scale.
  const double texel = scale * 1.5 / 1.24 / 256;
  // Written as negated comparisons so that a NaN is turned away along with zero and negative
  // values.
  if (!(texel > 0) || !(size > 0)) return;
  const int columns = gridColumns(size, texel), rows = gridRows(size, texel);
  const std::size_t bytes = std::size_t(columns) * std::size_t(rows) * 4;
  // A blob stays within its reach of its spot, and the spots lie on the centre's row; a pool's
  // later spots spread along the rows, so the rows are warmed whole.
  const int reach = int(std::ceil(kBlobReach * kSquash)) + 6;
  // With 113 rows the reach is 43 + 6 = 49, so rows 7 to 105 around the middle row 56 are written.
  const int first = std::max(0, rows / 2 - reach), last = std::min(rows, rows / 2 + reach + 1);
  // The field and the colours: grids of four-byte cells of the same size, both taken before
  // either is kept (a kept one would be taken again).
  const zeroed_cells::Block grids[2] = {zeroed_cells::take(bytes), zeroed_cells::take(bytes)};
  for (const zeroed_cells::Block& grid : grids) {
    auto* cells = static_cast<std::uint32_t*>(grid.data);
    // Writing zeros touches the memory and also leaves the block zeroed, as it must be when it is
    // recycled.
    std::fill(cells + std::size_t(first) * std::size_t(columns),
              cells + std::size_t(last) * std::size_t(columns), 0u);
    zeroed_cells::recycle(grid);
  }
}

// The width spans 256 cells, and the grid is laid so that its middle falls on `centre`. Rows start
// unmarked, which is written as lo = w_ and hi = -1, so the first min and max in a mark set both
// ends.
PoisonPool::PoisonPool(std::function<bool()> alive, QPointF centre, Fighters fighters, double size,
                       double width)
    : alive_(std::move(alive)),
      fighters_(std::move(fighters)),
      cx_(centre.x()),
      cy_(centre.y()),
      width_(width),
      texel_(width / 256),
      w_(gridColumns(size, width / 256)),
      h_(gridRows(size, width / 256)),
      ox_(centre.x() - w_ / 2.0 * texel_),
      oy_(centre.y() - h_ / 2.0 * texel_),
      f_(std::size_t(w_) * h_),
      color_(std::size_t(w_) * h_),
      rowLo_(std::size_t(h_), w_),
      rowHi_(std::size_t(h_), -1) {
  setPriority(-3);
  runs_.originX = ox_;
  runs_.originY = oy_;
  runs_.texel = texel_;
}

PoisonPool::~PoisonPool() {
  // Only the rows the last rebuild marked hold anything: cleared, the grids go to the next pool.
  for (int r = 0; r < h_; ++r) {
    const int lo = rowLo_[std::size_t(r)], hi = rowHi_[std::size_t(r)];
    if (hi < lo) continue;
    std::fill(f_.data() + index(lo, r), f_.data() + index(hi, r) + 1, 0.f);
    std::fill(color_.data() + index(lo, r), color_.data() + index(hi, r) + 1, 0u);
  }
  f_.recycle();
  color_.recycle();
}

// Turns a scene point into ground units around the pool's centre: a point 27 cells below it lies
// at depth 100. The drops and blobs of the pour share one Spot, so its alive test governs them
// together.
void PoisonPool::addSpot(QPointF point, std::function<bool()> alive, double dropHeight,
                         double radiusMul) {
  auto spot = std::make_shared<Spot>(Spot{std::move(alive), radiusMul});
  pourAt(spot, (point.x() - cx_) / texel_, (point.y() - cy_) / texel_ / kSquash,
         dropHeight / texel_);
}

void PoisonPool::pourAt(const std::shared_ptr<Spot>& spot, double u0, double v0, double height) {
  // Even a pour from no height falls from a few cells up, so its drops are seen before they land.
  const double h = std::max(height, 10.0);
  struct Group {
    int count;
    double jitter, zBase, zSpan, speedBase, speedSpan, vzBase, vzSpan, rBase, rSpan, gBase, gSpan;
  };
  // 36 drops per spot: 14 heavy ones in a narrow column already falling at 300 to 500 cells a
  // second, and 22 small ones thrown wider, some of them upwards at first. Heights are fractions
  // of the drop height; the last two pairs set the landing radius and how many times it grows.
  static constexpr Group kGroups[] = {
      {14, 24, 0.55, 0.35, 10, 26, -300, -200, 12, 8, 3.4, 1.4},
      {22, 20, 0.8, 0.3, 70, 150, -40, 200, 2.5, 3.5, 2.2, 1.2},
  };
  for (const Group& g : kGroups)
    for (int i = 0; i < g.count; ++i) {
      // Separate declarators keep the draws in a fixed order, so the same random sequence gives
      // the same pour.
      const double r1 = u(), r2 = u(), r3 = u(), r4 = u(), r5 = u(), r6 = u(), r7 = u(), r8 = u();
      const double a = r1 * 2 * std::numbers::pi;
      const double speed = g.speedBase + g.speedSpan * r2;
      poison_pool::Drop d;
      d.spot = spot;
      d.originX = u0;
      d.originY = v0;
      d.x = u0 + (r3 - 0.5) * g.jitter;
      d.y = v0 + (r4 - 0.5) * g.jitter;
      d.z = (g.zBase + g.zSpan * r5) * h;
      d.vx = std::cos(a) * speed;
      d.vy = std::sin(a) * speed;
      d.vz = g.vzBase + g.vzSpan * r6;
      // For a heavy drop the radius is 12 to 20 and the growth 3.4 to 4.8, so its blob heads for
      // 40.8 to 96 cells.
      d.landR = g.rBase + g.rSpan * r7;
      d.spread = g.gBase + g.gSpan * r8;
      drops_.push_back(d);
    }
}

void PoisonPool::pulse() {
  // The flare drops by 2.2 a second in update, so it is gone after about 0.45 s. A second pulse
  // restarts it at 1 rather than adding to it.
  pulse_ = 1;
  for (int i = 0; i < 4; ++i) spawnDome();
}

// Exit progress, 0 until the exit starts and then rising to 1 over kExitSeconds; the raster fade
// and the sinking feet both follow it.
double PoisonPool::exitK() const {
  if (!exitAt_) return 0;
  return std::clamp((age_ - *exitAt_) / kExitSeconds, 0.0, 1.0);
}

// Gives each fighter present at the mount a layer in front of it. The first layer also draws the
// falling drops and the nearer risers, so with no fighters those are not drawn.
void PoisonPool::onMount() {
  if (!fighters_) return;
  for (PositionComponent* fighter : fighters_()) {
    auto front = std::make_unique<PoisonFront>(this, fighter);
    front->setPriority(fighter->priority() + 1);
    fronts_.push_back(front.get());
    if (parent()) parent()->add(std::move(front));
  }
}

void PoisonPool::onRemove() {
  // The fronts are siblings in the parent, not children of the pool, so they have to be removed by
  // hand.
  for (PoisonFront* front : fronts_) front->removeFromParent();
  fronts_.clear();
  runs_.clear();
}

void PoisonPool::update(double dt) {
  age_ += dt;
  if (!exitAt_) {
    const bool alive = alive_ && alive_();
    // The first 1.2 s are exempt, which gives the pour time to land and a join time to register
    // its test. Once set, exitAt_ stays set, even if a test turns true again; a pool dead from
    // birth is removed at about 2.6 s.
    if (!alive && age_ > 1.2) exitAt_ = age_;
  }
  if (exitAt_ && age_ - *exitAt_ >= kExitSeconds) {
    removeFromParent();
    return;
  }
  pulse_ = std::max(0.0, pulse_ - 2.2 * dt);
  simulate(dt);
  resolveClock_ += dt;
  const double k = exitK();
  // The raster is the costly part, so a settled pool is rebuilt at most 12 times a second, and 30
  // while drops fall, at the start and during the exit.
  const double rate = (!drops_.empty() || age_ < 1.4 || k > 0) ? 30 : 12;
  if (resolveClock_ >= 1 / rate) {
    resolveClock_ = 0;
    resolve(k);
  }
}

// One step in cells and seconds: drops fall and become blobs, blobs slide and grow or shrink, then
// domes swell and burst into rings and risers. Drops are handled first so that a fresh blob
// already moves in the step it lands.
void PoisonPool::simulate(double dt) {
  for (poison_pool::Drop& d : drops_) {
    // The speed changes before the height does, so the drop moves with the speed at the end of the
    // step.
    d.vz -= 1400 * dt;
    d.z += d.vz * dt;
    d.x += d.vx * dt;
    d.y += d.vy * dt;
  }
  std::erase_if(drops_, [&](poison_pool::Drop& d) {
    if (d.z > 0) return false;
    // A landing too far out is pulled back along the line to the spot's origin. With radiusMul 1,
    // a drop 200 cells away ends 146.0224 away in the same direction.
    const double m = (d.spot ? d.spot->radiusMul : 1) * kDropReach;
    const double ddx = d.x - d.originX, ddy = d.y - d.originY;
    const double dist = std::hypot(ddx, ddy);
    if (dist > m) {
      d.x = d.originX + ddx * m / dist;
      d.y = d.originY + ddy * m / dist;
    }
    const double u1 = u(), u2 = u();
    // The push points away from the pool's centre, not the spot's origin; the half-cell jitter
    // gives a drop landing right at the centre a random direction.
    const double angle = std::atan2(d.y + u1 - 0.5, d.x + u2 - 0.5);
    // About two in five blobs barely creep, at up to 30 cells a second, while the rest shoot out
    // at 110 to 330, which makes the outline uneven.
    const double speed = u() < 0.4 ? u() * 30 : u() * 220 + 110;
    Blob b;
    b.spot = d.spot;
    b.originX = d.originX;
    b.originY = d.originY;
    b.x = d.x;
    b.y = d.y;
    b.r = 0.8 * d.landR;
    b.targetR = d.landR * d.spread;
    b.vx = d.vx * 0.4 + std::cos(angle) * speed;
    b.vy = d.vy * 0.4 + std::sin(angle) * speed;
    b.phase = u() * 6.28;
    blobs_.push_back(b);
    return true;
  });

  // Powers of dt make both decays independent of the frame rate: after one second a blob keeps 2.5
  // % of its speed and 5 % of its gap to the target radius, however many steps that took.
  const double damp = std::pow(0.025, dt), ease = std::pow(0.05, dt);
  std::erase_if(blobs_, [](const Blob& b) { return b.r < 0.4; });
  for (Blob& b : blobs_) {
    b.x += b.vx * dt;
    b.y += b.vy * dt;
    b.vx *= damp;
    b.vy *= damp;
    // A blob without a spot counts as alive, while a spot with an empty test counts as dead.
    if (!b.spot || (b.spot->alive && b.spot->alive())) {
      b.r += (b.targetR - b.r) * (1 - ease);
      // The limit holds the blob's centre and tightens as it grows: at radius 50 it is 158.72 - 30
      // = 128.72 cells. A limit of zero or less is not applied, since scaling by it would flip or
      // collapse the offset.
      const double limit = (b.spot ? b.spot->radiusMul : 1) * kBlobReach - 0.6 * b.r;
      const double d = std::hypot(b.x - b.originX, b.y - b.originY);
      if (limit > 0 && d > limit) {
        b.x = b.originX + (b.x - b.originX) * limit / d;
        b.y = b.originY + (b.y - b.originY) * limit / d;
        b.vx /= 2;
        b.vy /= 2;
      }
    } else {
      // A full-grown blob vanishes within the exit time: a target of 70 loses 50 cells a second.
      // The floor of 1 lets a tiny blob reach the removal radius too.
      b.r -= std::max(b.targetR, 1.0) * dt / kExitSeconds;
    }
  }

  if (age_ > 0.6 && !exitAt_) {
    domeClock_ += dt;
    if (domeClock_ > 0.26) {
      // Restarting at a random 0 to 0.14 puts the next dome 0.12 to 0.26 s later, so the bubbling
      // has no steady beat.
      domeClock_ = u() * 0.14;
      spawnDome();
    }
  }
  for (Dome& d : domes_) d.age += dt;
  std::vector<Dome> popped;
  // Burst domes are copied out first, as their rings and risers need the dome's cell and radius
  // after it has left the list.
  std::erase_if(domes_, [&](const Dome& d) {
    if (d.age < d.life) return false;
    popped.push_back(d);
    return true;
  });
  for (const Dome& d : popped) {
    rings_.push_back({d.column, d.row, d.r, 0});
    // Only domes wider than 3.5 cells can send up a bubble, and then just over half of them do.
    if (d.r > 3.5 && u() < 0.55) spawnRiser(d);
  }
  for (Ring& r : rings_) r.age += dt;
  std::erase_if(rings_, [](const Ring& r) { return r.age >= 0.35; });
  for (Riser& r : risers_) r.age += dt;
  std::erase_if(risers_, [](const Riser& r) { return r.age >= r.life; });
}

void PoisonPool::spawnDome() {
  // Before the first rebuild, or when the pool is dry, no cell could pass the test below.
  if (runs_.vertexCount() <= 0) return;
  // Six random cells are tried, and a small pool in a large grid may miss them all, in which case
  // no dome appears.
  for (int attempt = 0; attempt < 6; ++attempt) {
    const int c = randInt(w_), r = randInt(h_);
    if (wetColorAt(c, r) == 0) continue;
    const double dx = c - w_ / 2.0, dy = (r - h_ / 2.0) / kSquash;
    // The bound is 0.6 times kBlobReach squared, so domes stay within about 122.9 ground units of
    // the centre, away from the thin rim.
    if (dx * dx + dy * dy > 15115.22304) continue;
    Dome d;
    d.column = c;
    d.row = r;
    d.life = u() * 0.45 + 0.45;
    d.r = u() * 3.5 + 2.5;
    domes_.push_back(d);
    return;
  }
}

// Leaves the grid for scene coordinates, so the riser moves on its own between rebuilds. The
// lengths are drawn in cells and scaled by the texel, which keeps them in proportion to the pool.
void PoisonPool::spawnRiser(const Dome& dome) {
  Riser r;
  r.x = ox_ + dome.column * texel_;
  r.y = oy_ + dome.row * texel_;
  r.rise = (u() * 50 + 40) * texel_;
  r.wobble = (u() * 3 + 2) * texel_;
  r.phase = u() * 6.28;
  r.life = u() * 0.5 + 0.5;
  r.size = (u() * 6 + 6) * texel_;
  r.variant = randInt(3);
  risers_.push_back(r);
}

// The cell must lie inside the grid. Marking its row matters as much as the write: an unmarked
// value would survive the next clearing and go back with the recycled block.
void PoisonPool::setFieldAt(int column, int row, float value) {
  f_[index(column, row)] = value;
  markRow(row, column, column);
}

void PoisonPool::markRow(int row, int lo, int hi) {
  rowLo_[std::size_t(row)] = std::min(rowLo_[std::size_t(row)], lo);
  rowHi_[std::size_t(row)] = std::max(rowHi_[std::size_t(row)], hi);
}

// --- Raster
// ---------------------------------------------------------------------------------------

namespace {

struct ShadowRecord {
  double column, row, halfW, halfH;
};

}  // namespace

namespace {

// The field grid and its rows' marked reach, as the blob splats see them, and room for a blob's
// squared column offsets (one per column).
struct FieldRows {
  // Borrowed pointers into the pool's grid and row marks, good for the length of one splat call.
  float* field;
  int columns, rows;
  int* rowLo;
  int* rowHi;
  std::vector<double>* columnSquares;
};

// Every blob's splat, row by row: a round bump each (see canvas/bump_splat.h).
void splatBlobs(const std::vector<Blob>& blobs, double age, const FieldRows& g) {
  std::vector<double>& squares = *g.columnSquares;
  if (squares.size() < std::size_t(g.columns)) squares.resize(std::size_t(g.columns));
  double* const dxx = squares.data();
  for (const Blob& b : blobs) {
    // The centre sways by up to 1.2 cells and the radius breathes by 3 %, each blob at its own
    // phase. Neither is written back to the blob, so the motion does not build up.
    const double wob = 1.2 * std::sin(0.7 * age + b.phase);
    const double R = b.r * (1 + 0.03 * std::sin(1.1 * age + 2 * b.phase));
    if (R <= 0) continue;
    const double cx = b.x + g.columns / 2.0 + wob;
    const double cy = (b.y + 0.6 * wob) * kSquash + g.rows / 2.0;
    const int j0 = std::max(int(std::floor(cy - kSquash * R)), 0);
    const int j1 = std::min(g.rows - 1, int(std::ceil(cy + kSquash * R)));
    // The columns any row can reach (a row's half width is at most R, a rounding aside), their
    // offsets squared once for all the blob's rows.
    const int c0 = std::max(int(std::floor(cx - R)) - 1, 0);
    const int c1 = std::min(g.columns - 1, int(std::ceil(cx + R)) + 1);
    for (int c = c0; c <= c1; ++c) {
      const double dx = c + 0.5 - cx;
      dxx[c] = dx * dx;
    }
    for (int j = j0; j <= j1; ++j) {
      const double dy = (j + 0.5 - cy) / kSquash;
      const double dy2 = dy * dy;
      // The squared half width of the blob's circle on this row; zero or less means that the row
      // misses it.
      const double q = R * R - dy2;
      if (q <= 0) continue;
      const double sq = std::sqrt(q);
      const int lo = std::max(int(std::floor(cx - sq)), c0);
      const int hi = std::min(c1, int(std::ceil(cx + sq)));
      if (hi < lo) continue;
      // Marked before the row is written, so the next clearing covers what this blob adds.
      g.rowLo[j] = std::min(g.rowLo[j], lo);
      g.rowHi[j] = std::max(g.rowHi[j], hi);
      addRoundBumpRow(g.field + std::size_t(j) * std::size_t(g.columns), dxx, lo, hi, dy2, R * R);
    }
  }
}

// A shadow darkens the wet cells under it by bands of its sum ((c + 0.5 - column) / halfW)² + b²:
// its core to one of the two darkest tones, its middle by two, its rim by one.
constexpr std::array<ToneBand, 3> kShadowBands = {{{.upTo = 0.3, .drop = 2, .low = 1, .high = 2},
                                                   {.upTo = 0.6, .drop = 2, .low = 0, .high = 3},
                                                   {.upTo = 1.0, .drop = 1, .low = 0, .high = 5}}};

}  // namespace

// Rebuilds the raster in a fixed order: clear the old spans, splat the blobs, collect the
// fighters' shadows, tone and colour each row, then hang the edge shadow. `k` is the exit
// progress, which thins the field's tones and fades the alpha.
void PoisonPool::resolve(double k) {
  for (int r = 0; r < h_; ++r) {
    const int lo = rowLo_[std::size_t(r)], hi = rowHi_[std::size_t(r)];
    if (hi < lo) continue;
    std::fill(f_.data() + index(lo, r), f_.data() + index(hi, r) + 1, 0.f);
    std::fill(&color_[index(lo, r)], &color_[index(hi, r)] + 1, 0u);
    // Reset along with the cells, or the spans would only widen and each rebuild would cover what
    // the pool once reached.
    rowLo_[std::size_t(r)] = w_;
    rowHi_[std::size_t(r)] = -1;
  }

  splatBlobs(blobs_, age_, {f_.data(), w_, h_, rowLo_.data(), rowHi_.data(), &columnSquares_});

  std::vector<ShadowRecord> shadows;
  if (fighters_)
    for (PositionComponent* fighter : fighters_()) {
      if (!fighter || !fighter->isLoaded() || !fighter->isMounted()) continue;
      FxFighter* fx = asFxFighter(fighter);
      PositionComponent* shadow = fx ? fx->shadowComponent() : nullptr;
      if (!shadow || !shadow->isMounted()) continue;
      if (auto* ellipse = dynamic_cast<game::EllipseShadow*>(shadow))
        if (ellipse->opacity < 0.1) continue;
      // The shadow's position serves as the ellipse's centre. The absolute scale keeps the half
      // width positive when a fighter is mirrored.
      const QPointF at = shadow->absolutePosition();
      shadows.push_back({(at.x() - ox_) / texel_, (at.y() - oy_) / texel_,
                         shadow->width() * std::abs(shadow->scale().x()) / 2 / texel_,
                         shadow->height() * std::abs(shadow->scale().y()) / 2 / texel_});
    }

  runs_.clear();
  if (colBottom_.empty()) colBottom_.resize(std::size_t(w_));
  // -1 marks a column with no wet cell. Rows are walked downwards, so the last write leaves the
  // lowest wet row for the edge shadow.
  std::fill(colBottom_.begin(), colBottom_.end(), -1);
  // Halfway through the exit this gives 128 of 255.
  const std::uint32_t alpha =
      k <= 0 ? 255u : std::uint32_t(std::clamp<long>(std::lround((1 - k) * 255), 0, 255));

  std::array<std::uint32_t, 9> toneColors;
  for (std::size_t t = 0; t < toneColors.size(); ++t)
    toneColors[t] = (alpha << 24) | (kPoisonTones[t] & 0x00FFFFFFu);

  // The widest span over all rows, so that the tone row fits any of them. An empty pool leaves
  // colHi below colLo, hence the guard against a negative size.
  int colLo = w_, colHi = -1;
  for (int i = 0; i < h_; ++i)
    if (rowHi_[std::size_t(i)] >= rowLo_[std::size_t(i)]) {
      colLo = std::min(colLo, rowLo_[std::size_t(i)]);
      colHi = std::max(colHi, rowHi_[std::size_t(i)]);
    }
  toneColumns_.reset(colLo, colHi, age_);
  rowTones_.resize(std::size_t(std::max(colHi - colLo + 1, 0)));

  // Each with the columns it can change (c0 > c1 for none).
  struct RowDome {
    double column, G, dy;
    int c0, c1;
  };
  struct RowRing {
    double column, p, dy, radius;
    int c0, c1;
  };
  struct RowShadow {
    double column, halfW, b;
    int c0, c1;
  };
  std::vector<RowDome> rowDomes;
  std::vector<RowRing> rowRings;
  std::vector<RowShadow> rowShadows;
  for (int i = 0; i < h_; ++i) {
    const int lo = rowLo_[std::size_t(i)], hi = rowHi_[std::size_t(i)];
    if (hi < lo) continue;
    // Domes, rings and shadows only reach rows near their own; their row terms are the row's.
    // The columns each one can change, widened by a cell for rounding: no cell outside them
    // passes its test.
    auto reachOf = [&](double from, double to) -> std::pair<int, int> {
      // A reach that is not a number may meet every cell (its test cannot rule one out).
      if (std::isnan(from) || std::isnan(to)) return {lo, hi};
      // An empty reach comes back as a first column past the last, which the loops below skip.
      if (from > to) return {hi + 1, lo - 1};
      // Clamped while still a double, because turning a huge value into an int would be undefined.
      return {int(std::clamp(std::floor(from) - 1, double(lo), double(hi) + 1)),
              int(std::clamp(std::ceil(to) + 1, double(lo) - 1, double(hi)))};
    };
    rowDomes.clear();
    for (const Dome& d : domes_)
      if (std::abs(i - d.row) <= d.r * kSquash + 2) {
        // A dome swells to full radius in the first 1 / 1.4, or about 71 %, of its life and then
        // holds until it bursts.
        const double G = d.r * std::min(1.0, 1.4 * d.age / d.life);
        if (G < 1) continue;
        const auto [c0, c1] = reachOf(d.column - G, d.column + G);
        rowDomes.push_back({d.column, G, (i - d.row) / kSquash, c0, c1});
      }
    rowRings.clear();
    for (const Ring& r : rings_)
      if (std::abs(i - r.row) <= (r.r + 4) * kSquash + 2) {
        // The ring starts at the dome's radius and widens by 3 cells over its 0.35 s.
        const double p = r.age / 0.35, radius = r.r + 3 * p;
        const auto [c0, c1] = reachOf(r.column - radius - 0.8, r.column + radius + 0.8);
        rowRings.push_back({r.column, p, (i - r.row) / kSquash, radius, c0, c1});
      }
    rowShadows.clear();
    for (const ShadowRecord& sh : shadows) {
      const double b = (i + 0.5 - sh.row) / sh.halfH;
      // Past the ellipse's rows whatever the column (the sum only grows).
      if (b * b > 1) continue;
      // The ellipse's half width on this row: a cell a whole cell past it has a sum over 1 by
      // far more than rounding can move (kept to half widths under a million cells).
      const double across = std::sqrt(1 - b * b);
      const double half = sh.halfW < 1e6 && across >= 0 ? sh.halfW * across : sh.halfW;
      // A flat or endless ellipse: every cell takes the test.
      const auto [c0, c1] = sh.halfW > 0 && std::isfinite(sh.halfW)
                                ? reachOf(sh.column - 0.5 - half, sh.column - 0.5 + half)
                                : std::pair<int, int>{lo, hi};
      rowShadows.push_back({sh.column, sh.halfW, b, c0, c1});
    }
    rowBaseTones(f_.data() + index(0, i), lo, hi, i, k, age_, pulse_, toneColumns_,
                 rowTones_.data());
    // Domes, then rings, then the first shadow over a cell change its tone: each over only the
    // columns it can reach (no cell outside them passes its test), so a cell meets them in the
    // same order as a walk over its own list would. Dry cells stay dry.
    int* const tones = rowTones_.data() - lo;
    for (const RowDome& d : rowDomes)
      for (int c = d.c0; c <= d.c1; ++c) {
        int& tone = tones[c];
        if (tone < 0) continue;
        const double G = d.G;
        const double dx = c - d.column, dy = d.dy;
        const double d2 = dx * dx + dy * dy;
        if (d2 >= G * G) continue;
        // The highlight sits up and to the left. For G = 4 its centre is 1.4 cells off on each
        // axis with a radius of about 1.39; the outermost cell forms the rim, and the rest rises
        // two tones.
        const double hx = dx + 0.35 * G, hy = dy + 0.35 * G;
        if (hx * hx + hy * hy < 0.12 * G * G)
          tone = 8;
        else if (d2 > (G - 1) * (G - 1))
          tone = std::max(0, std::min(tone, 3) - 1);
        else
          tone = std::min(tone + 2, 7);
      }
    for (const RowRing& r : rowRings)
      for (int c = r.c0; c <= r.c1; ++c) {
        int& tone = tones[c];
        if (tone < 0) continue;
        const double dx = c - r.column, dy = r.dy;
        const double e = std::sqrt(dx * dx + dy * dy) - r.radius;
        // A band 0.8 cells to either side of the radius, raised two tones in the first half of the
        // ring's life and lowered one in the second.
        if (std::abs(e) < 0.8) tone = r.p < 0.5 ? std::min(tone + 2, 7) : std::max(tone - 1, 1);
      }
    // A shadow's sum for a cell; only a sum over 1 leaves the cell to the shadows after it.
    auto shadowSum = [](const RowShadow& sh, int c) {
      const double a = (c + 0.5 - sh.column) / sh.halfW, b = sh.b;
      return a * a + b * b;
    };
    for (std::size_t s = 0; s < rowShadows.size(); ++s) {
      const RowShadow& sh = rowShadows[s];
      bool overlaps = false;
      // Compares column ranges on this row. Most shadows stand apart and can be shaded in one
      // call; only those that share columns pay for the walk cell by cell.
      for (std::size_t e = 0; e < s; ++e)
        overlaps = overlaps || (rowShadows[e].c0 <= sh.c1 && rowShadows[e].c1 >= sh.c0);
      if (!overlaps) {
        shadeToneBands(tones, sh.c0, sh.c1, sh.column, sh.halfW, sh.b * sh.b, kShadowBands);
        continue;
      }
      // Where an earlier shadow reaches too, the cells it darkened are its own.
      for (int c = sh.c0; c <= sh.c1; ++c) {
        bool earlier = false;
        for (std::size_t e = 0; e < s && !earlier; ++e) {
          const RowShadow& before = rowShadows[e];
          // The negated test also counts a sum that is not a number as reached. The first shadow
          // owns the cell, so two fighters standing together do not darken it twice.
          earlier = c >= before.c0 && c <= before.c1 && !(shadowSum(before, c) > 1);
        }
        if (!earlier) shadeToneBands(tones, c, c, sh.column, sh.halfW, sh.b * sh.b, kShadowBands);
      }
    }
    // Then the row's cells a stretch of equal tones at a time: each stretch makes one run.
    std::uint32_t* const colors = &color_[index(0, i)];
    for (int c = lo; c <= hi;) {
      const int tone = tones[c];
      const int end = equalRunEnd(tones, c, hi);
      if (tone >= 0) {
        const std::uint32_t color = toneColors[std::size_t(tone)];
        std::fill(colors + c, colors + end + 1, color);
        std::fill(colBottom_.begin() + c, colBottom_.begin() + end + 1, i);
        runs_.pushRun(c, end, i, color);
      }
      c = end + 1;
    }
    runs_.flushRun();
  }
  // Comes after the last row, since it needs the finished column bottoms and colours.
  addEdgeShadow(k);
  ++resolves_;
}

void PoisonPool::addEdgeShadow(double k) {
  int first = -1, last = -1;
  for (int c = 0; c < w_; ++c)
    if (colBottom_[std::size_t(c)] >= 0) {
      if (first < 0) first = c;
      last = c;
    }
  if (first < 0) return;
  const double v = std::clamp(1 - k, 0.0, 1.0);
  // How many rows each column's shadow hangs, tapered towards both ends of the pool.
  edgeDepth_.resize(std::size_t(std::max(last - first + 1, 0)));
  for (int c = first; c <= last; ++c) {
    // The depth ramps up over 18 % of the pool's span at each end. Across 100 columns, the ninth
    // from an end has a taper of 0.5 and hangs 2 rows, and from the eighteenth on it hangs the
    // full 4.
    const double taper =
        std::clamp(std::min(c - first, last - c) / (std::max(last - first, 1) * 0.18), 0.0, 1.0);
    edgeDepth_[std::size_t(c - first)] =
        colBottom_[std::size_t(c)] < 0 ? 0.0 : std::ceil(4 * taper);
  }
  for (int d = 1; d <= 4; ++d) {
    // At full strength the four rows have alphas of 128, 96, 64 and 32, and all of them fade with
    // the exit.
    const long a = std::lround((1 - (d - 1) / 4.0) * 0.5 * v * 255);
    if (a <= 0) continue;
    const std::uint32_t color = (std::uint32_t(a) << 24) | 0x3B4E12u;
    for (int c = first; c <= last; ++c) {
      if (edgeDepth_[std::size_t(c - first)] < d) continue;
      const int b = colBottom_[std::size_t(c)];
      if (b + d >= h_ || wetColorAt(c, b + d) != 0) continue;
      // Added to the runs but not to the colour grid, so the shadow does not count as wet for
      // domes or feet.
      runs_.pushCell(c, b + d, color);
    }
    runs_.flushRun();
  }
}

void PoisonPool::render(QPainter& painter) {
  runs_.draw(painter);
  // The risers that began at or above the pool's centre line belong behind the fighters; the first
  // front layer draws the others.
  renderRisers(painter, false);
}

// --- Front layers and risers --------------------------------------------------------------------

namespace {

// The match is exact, alpha included, so a colour that is not one of the nine tones gives -1 and
// the caller leaves it unchanged.
int toneOf(std::uint32_t color) {
  for (int t = 0; t < 9; ++t)
    if (kPoisonTones[std::size_t(t)] == color) return t;
  return -1;
}

}  // namespace

PoisonFront::PoisonFront(PoisonPool* pool, PositionComponent* fighter)
    : pool_(pool), fighter_(fighter) {
  batch_.reserve(4096);
}

void PoisonFront::update(double) {
  PositionComponent* f = fighter_.get();
  if (!f) return;
  // Follows the fighter as its priority changes, staying one step above it up to a ceiling of 19.
  const int p = std::min(f->priority() + 1, 19);
  if (p != priority()) setPriority(p);
}

void PoisonFront::fill() {
  batch_.clear();
  PoisonPool* pool = pool_.get();
  if (!pool) return;
  pool->addFeetCells(batch_, fighter_.get());
  // Just one layer adds the drops; otherwise each fighter's layer would draw them again.
  if (!pool->fronts().empty() && pool->fronts().front() == this) pool->addDropCells(batch_);
}

void PoisonFront::render(QPainter& painter) {
  fill();
  batch_.draw(painter);
  PoisonPool* pool = pool_.get();
  if (pool && !pool->fronts().empty() && pool->fronts().front() == this)
    pool->renderRisers(painter, true);
}

// Repaints the wet cells that cover the fighter's soles on top of the sprite, so it seems to stand
// in the poison. Colours come from the last rebuild, and a dry column gets nothing.
void PoisonPool::addFeetCells(CellRuns& batch, PositionComponent* fighter) {
  if (!fighter || !fighter->isLoaded() || !fighter->isMounted() || runs_.vertexCount() <= 0) return;
  FxFighter* fx = asFxFighter(fighter);
  PositionComponent* body = fx ? fx->bodySpriteComponent() : nullptr;
  if (!body) return;
  const double lift = fighter->height() - body->y();
  // Two rows deep when the body rests at the fighter's bottom edge, none once it is two cells up.
  // A lift of 1.5 cells gives 0.5, which still rounds to one row; the exit reduces it further.
  const double sink = (1 - std::clamp(lift / (2 * texel_), 0.0, 1.0)) * 2 * (1 - exitK());
  if (sink < 0.5) return;
  const int depth = int(std::lround(sink));
  const auto frame = fx->currentSpriteFrame();
  if (!frame || frame->image.isNull()) return;
  const int side = int(std::lround(frame->source.width()));
  if (side <= 0) return;
  const Sprite sprite(frame->image, frame->source);
  auto mask = GlowMask::cached(sprite, side);
  if (!mask) {
    // With no mask in the cache yet, this asks for one and skips the feet for this frame rather
    // than drawing them at a guessed height.
    GlowMask::forSprite(sprite, side);
    return;
  }
  const std::vector<std::int32_t>& soles = mask->columnBottoms;
  const QPointF p0 = body->toAbsolute(QPointF(0, 0));
  const QPointF p1 = body->toAbsolute(QPointF(body->width(), body->height()));
  const int c0 = std::max(int(std::floor((std::min(p0.x(), p1.x()) - ox_) / texel_)), 0);
  const int c1 = std::min(w_ - 1, int(std::ceil((std::max(p0.x(), p1.x()) - ox_) / texel_)));
  const int n = mask->cells;
  for (int c = c0; c <= c1; ++c) {
    // The fraction is taken from the sprite's own left edge, so for a mirrored body both
    // differences turn negative and the right mask column is still found. A body without width
    // fails the range test below.
    const double m = (ox_ + (c + 0.5) * texel_ - p0.x()) / (p1.x() - p0.x());
    if (!(m >= 0 && m < 1)) continue;
    const int o = soles[std::size_t(std::min(int(std::floor(m * n)), n - 1))];
    if (o < 0) continue;
    // The lower edge of the sole's mask cell, carried from mask cells through the body's height to
    // a pool row.
    const int r = int(std::ceil((p0.y() + (o + 1.0) / n * (p1.y() - p0.y()) - oy_) / texel_));
    const int top = r - std::max(depth, 1);
    for (int j = std::max(top, 0); j <= std::min(h_ - 1, r); ++j) {
      std::uint32_t color = wetColorAt(c, j);
      if (color == 0) continue;
      if (j == top) {
        const int tone = toneOf(color);
        // The top row is raised two tones, as a bright line where the liquid meets the foot.
        if (tone >= 0) color = kPoisonTones[std::size_t(std::min(tone + 2, 7))];
      }
      batch.addSquare(color, ox_ + c * texel_, oy_ + j * texel_, texel_);
    }
  }
}

// Draws each drop as a vertical streak in grid cells, with its height z lifting it up the screen.
// Nothing is clipped to the grid, so drops can start above it.
void PoisonPool::addDropCells(CellRuns& batch) const {
  for (const poison_pool::Drop& d : drops_) {
    const int e = int(std::floor(w_ / 2.0 + d.x));
    const int f = int(std::floor(h_ / 2.0 + kSquash * d.y - d.z));
    const bool big = d.landR > 14;
    // Bigger and faster drops are longer: radius 15 at a speed of 300 gives 6 + 6 = 12 cells.
    const int n = std::max(2, int(std::lround(0.4 * d.landR + 0.02 * std::abs(d.vz))));
    const bool falling = d.vz <= 0;
    for (int j = 0; j < n; ++j) {
      // `g` counts from the head. A falling drop has its head at the bottom with the tail above,
      // and a rising one the reverse.
      const int g = falling ? n - 1 - j : j;
      const int tone = g == 0 ? 7 : (g >= n / 2.0 ? 3 : 5);
      const int row = falling ? f + j - (n - 1) : f + j;
      const bool wide = big && g < 0.45 * n;
      for (int col = wide ? e - 1 : e; col <= (wide ? e + 1 : e); ++col)
        batch.addSquare(kPoisonTones[std::size_t(tone)], ox_ + col * texel_, oy_ + row * texel_,
                        texel_);
    }
  }
}

void PoisonPool::renderRisers(QPainter& painter, bool front) {
  if (risers_.empty() || !findGame()) return;
  const QImage sheet = poisonBubbleSheet(*this);
  if (sheet.isNull()) return;
  const Component* host = this;
  if (front && !fronts_.empty()) host = fronts_.front();
  ParticleOptions options;
  options.minTexels = 4;
  options.gains = std::array<double, 3>{1, 1, 1};
  for (const Riser& r : risers_) {
    // Uses the starting height, not the current one, so a riser stays in the same layer for its
    // whole flight.
    if ((r.y > cy_) != front) continue;
    const double a = r.age, L = r.life;
    // In its last 0.12 s the bubble switches to the popping picture and jumps to 1.35 times its
    // size.
    const bool popping = L - a < 0.12;
    const double x = r.x + std::sin(7 * a + r.phase) * r.wobble;
    const double y = r.y - r.rise * a / L;
    const double size = r.size * (1 + 0.25 * a / L) * (popping ? 1.35 : 1);
    drawParticle(painter, sheet, popping ? 0 : r.variant, host, popping ? 1 : 0, 0, x, y, width_,
                 size, options);
  }
}

}  // namespace grivvet::fx
