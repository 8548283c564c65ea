/*
 * Runs a small lava simulation on a grid of flat-seen texels and turns it into coloured cells.
 * Falling drops become spreading blobs, whose summed field is thresholded and shaded into a colour
 * grid and a mesh. Motion advances on every update, but the grid is rebuilt only on a slower
 * cadence, so drawing, bubble placement and the lava over feet read the last rebuilt picture.
 * Drops and blobs live in ground texels around the pool centre, bubbles in grid cells and embers
 * in world units. Mounting adds one front per fighter beside the pool, and removal takes those
 * fronts away again.
 */
#include "fx/fire/lava_pool.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/ellipse_shadow.h"
#include "components/fighter_component.h"
#include "engine/sprite.h"
#include "engine/sprite_component.h"
#include "fx/edge_glow.h"
#include "fx/fire_spark_sprites.h"
#include "fx/particles/square_fill.h"

namespace grivvet::game {

namespace {

// The pool centre in grid texels: 193.5 across and 56.5 down.
constexpr double kHalfW = LavaPool::kW / 2.0;
constexpr double kHalfH = LavaPool::kH / 2.0;
// The alpha byte is left empty here because addEdgeShadow ORs in a different alpha for each shadow
// row.
constexpr std::uint32_t kRimShadow = 0x005A1A0Du;

// A fighter's shadow in grid texels, centre and half-axes, so that resolve can test cells against
// it directly.
struct FootEllipse {
  double cx, cy, rx, ry;
};

}  // namespace

// One texel is size / 256, so a size of 128 gives 0.5 world units per texel and a grid 193.5 units
// wide. The size must not be zero, since world lengths are divided by the texel. Row spans start
// empty (low = kW, high = -1), and resolveAcc_ starts at 1 so that the first update already
// rasterises.
LavaPool::LavaPool(std::function<bool()> isActive, QPointF centre,
                   std::function<std::vector<FighterComponent*>()> fighters, double pourHeight,
                   double size, std::optional<std::uint64_t> seed)
    : isActive_(std::move(isActive)),
      centre_(centre),
      fighters_(std::move(fighters)),
      size_(size),
      texel_(size / 256),
      ox_(centre.x() - kHalfW * size / 256),
      oy_(centre.y() - kHalfH * size / 256),
      f_(std::size_t(kW * kH), 0.f),
      color_(std::size_t(kW * kH), 0u),
      rowLo_(std::size_t(kH), kW),
      rowHi_(std::size_t(kH), -1),
      colBottom_(std::size_t(kW), -1),
      columnAxes_(std::size_t(kW)),
      mesh_(size / 256, centre.x() - kHalfW * size / 256, centre.y() - kHalfH * size / 256, 0, 0),
      random_(seed ? VisualRandom(*seed) : VisualRandom()) {
  setPriority(-3);
  pour(pourHeight / texel_);
}

// The closer to the shadow's middle, the darker the cap: band 7 gives 3 at e = 0.5 and 5 at e =
// 0.9. In the core only indices 1 and 2 remain, so even band 0 shows as 1 there.
int LavaPool::footIndex(int band, double e) {
  if (e <= 0.3) return band > 3 ? 2 : 1;
  if (e <= 0.6) return std::clamp(band - 2, 0, 3);
  if (e <= 1) return std::clamp(band - 1, 0, 5);
  return band;
}

// H is in texels. Fourteen big drops start lower and are thrown downwards, while the other 26 are
// small and spray sideways faster. Each random draw has its own statement, so a given seed replays
// the same pour; reordering these lines changes it.
void LavaPool::pour(double H) {
  H = std::max(H, 10.0);
  auto u = [this] { return random_.nextDouble(); };
  for (int i = 0; i < 40; ++i) {
    const bool big = i < 14;
    Drop d{};
    const double a = 2 * std::numbers::pi * u();
    const double speed = big ? 10 + 30 * u() : 80 + 170 * u();
    d.x = (u() - 0.5) * (big ? 24 : 20);
    d.y = (u() - 0.5) * (big ? 24 : 20);
    d.z = big ? (0.55 + 0.35 * u()) * H : (0.8 + 0.3 * u()) * H;
    d.vz = big ? -320 - 220 * u() : 220 * u() - 40;
    d.r = big ? 12 + 8 * u() : 2.5 + 3.5 * u();
    d.g = big ? 3.4 + 1.4 * u() : 2.2 + 1.2 * u();
    d.vx = std::cos(a) * speed;
    d.vy = std::sin(a) * speed;
    drops_.push_back(d);
  }
}

void LavaPool::pulse() {
  pulse_ = 1;
  for (int i = 0; i < 3; ++i) spawnBubble();
}

void LavaPool::update(double dt) {
  t_ += dt;
  // The start time is latched, so the fade runs to its end even if the activity test turns true
  // again. An empty test counts as inactive, which still leaves the pool 1.2 s before it sinks.
  if (!fadeStart_ && !(isActive_ && isActive_()) && t_ > 1.2) fadeStart_ = t_;
  fade_ = fadeStart_ ? (t_ - *fadeStart_) / 0.8 : 0;
  if (fade_ >= 1) {
    removeFromParent();
    return;
  }
  // A full pulse dies away in 1 / 2.2, about 0.45 s.
  pulse_ = std::max(0.0, pulse_ - 2.2 * dt);
  simulate(dt);
  resolveAcc_ += dt;
  const double rate = (!drops_.empty() || t_ < 1.4 || fadeStart_) ? 30 : 12;
  if (resolveAcc_ >= 1 / rate) {
    // Reset to zero instead of reduced by the interval, so a long frame causes one rasterisation
    // and not a burst of catch-up ones.
    resolveAcc_ = 0;
    resolve(fade_);
  }
}

void LavaPool::simulate(double dt) {
  auto u = [this] { return random_.nextDouble(); };
  for (auto& d : drops_) {
    d.vz -= 1400 * dt;
    d.z += d.vz * dt;
    d.x += d.vx * dt;
    d.y += d.vy * dt;
  }
  std::vector<Drop> falling;
  for (auto& d : drops_) {
    if (d.z > 0) {
      falling.push_back(d);
      continue;
    }
    const double dist = std::hypot(d.x, d.y);
    // Drops that land too far out are pulled back along their own direction to 146 texels from the
    // centre.
    const double limit = 0.92 * kReach;
    if (dist > limit) {
      d.x *= limit / dist;
      d.y *= limit / dist;
    }
    // The five draws are taken in a fixed order before use. The jitter of up to half a texel
    // matters only near the centre, where it gives a drop a random direction; further out the
    // splash runs away from the centre.
    const double jy = u(), jx = u(), c = u(), s = u(), p = u();
    const double dir = std::atan2(d.y + jy - 0.5, d.x + jx - 0.5);
    const double speed = c >= 0.35 ? 150 + 260 * s : 40 * s;
    // The blob keeps half the drop's sideways speed and starts below its final size: r = 16 with g
    // = 4 starts at radius 12.8 and grows towards 64.
    blobs_.push_back({d.x, d.y, 0.8 * d.r, d.r * d.g, 0.5 * d.vx + std::cos(dir) * speed,
                      0.5 * d.vy + std::sin(dir) * speed, 6.28 * p});
  }
  drops_ = std::move(falling);

  // Powers of dt make the result independent of the frame rate: after one second 3% of the speed
  // and 4% of the missing radius remain, however the second was split.
  const double drag = std::pow(0.03, dt), grow = 1 - std::pow(0.04, dt);
  for (auto& b : blobs_) {
    b.x += b.vx * dt;
    b.y += b.vy * dt;
    b.vx *= drag;
    b.vy *= drag;
    b.radius += (b.target - b.radius) * grow;
    // A blob's centre must stay further in as it grows: at radius 100 the limit is 98.72. The L >
    // 0 test keeps a very large blob from being mirrored through the centre by a negative factor.
    const double L = kReach - 0.6 * b.radius;
    const double dist = std::hypot(b.x, b.y);
    if (L > 0 && dist > L) {
      b.x *= L / dist;
      b.y *= L / dist;
      b.vx *= 0.5;
      b.vy *= 0.5;
    }
  }

  if (t_ > 0.6 && !fadeStart_) {
    bubbleTimer_ += dt;
    if (bubbleTimer_ > 0.22) {
      // Restarting at a random point up to 0.12 makes the gaps vary between about 0.1 and 0.22 s.
      // The ember timer below works the same way.
      bubbleTimer_ = 0.12 * u();
      spawnBubble();
    }
    emberTimer_ += dt;
    if (emberTimer_ > 0.18) {
      emberTimer_ = 0.1 * u();
      spawnEmber(nullptr);
    }
  }
  for (auto& b : bubbles_) b.age += dt;
  // Expired bubbles must throw their ember before the erase below removes them.
  for (const auto& b : bubbles_)
    if (b.age >= b.life) spawnEmber(&b);
  std::erase_if(bubbles_, [](const Bubble& b) { return b.age >= b.life; });
  const double slow = std::pow(0.4, dt);
  for (auto& e : embers_) {
    e.age += dt;
    // World y points down, so this speeds embers upwards. Their motion is in world units, hence
    // the texel factor.
    e.vy -= 40 * texel_ * dt;
    e.vx *= slow;
    e.x += e.vx * dt;
    e.y += e.vy * dt;
  }
  std::erase_if(embers_, [](const Ember& e) { return e.age >= e.life; });
}

// Needs a rasterised pool, since it looks for a lava cell in the last colour grid. After six
// misses it gives up, so a small pool gets fewer bubbles.
void LavaPool::spawnBubble() {
  if (mesh_.vertexCount() == 0) return;
  for (int tries = 0; tries < 6; ++tries) {
    const int col = random_.nextInt(kW);
    const int row = random_.nextInt(kH);
    if (!colorAt(col, row)) continue;
    const double dx = col - kHalfW, dy = (row - kHalfH) / 0.27;
    // The limit is 0.6 * kReach squared, a ground radius of about 122.9 texels, which keeps
    // bubbles off the rim. Dividing by 0.27 above undoes the flat viewing angle.
    if (dx * dx + dy * dy > 15115.22304) continue;
    bubbles_.push_back({double(col), double(row), 0.35 + 0.35 * random_.nextDouble(), 0});
    return;
  }
}

// With a bubble the ember starts at that bubble's cell. With null it tries a single random cell
// and gives up if there is no lava, so a larger pool throws more embers.
void LavaPool::spawnEmber(const Bubble* bubble) {
  double col, row;
  if (bubble) {
    col = bubble->column;
    row = bubble->row;
  } else {
    col = random_.nextInt(kW);
    row = random_.nextInt(kH);
    if (!colorAt(int(col), int(row))) return;
  }
  auto u = [this] { return random_.nextDouble(); };
  Ember e{};
  e.x = ox_ + col * texel_;
  e.y = oy_ + row * texel_;
  e.kind = random_.nextInt(10);
  e.vx = (u() - 0.5) * 40 * texel_;
  e.vy = -(60 + 90 * u()) * texel_;
  e.life = 0.45 + 0.5 * u();
  e.frame = random_.nextInt(std::max(fx::kFireSparkRowFrames[std::size_t(e.kind)] - 1, 1));
  e.size = (3 + 3 * u()) * texel_;
  embers_.push_back(e);
}

void LavaPool::resolve(double fade) {
  for (int j = 0; j < kH; ++j) {
    auto& lo = rowLo_[std::size_t(j)];
    auto& hi = rowHi_[std::size_t(j)];
    // Only the spans written last time are cleared. They must therefore cover every cell the
    // passes below write.
    if (hi < lo) continue;
    std::fill(f_.begin() + j * kW + lo, f_.begin() + j * kW + hi + 1, 0.f);
    std::fill(color_.begin() + j * kW + lo, color_.begin() + j * kW + hi + 1, 0u);
    lo = kW;
    hi = -1;
  }
  for (const auto& b : blobs_) {
    const double s = std::sin(0.9 * t_ + b.phase);
    const double rho = b.radius * (1 + 0.04 * std::sin(1.3 * t_ + 2 * b.phase));
    const double cx = b.x + kHalfW + 1.5 * s;
    const double cy = 0.27 * (b.y + 0.9 * s) + kHalfH;
    for (int j = std::max(0, int(std::floor(cy - 0.27 * rho)));
         j <= std::min(kH - 1, int(std::ceil(cy + 0.27 * rho))); ++j) {
      // Undoing the 0.27 squash makes this a circle test on the ground; the square root of q is
      // half the circle's width in this row.
      const double dy = (j + 0.5 - cy) / 0.27;
      const double q = rho * rho - dy * dy;
      if (q <= 0) continue;
      const int first = std::max(0, int(std::floor(cx - std::sqrt(q))));
      const int last = std::min(kW - 1, int(std::ceil(cx + std::sqrt(q))));
      if (last < first) continue;
      rowLo_[std::size_t(j)] = std::min(rowLo_[std::size_t(j)], first);
      rowHi_[std::size_t(j)] = std::max(rowHi_[std::size_t(j)], last);
      for (int k = first; k <= last; ++k) {
        const double v = 1 - ((k + 0.5 - cx) * (k + 0.5 - cx) + dy * dy) / (rho * rho);
        // Summing lets neighbouring blobs melt together: three that give 0.15 each make 0.45,
        // above the base threshold of 0.3 that none reaches alone.
        if (v > 0) f_[std::size_t(j * kW + k)] += float(v * v);
      }
    }
  }
  std::vector<FootEllipse> feet;
  if (fighters_)
    for (FighterComponent* fighter : fighters_()) {
      if (!fighter || !fighter->isLoaded() || !fighter->isMounted()) continue;
      EllipseShadow* shadow = fighter->shadow();
      if (!shadow || !shadow->isMounted() || shadow->opacity < 0.1) continue;
      const QPointF at = shadow->absolutePosition();
      feet.push_back({(at.x() - ox_) / texel_, (at.y() - oy_) / texel_,
                      shadow->width() * shadow->scale().x() / 2 / texel_,
                      shadow->height() * shadow->scale().y() / 2 / texel_});
    }

  mesh_.beginMesh();
  std::fill(colBottom_.begin(), colBottom_.end(), -1);
  const double early = std::max(0.0, 1 - t_ / 1.6);
  // Each cell samples up to three noises. A column's lattice columns and a row's lattice rows are
  // worked out once a resolve (the same sums as sampling each cell alone).
  const float* const edgeNoise = fireLattice(3).data();
  const float* const veinNoise = fireLattice(7).data();
  const float* const crustNoise = fireLattice(9).data();
  // Noise columns are worked out only across the union of the row spans. With no blobs the range
  // stays reversed and the loop does nothing.
  int kLo = kW, kHi = -1;
  for (int j = 0; j < kH; ++j)
    if (rowLo_[std::size_t(j)] <= rowHi_[std::size_t(j)]) {
      kLo = std::min(kLo, rowLo_[std::size_t(j)]);
      kHi = std::max(kHi, rowHi_[std::size_t(j)]);
    }
  for (int k = kLo; k <= kHi; ++k)
    columnAxes_[std::size_t(k)] = {fireNoiseAxis(k / 9.0 + 0.35 * t_),
                                   fireNoiseAxis(k / 13.0 + 0.22 * t_),
                                   fireNoiseAxis(k / 34.0 - 0.08 * t_)};
  for (int j = 0; j < kH; ++j) {
    const int lo = rowLo_[std::size_t(j)], hi = rowHi_[std::size_t(j)];
    if (hi < lo) continue;
    // Spares rows far from any bubble the inner loop. A live ring reaches at most 5.5 texels, or
    // about 1.5 rows, well inside this limit.
    const bool near = std::any_of(bubbles_.begin(), bubbles_.end(),
                                  [j](const Bubble& b) { return std::abs(b.row - j) <= 2.62; });
    const double u = j / 0.27;
    const FireNoiseAxis edgeRow = fireNoiseAxis(u / 9), veinRow = fireNoiseAxis(u / 13 - 0.1 * t_),
                        crustRow = fireNoiseAxis(u / 34);
    for (int k = lo; k <= hi; ++k) {
      const double val = f_[std::size_t(j * kW + k)];
      // Fading lifts the threshold from 0.3 to 1.4 (0.85 halfway), so the thin edges vanish first
      // and the pool shrinks inwards. The edge noise is sampled only for values near the
      // threshold.
      double th = 0.3 + 1.1 * fade;
      if (val < th - 0.1) continue;
      const auto& column = columnAxes_[std::size_t(k)];
      if (val <= th + 0.11) th += (fireLatticeNoise(edgeNoise, column[0], edgeRow) - 0.5) * 0.22;
      if (val < th) continue;
      const double depth = std::clamp((val - th) / 0.55, 0.0, 1.0);
      const double w = fireLatticeNoise(veinNoise, column[1], veinRow);
      const double m =
          std::clamp((fireLatticeNoise(crustNoise, column[2], crustRow) - 0.45) / 0.25, 0.0, 1.0);
      // Peaks where the noise crosses 0.5, and the cube below narrows that into thin lines.
      // Without crust, pulse or early heat, a deep cell has h = 1.08 on a vein (band 8) and 0.58
      // far from one (band 5).
      const double vein = 1 - std::abs(2 * w - 1);
      double h = 0.3 + 0.28 * depth + 0.5 * vein * vein * vein - 0.28 * m * m * (3 - 2 * m) +
                 0.45 * early + 0.2 * pulse_ - 0.6 * fade;
      // Caps the heat near the edge at band 1, then band 2, so a dark outline survives even a
      // pulse.
      if (depth < 0.05)
        h = std::min(h, 0.12);
      else if (depth < 0.14)
        h = std::min(h, 0.3);
      if (near)
        for (const auto& b : bubbles_) {
          const double dx = k - b.column, dy = (j - b.row) / 0.27;
          const double d2 = dx * dx + dy * dy;
          // The ring widens from 1.5 to 5.5 texels over the bubble's life. Its outer 1.5 texels
          // are brightened and the inside is darkened.
          const double E = 4 * b.age / b.life + 1.5;
          if (d2 < E * E) h += d2 > (E - 1.5) * (E - 1.5) ? 0.35 : -0.15;
        }
      // Clamping to 0.999 keeps the band at 8 or below, the last entry of the ramp.
      const int band = int(std::floor(9 * std::clamp(h, 0.0, 0.999)));
      int index = band;
      for (const auto& e : feet) {
        const double ex = (k + 0.5 - e.cx) / e.rx, ey = (j + 0.5 - e.cy) / e.ry;
        const double v = ex * ex + ey * ey;
        if (v <= 1) {
          index = footIndex(band, v);
          break;
        }
      }
      const std::uint32_t colour = kLavaRamp[std::size_t(index)];
      color_[std::size_t(j * kW + k)] = colour;
      // Rows are visited downwards, so the last write leaves the column's lowest lava row.
      colBottom_[std::size_t(k)] = j;
      mesh_.pushCell(k, j, colour);
    }
    mesh_.flushRun();
  }
  // Must follow the whole cell pass, because it reads the finished colours and column bottoms.
  addEdgeShadow(fade);
}

// Hangs up to four rows under each column's lowest lava cell. These cells go only into the mesh
// and not the colour grid, so bubbles, embers and feet never take them for lava.
void LavaPool::addEdgeShadow(double fade) {
  int a = -1, b = -1;
  for (int x = 0; x < kW; ++x)
    if (colBottom_[std::size_t(x)] != -1) {
      if (a < 0) a = x;
      b = x;
    }
  if (a < 0) return;
  const double k = std::clamp(1 - fade, 0.0, 1.0);
  for (int i = 1; i <= 4; ++i) {
    // Without fade the four rows get alpha 140, 105, 70 and 35.
    const int alpha = int(std::lround((1 - (i - 1) / 4.0) * 0.55 * k * 255));
    for (int x = a; x <= b; ++x) {
      const int bottom = colBottom_[std::size_t(x)];
      if (bottom == -1 || bottom + i >= kH || colorAt(x, bottom + i)) continue;
      // The rim thins over 18% of the pool's width at either end: in a pool spanning 100 columns,
      // 9 columns from the end gives 0.5, so two rows remain.
      const double taper =
          std::clamp(std::min(x - a, b - x) / (std::max(b - a, 1) * 0.18), 0.0, 1.0);
      if (std::ceil(4 * taper) >= i && alpha > 0)
        mesh_.pushCell(x, bottom + i, (std::uint32_t(alpha) << 24) | kRimShadow);
    }
    mesh_.flushRun();
  }
}

void LavaPool::render(QPainter& painter) {
  mesh_.drawMesh(painter, {});
  // Embers behind the centre line are drawn here; the first front draws the rest over its fighter.
  renderEmbers(painter, false, this);
}

// Fronts go to the pool's parent, not to the pool, so that their priority can place them above the
// fighters. The fighter list is read once, so one who joins later gets no front.
void LavaPool::onMount() {
  Component* host = parent();
  if (!host || !fighters_) return;
  for (FighterComponent* fighter : fighters_()) {
    if (!fighter) continue;
    auto front = std::make_unique<LavaFront>(this, fighter);
    fronts_.emplace_back(host->add(std::move(front)));
  }
}

void LavaPool::onRemove() {
  // The host holds the fronts, so they would outlive the pool if not removed here. A reference may
  // already be empty.
  for (auto& front : fronts_)
    if (auto* f = front.get()) f->removeFromParent();
  fronts_.clear();
  mesh_.beginMesh();
}

void LavaPool::renderEmbers(QPainter& painter, bool front, const Component* owner) {
  if (embers_.empty()) return;
  const QImage sheet = fx::fireSparkSheet();
  if (sheet.isNull()) return;
  fx::ParticleOptions o;
  o.minTexels = 4;
  o.gains = std::array<double, 3>{1.0, 0.66, 0.45};
  for (const auto& e : embers_) {
    // Both passes use the same test with opposite flags, so an ember is drawn in exactly one of
    // them.
    if ((e.y > centre_.y()) != front) continue;
    fx::drawParticle(painter, sheet, e.frame, owner, e.kind, 3 * e.age, e.x, e.y, size_,
                     e.size * (1 - 0.6 * e.age / e.life), o);
  }
}

// --- Fronts and feet cells ---------------------------------------------------------------

CellQuads::CellQuads() : positions_(8192, 0.f), colours_(4096, 0u) {}

void CellQuads::add(std::uint32_t colour, double x, double y, double side) {
  // One doubling is enough, as the buffer starts at 4096 vertices and a cell adds six. Both arrays
  // double together to keep two floats per colour.
  if (colours_.size() < std::size_t(count_) + 6) {
    colours_.resize(colours_.size() * 2);
    positions_.resize(positions_.size() * 2);
  }
  const auto X0 = float(x), Y0 = float(y), X1 = float(x + side), Y1 = float(y + side);
  const float xy[12] = {X0, Y0, X1, Y0, X0, Y1, X1, Y0, X1, Y1, X0, Y1};
  std::copy(xy, xy + 12, positions_.begin() + std::ptrdiff_t(2 * count_));
  std::fill_n(colours_.begin() + count_, 6, colour);
  count_ += 6;
}

void CellQuads::draw(QPainter& painter) const {
  if (count_ == 0) return;
  fx::SquareFill::fillCellRuns(painter, positions_.data(), colours_.data(), count_);
}

// The fighter must not be null. Its priority is read only here, so a later change does not move
// the front.
LavaFront::LavaFront(LavaPool* pool, FighterComponent* fighter) : pool_(pool), fighter_(fighter) {
  setPriority(fighter->priority() + 1);
}

FighterComponent* LavaFront::fighter() const {
  return fighter_.get();
}

void LavaFront::render(QPainter& painter) {
  auto* pool = pool_.get();
  if (!pool) return;
  quads_.reset();
  pool->addFeetCells(quads_, fighter_.get());
  // Drops and front embers belong to the whole pool, so a single front draws them; otherwise they
  // would be repeated for each fighter.
  const bool first = !pool->fronts().empty() && pool->fronts().front().get() == this;
  if (first) pool->addDropCells(quads_);
  quads_.draw(painter);
  if (first) pool->renderEmbers(painter, true, this);
}

void LavaPool::addFeetCells(CellQuads& quads, FighterComponent* fighter) const {
  if (!fighter || !fighter->isLoaded() || !fighter->isMounted() || mesh_.vertexCount() == 0) return;
  auto* body = fighter->bodySprite();
  if (!body) return;
  // Feet sink by two texels at zero lift, one at a lift of one texel, and not at all from two
  // upwards. The fade lessens the depth too.
  const double lift = fighter->height() - body->y();
  const double k = std::clamp(lift / (2 * texel_), 0.0, 1.0);
  const double depth = 2 * (1 - k) * std::clamp(1 - fade_, 0.0, 1.0);
  if (depth < 0.5) return;
  const Sprite* frame = body->currentSprite();
  if (!frame || frame->isNull()) return;
  const int n = int(std::lround(frame->source().width()));
  // Without a cached mask the feet are skipped for this frame and the mask is requested for a
  // later one.
  auto mask = fx::GlowMask::cached(*frame, n);
  if (!mask) {
    fx::GlowMask::forSprite(*frame, n);
    return;
  }
  const auto& soles = mask->columnBottoms;
  const QPointF p0 = body->toAbsolute(QPointF(0, 0));
  const QPointF p1 = body->toAbsolute(QPointF(body->width(), body->height()));
  const double left = std::min(p0.x(), p1.x()), right = std::max(p0.x(), p1.x());
  const int r = int(std::lround(depth));
  const int i0 = std::max(0, int(std::floor((left - ox_) / texel_)));
  const int i1 = std::min(kW - 1, int(std::ceil((right - ox_) / texel_)));
  for (int i = i0; i <= i1; ++i) {
    // For a mirrored body both differences change sign, so u still runs from 0 to 1 across the
    // source frame. The negated test below also rejects the NaN or infinity of a zero-width body.
    const double u = (ox_ + (i + 0.5) * texel_ - p0.x()) / (p1.x() - p0.x());
    if (!(u >= 0 && u < 1)) continue;
    const int sole = soles[std::size_t(std::floor(u * n))];
    if (sole < 0) continue;
    const int A =
        int(std::ceil((p0.y() + double(sole + 1) / n * (p1.y() - p0.y()) - oy_) / texel_));
    const int top = A - r;
    for (int j = std::max(0, top); j <= std::min(kH - 1, A); ++j) {
      std::uint32_t colour = colorAt(i, j);
      if (!colour) continue;
      // The top row is lifted two ramp steps, at most to the last, as a bright line where the lava
      // meets the foot: index 3 becomes 5 and 7 becomes 8.
      if (j == top) {
        const auto it = std::find(kLavaRamp.begin(), kLavaRamp.end(), colour);
        if (it != kLavaRamp.end())
          colour = kLavaRamp[std::size_t(std::min<std::ptrdiff_t>(it - kLavaRamp.begin() + 2, 8))];
      }
      quads.add(colour, ox_ + i * texel_, oy_ + j * texel_, texel_);
    }
  }
}

void LavaPool::addDropCells(CellQuads& quads) const {
  for (const auto& d : drops_) {
    const int cx = int(std::floor(kHalfW + d.x));
    const int cy = int(std::floor(kHalfH + 0.27 * d.y - d.z));
    // Faster drops make longer streaks: r = 16 at a speed of 400 gives 8 + 10 = 18 cells.
    const int n = std::max(2, int(std::lround(0.5 * d.r + 0.025 * std::abs(d.vz))));
    const bool wide = d.r > 14, falling = d.vz <= 0;
    for (int j = 0; j < n; ++j) {
      // g counts from the leading end, which sits at cy: the lowest cell when falling, the highest
      // when rising. The colour is hottest there and cools along the tail, and wide drops are
      // three cells across only in the leading 40%.
      const int g = falling ? n - 1 - j : j;
      const std::uint32_t colour = kLavaRamp[g == 0 ? 7 : g < n / 2.0 ? 5 : 3];
      const int row = falling ? cy + j - (n - 1) : cy + j;
      const bool three = wide && g < 0.4 * n;
      for (int c = three ? cx - 1 : cx; c <= (three ? cx + 1 : cx); ++c)
        quads.add(colour, ox_ + c * texel_, oy_ + row * texel_, texel_);
    }
  }
}

}  // namespace grivvet::game
