#include "fx/fire/fire_aura_glow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "engine/sprite_blit.h"
#include "engine/sprite_component.h"
#include "fx/edge_glow.h"
#include "fx/fire/fire_texel_toolkit.h"
#include "fx/fx_host.h"
#include "fx/sim_phase_budget.h"

namespace grivvet::game {

namespace {

constexpr std::uint32_t kHeatColours[4] = {0xFFB8341Au, 0xFFEE7622u, 0xFFF5BC4Fu, 0xFFFCEDA1u};
constexpr int kNeighbours[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                   {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

int roundHalfAway(double v) {
  return int(std::lround(v));
}

// The row of a mask cell and the index its row starts at, carried from the cell before: a mask's
// cells come row by row, so this mostly avoids a division per cell.
void auraMaskRowOf(int index, int n, int& row, int& rowStart) {
  if (index >= rowStart && index < rowStart + n) return;
  if (index >= rowStart + n && index < rowStart + 2 * n) {
    ++row;
    rowStart += n;
    return;
  }
  row = index / n;
  rowStart = row * n;
}

// One chamfer pass over the work window: kDir 1 takes the row above and the cell to the left,
// top down; -1 the row below and the cell to the right, bottom up. Each row's share of the
// neighbouring row goes a block of columns at a time, which vectorises, then the chain along the
// block. A row runs two blocks behind the row it reads, so the blocks handed out one after
// another are independent and their chains overlap instead of each waiting on the last cell;
// every cell still takes the same sums in the same order as row after row.
template <int kDir>
void auraChamferPass(float* dist, int W, int H, int x0, int x1, int y0, int y1) {
  constexpr int kBlock = 16;
  const int rows = y1 - y0 + 1, cols = x1 - x0 + 1;
  if (rows <= 0 || cols <= 0) return;
  const int blocks = (cols + kBlock - 1) / kBlock;
  // The chain's cells: none reads across the grid's edge.
  const int chainLo = kDir > 0 ? std::max(x0, 1) : x0;
  const int chainHi = kDir > 0 ? x1 : std::min(x1, W - 2);
  for (int t = 0; t < blocks + 2 * (rows - 1); ++t) {
    const int kLo = t - blocks + 1 > 0 ? (t - blocks + 2) / 2 : 0;
    const int kHi = std::min(rows - 1, t / 2);
    for (int k = kLo; k <= kHi; ++k) {
      const int b = t - 2 * k;
      const int y = kDir > 0 ? y0 + k : y1 - k;
      const int xa = kDir > 0 ? x0 + b * kBlock : std::max(x0, x1 - b * kBlock - kBlock + 1);
      const int xb = kDir > 0 ? std::min(x1, xa + kBlock - 1) : x1 - b * kBlock;
      float* const row = dist + std::size_t(y) * std::size_t(W);
      const int ny = y - kDir;
      if (ny >= 0 && ny < H) {
        const float* const nb = dist + std::size_t(ny) * std::size_t(W);
        for (int x = std::max(xa, 1); x <= std::min(xb, W - 2); ++x)
          row[x] = std::min(std::min(row[x], nb[x] + 1.f),
                            std::min(nb[x - 1] + 1.414f, nb[x + 1] + 1.414f));
        if (xa == 0) {
          row[0] = std::min(row[0], nb[0] + 1.f);
          if (W > 1) row[0] = std::min(row[0], nb[1] + 1.414f);
        }
        if (xb == W - 1 && W > 1)
          row[W - 1] = std::min(std::min(row[W - 1], nb[W - 1] + 1.f), nb[W - 2] + 1.414f);
      }
      if (kDir > 0) {
        for (int x = std::max(xa, chainLo); x <= std::min(xb, chainHi); ++x)
          row[x] = std::min(row[x], row[x - 1] + 1.f);
      } else {
        for (int x = std::min(xb, chainHi); x >= std::max(xa, chainLo); --x)
          row[x] = std::min(row[x], row[x + 1] + 1.f);
      }
    }
  }
}

// An aura's grid buffers, clear (no distance, no flags, no pixels) once handed back. Each cast
// makes a new aura, and fresh buffers of a large body cost a whole fill and their first-touch
// page faults in its first builds. At most four kept, the latest.
struct KeptAuraBuffers {
  std::vector<float> distance;
  std::vector<std::uint8_t> flags;
  std::array<std::vector<std::uint32_t>, 2> frames;
  int w = 0;
};
constexpr std::size_t kKeptAuraBuffers = 4;

// Never destroyed: an aura destroyed late at exit can still hand its buffers back.
std::vector<KeptAuraBuffers>& keptAuraBuffers() {
  static auto* kept = new std::vector<KeptAuraBuffers>;
  return *kept;
}

// Clears the rows y0..y1, columns x0..x1 of a buffer laid out w wide.
template <typename T>
void clearWindow(std::vector<T>& buffer, int w, int x0, int x1, int y0, int y1, T value) {
  if (x1 < x0) return;
  const std::size_t span = std::size_t(x1 - x0 + 1);
  for (int y = y0; y <= y1; ++y)
    std::fill_n(buffer.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(w)) + x0, span, value);
}

}  // namespace

FireAuraGlow::Geometry FireAuraGlow::geometryFor(int n) {
  Geometry g{};
  g.n = n;
  g.b = roundHalfAway(16.0 * n / 256);
  g.c = roundHalfAway(72.0 * n / 256);
  g.W = n + 2 * g.b;
  g.H = n + g.c + 1;
  g.margin = int(std::ceil(54.0 * n / 256 + 8));
  return g;
}

FireAuraGlow::FireAuraGlow(SpriteAnimationGroupBase* body, double duration, Options options)
    : body_(body), duration_(duration), options_(std::move(options)) {
  setPriority(1);
}

FireAuraGlow::~FireAuraGlow() {
  // Nothing may show a frame once it is handed on.
  image_ = QImage();
  const int W = geo_.W;
  if (W <= 0 || distance_.empty() || distance_.size() % std::size_t(W) != 0 ||
      flags_.size() != distance_.size())
    return;
  KeptAuraBuffers kept;
  clearWindow(distance_, W, x0_, x1_, y0_, y1_, 10000.f);
  clearWindow(flags_, W, x0_, x1_, y0_, y1_, std::uint8_t(0));
  for (std::size_t k = 0; k < frames_.size(); ++k) {
    Frame& f = frames_[k];
    if (f.w != W || f.pixels.size() != distance_.size()) continue;
    clearWindow(f.pixels, W, f.x0, f.x1, f.y0, f.y1, 0u);
    kept.frames[k] = std::move(f.pixels);
  }
  kept.distance = std::move(distance_);
  kept.flags = std::move(flags_);
  kept.w = W;
  auto& all = keptAuraBuffers();
  all.push_back(std::move(kept));
  if (all.size() > kKeptAuraBuffers) all.erase(all.begin());
}

bool FireAuraGlow::takeKeptBuffers(std::size_t cells, int W) {
  auto& all = keptAuraBuffers();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->w != W || it->distance.size() != cells) continue;
    distance_ = std::move(it->distance);
    flags_ = std::move(it->flags);
    for (std::size_t k = 0; k < frames_.size(); ++k) {
      frames_[k] = Frame{};
      if (it->frames[k].size() != cells) continue;
      frames_[k].pixels = std::move(it->frames[k]);
      frames_[k].w = W;
    }
    all.erase(std::next(it).base());
    return true;
  }
  return false;
}

void FireAuraGlow::update(double dt) {
  age_ += dt;
  if (options_.dynamic) trackMotion(dt);
  if (!stopTime_ && options_.isActive && !options_.isActive())
    stopTime_ = std::min(duration_, age_ + 0.35);
  if (age_ >= end()) {
    removeFromParent();
    return;
  }
  if (stepsThisFrame_ >= fx::simPhaseBudget(fx::fxHostOf(this))) return;
  if (!distanceReady_) {
    buildTimer_ += dt;
    if (buildTimer_ < 1.0 / 30 || sink_.pending()) return;
    buildTimer_ = 0;
    auto* body = body_.get();
    const Sprite* frame = body ? body->currentSprite() : nullptr;
    if (!frame || frame->isNull()) return;
    const int n = roundHalfAway(frame->source().width());
    auto mask = fx::GlowMask::cached(*frame, n);
    if (!mask) {
      // Masks of the whole animation, so that its later frames are found at once.
      if (const auto* ticker = body->ticker(); ticker && ticker->animation())
        for (const auto& f : ticker->animation()->frames()) fx::GlowMask::forSprite(f.sprite, n);
      fx::GlowMask::forSprite(*frame, n);
      mask = mask_;
    }
    if (!mask || mask->cells <= 0) return;
    mask_ = std::move(mask);
    ++stepsThisFrame_;
    buildDistance();
    distanceReady_ = true;
  } else if (!sink_.pending()) {
    distanceReady_ = false;
    ++stepsThisFrame_;
    buildFlame();
  }
}

void FireAuraGlow::trackMotion(double dt) {
  auto* body = body_.get();
  if (!body) return;
  const QTransform t = body->absoluteTransform();
  const double x = t.dx(), y = t.dy();
  if (!hasPosition_) {
    hasPosition_ = true;
    lastX_ = x;
    lastY_ = y;
    return;
  }
  if (!(dt > 0)) return;
  const double velX = (x - lastX_) / dt, velY = (y - lastY_) / dt;
  lastX_ = x;
  lastY_ = y;
  const double det = t.m11() * t.m22() - t.m12() * t.m21();
  const double w = body->size().width();
  if (det != 0 && w > 0) {
    // QTransform maps row vectors: (x, y) -> (x m11 + y m21, x m12 + y m22).
    const double localX = (velX * t.m22() - velY * t.m21()) / det / w;
    const double localY = (-velX * t.m12() + velY * t.m11()) / det / w;
    const double k = 1 - std::exp(-10 * dt);
    vx_ += (localX - vx_) * k;
    vy_ += (localY - vy_) * k;
  }
  leanX_ = std::clamp(0.15 * vx_, -0.7, 0.7);
  leanY_ = std::clamp(0.1 * vy_, -0.4, 0.4);
  if (std::abs(leanX_) < 0.01) leanX_ = 0;
  if (std::abs(leanY_) < 0.01) leanY_ = 0;
}

double FireAuraGlow::noise(double x, double y) const {
  return 0.65 * fireValueNoise(41, x / 9, y / 11 + phaseA_) +
         0.35 * fireValueNoise(42, x / 4, y / 5 + phaseB_);
}

double FireAuraGlow::caught(double x, double y) const {
  const double seedNoise = std::clamp((fireValueNoise(43, x / 7, y / 7) - 0.3) / 0.4, 0.0, 1.0);
  const double k = std::clamp((1.5 * reveal_ - seedNoise) / 0.5, 0.0, 1.0);
  return 1 - (1 - k) * (1 - k);
}

bool FireAuraGlow::rimLit(int x, int y, double strength) const {
  if (!partial_) return true;
  return strength * caught(x, y) * (0.9 * noise(x, y) + 0.55) >= 0.18;
}

void FireAuraGlow::buildDistance() {
  const fx::GlowMask& mask = *mask_;
  const Geometry g = geometryFor(mask.cells);
  const int lastW = geo_.W;
  geo_ = g;
  if (!ignitionStart_) ignitionStart_ = age_;
  const std::size_t cells = std::size_t(g.W) * std::size_t(g.H);
  const bool fresh = distance_.size() != cells || lastW != g.W;
  // The field, the flags, the window and the plan follow from the mask alone: a body holding
  // its frame keeps them all.
  const bool sameMask = !fresh && mask_ == distanceMask_;
  if (sameMask) return;
  if (fresh) {
    // Kept buffers only for a first build: later, the image may still show a frame of ours.
    if (!distance_.empty() || !takeKeptBuffers(cells, g.W)) {
      distance_.assign(cells, 10000.f);
      flags_.assign(cells, 0);
    }
  } else {
    // Every write of the last build lies inside its work window (the margin exceeds the two
    // columns of the flags and the one texel of the outline): outside it the buffers are clear.
    const std::size_t span = std::size_t(std::max(x1_ - x0_ + 1, 0));
    for (int y = y0_; y <= y1_ && span > 0; ++y) {
      const std::size_t at = std::size_t(y) * std::size_t(g.W) + std::size_t(x0_);
      std::fill_n(flags_.begin() + std::ptrdiff_t(at), span, std::uint8_t(0));
      std::fill_n(distance_.begin() + std::ptrdiff_t(at), span, 10000.f);
    }
  }
  distanceMask_ = mask_;

  int minX = g.W, maxX = -1, minY = g.H, maxY = -1;
  int row = 0, rowStart = 0;
  for (const std::uint32_t index : mask.solidCells) {
    auraMaskRowOf(int(index), g.n, row, rowStart);
    const int x = int(index) - rowStart + g.b, y = row + g.c;
    const std::size_t i = std::size_t(y) * std::size_t(g.W) + std::size_t(x);
    distance_[i] = 0;
    flags_[i] = 1;
    // Two columns out, so that tongues stand beside thin limbs as well as on them.
    if (x >= 2) flags_[i - 2] = 1;
    if (x + 2 < g.W) flags_[i + 2] = 1;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  if (maxX < 0) {
    x0_ = 0;
    x1_ = -1;
    y0_ = 0;
    y1_ = -1;
  } else {
    x0_ = std::max(minX - g.margin, 0);
    x1_ = std::min(g.W - 1, maxX + g.margin);
    y0_ = std::max(minY - g.margin, 0);
    y1_ = std::min(g.H - 1, maxY + g.margin);
    auraChamferPass<1>(distance_.data(), g.W, g.H, x0_, x1_, y0_, y1_);
    auraChamferPass<-1>(distance_.data(), g.W, g.H, x0_, x1_, y0_, y1_);
  }
  planFlame();
}

void FireAuraGlow::planFlame() {
  const fx::GlowMask& mask = *distanceMask_;
  const int W = geo_.W, H = geo_.H, n = geo_.n, b = geo_.b, c = geo_.c;
  flameTexels_.clear();
  flameColumns_.clear();
  outlineTexels_.clear();
  ringTexels_.clear();

  // The flame pass's texels, column by column from the bottom up, that are neither the body,
  // beyond the reach, nor beyond the halo and above the tallest tongue (those stay clear
  // whatever the noise).
  const double reach = 54.0 * n / 256 + 6;
  const double tallest = std::max(1.0, 54.0 * n / 256) + 1;
  for (int x = x0_; x <= x1_; ++x) {
    flameColumns_.push_back(std::uint32_t(flameTexels_.size()));
    int run = 10000, baseRow = y1_;
    for (int y = y1_; y >= std::max(y0_, 0); --y) {
      const std::size_t i = std::size_t(y * W + x);
      if (flags_[i]) {
        baseRow = y;
        run = 0;
      } else {
        run += 1;
      }
      const double S = distance_[i];
      if (S == 0 || S > reach || (S >= 5 && run > tallest)) continue;
      flameTexels_.push_back({std::uint32_t(i), y, run, baseRow, distance_[i]});
    }
  }
  flameColumns_.push_back(std::uint32_t(flameTexels_.size()));

  // The outline just outside the body, and the two rings of the body's own edge.
  if (rings_.size() != std::size_t(n) * std::size_t(n)) rings_.assign(std::size_t(n * n), 0);
  std::fill(rings_.begin(), rings_.end(), 0);
  auto occupied = [&](int col, int row) {
    return col >= 0 && row >= 0 && col < n && row < n && mask.solid[std::size_t(row * n + col)];
  };
  // Most cells lie deep inside the body: all eight neighbours occupied, no ring and no outline.
  const std::uint8_t* const solid = mask.solid.data();
  auto surrounded = [n](const std::uint8_t* cell) {
    return cell[1] && cell[n + 1] && cell[n] && cell[n - 1] && cell[-1] && cell[-n - 1] &&
           cell[-n] && cell[-n + 1];
  };
  int row = 0, rowStart = 0;
  for (const std::uint32_t index : mask.solidCells) {
    auraMaskRowOf(int(index), n, row, rowStart);
    const int col = int(index) - rowStart;
    if (col > 0 && row > 0 && col < n - 1 && row < n - 1 && surrounded(solid + index)) continue;
    for (const auto& d : kNeighbours) {
      if (occupied(col + d[0], row + d[1])) continue;
      rings_[index] = 1;
      const int tx = col + d[0] + b, ty = row + d[1] + c;
      // Inside the grid by column and row: a flat index alone would wrap a row for small n.
      if (tx < 0 || ty < 0 || tx >= W || ty >= H) continue;
      outlineTexels_.push_back(std::uint32_t(ty * W + tx));
    }
  }
  // Every outline texel takes the same colour when it takes one: once is enough.
  std::sort(outlineTexels_.begin(), outlineTexels_.end());
  outlineTexels_.erase(std::unique(outlineTexels_.begin(), outlineTexels_.end()),
                       outlineTexels_.end());
  // A cell without a ring has all eight neighbours inside the mask and occupied. The inner ring
  // reads only the outer one, so it is found in the same pass.
  row = 0;
  rowStart = 0;
  for (const std::uint32_t index : mask.solidCells) {
    std::uint8_t k = rings_[index];
    if (k == 0) {
      const std::uint8_t* r = rings_.data() + index;
      if (!(r[1] == 1 || r[n + 1] == 1 || r[n] == 1 || r[n - 1] == 1 || r[-1] == 1 ||
            r[-n - 1] == 1 || r[-n] == 1 || r[-n + 1] == 1))
        continue;
      k = 2;
      rings_[index] = 2;
    }
    auraMaskRowOf(int(index), n, row, rowStart);
    const int tx = int(index) - rowStart + b, ty = row + c;
    ringTexels_.push_back({std::uint32_t(ty * W + tx), tx, ty, k});
  }
}

void FireAuraGlow::buildFlame() {
  const fx::GlowMask& mask = *mask_;
  const Geometry g = geometryFor(mask.cells);
  if (!ignitionStart_) ignitionStart_ = age_;
  if (distance_.size() != std::size_t(g.W) * std::size_t(g.H)) return;  // built for another n
  const int W = g.W, n = g.n;
  phaseA_ = 2.6 * age_;
  phaseB_ = 4.2 * age_;
  const double ignite = std::clamp((age_ - *ignitionStart_) / 0.45, 0.0, 1.0);
  const double fade = std::clamp((end() - age_) / 0.35, 0.0, 1.0);
  reveal_ = std::min(ignite, fade);
  partial_ = reveal_ < 1;

  // The frame the image does not show. Its last build's window holds all it wrote.
  Frame& frame = frames_[std::size_t(back_)];
  const std::size_t cells = std::size_t(W) * std::size_t(g.H);
  if (frame.pixels.size() != cells || frame.w != W) {
    frame.pixels.assign(cells, 0);
    frame.w = W;
  } else if (frame.x1 >= frame.x0) {
    const std::size_t span = std::size_t(frame.x1 - frame.x0 + 1);
    for (int y = frame.y0; y <= frame.y1; ++y)
      std::fill_n(frame.pixels.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(W)) + frame.x0,
                  span, 0u);
  }
  frame.x0 = x0_;
  frame.x1 = x1_;
  frame.y0 = y0_;
  frame.y1 = y1_;
  std::uint32_t* const pixels = frame.pixels.data();
  // Premultiplied as the raster engine's conversion of the straight colour would be.
  auto put = [&](std::size_t i, std::uint32_t argb) {
    if (options_.recolor) argb = options_.recolor(argb);
    pixels[i] = qPremultiply(argb);
  };

  // The noise of one texel, on lattices looked up once a build rather than once a sample, and
  // with each column's and each row's part of the lattice sums worked out once.
  const float* const lattice41 = fireLattice(41).data();
  const float* const lattice42 = fireLattice(42).data();
  noiseColumns_.resize(std::size_t(std::max(x1_ - x0_ + 1, 0)));
  // Odd rows average the rows either side, one beyond the window at its ends.
  noiseRows_.resize(std::size_t(std::max(y1_ - y0_ + 3, 0)));
  for (int x = x0_; x <= x1_; ++x)
    noiseColumns_[std::size_t(x - x0_)] = {fireNoiseAxis(x / 9.0), fireNoiseAxis(x / 4.0)};
  for (int y = y0_ - 1; y <= y1_ + 1; ++y)
    noiseRows_[std::size_t(y - y0_ + 1)] = {fireNoiseAxis(y / 11.0 + phaseA_),
                                            fireNoiseAxis(y / 5.0 + phaseB_)};
  auto texelNoise = [&](int x, int y) {
    const auto& c = noiseColumns_[std::size_t(x - x0_)];
    const auto& r = noiseRows_[std::size_t(y - y0_ + 1)];
    return 0.65 * fireLatticeNoise(lattice41, c[0], r[0]) +
           0.35 * fireLatticeNoise(lattice42, c[1], r[1]);
  };
  // One column's noise rows: an odd row averages the even rows on either side, and each even
  // row serves the odd rows above and below it, so every even row is sampled once.
  struct ColumnNoise {
    int row[2] = {-1, -1};
    double value[2] = {0, 0};
    int next = 0;
  };
  auto rowNoise = [&](ColumnNoise& memo, int x, int y) {
    if (memo.row[0] == y) return memo.value[0];
    if (memo.row[1] == y) return memo.value[1];
    const double v = texelNoise(x, y);
    memo.row[memo.next] = y;
    memo.value[memo.next] = v;
    memo.next ^= 1;
    return v;
  };
  auto pairNoise = [&](ColumnNoise& memo, int x, int y) {
    return (y % 2 == 0) ? rowNoise(memo, x, y)
                        : (rowNoise(memo, x, y - 1) + rowNoise(memo, x, y + 1)) / 2;
  };
  // A column's base catch, recomputed only when its base row changes.
  struct ColumnCatch {
    int row = -1;
    double value = 0;
  };
  auto shade = [&](std::size_t i, int x, int y, double S, int run, int baseRow, double V,
                   ColumnCatch& base) {
    const double h = 1 - S / 5;
    double o = 1, N = n / 256.0;
    if (partial_) {
      if (base.row != baseRow) {
        base.value = caught(x, baseRow);
        base.row = baseRow;
      }
      o = h > 0 ? caught(x, y) : 0;
      N = base.value * n / 256;
    }
    const double height = std::max(1.0, (46 * V * V + 8) * N);
    double l = 1 - run / height;
    if (partial_) l *= base.value;
    const double heat = std::max(h * o, l) * (0.9 * V + 0.55);
    if (heat < 0.18) return;
    put(i, heat < 0.35   ? kHeatColours[0]
           : heat < 0.6  ? kHeatColours[1]
           : heat < 0.95 ? kHeatColours[2]
                         : kHeatColours[3]);
  };

  const bool leaning = options_.dynamic && (leanX_ != 0 || leanY_ != 0);
  if (!leaning) {
    for (int x = x0_; x <= x1_; ++x) {
      ColumnNoise memo;
      ColumnCatch base;
      const std::size_t column = std::size_t(x - x0_);
      for (std::uint32_t k = flameColumns_[column]; k < flameColumns_[column + 1]; ++k) {
        const FlameTexel& t = flameTexels_[k];
        shade(t.index, x, t.y, t.distance, t.run, t.baseRow, pairNoise(memo, x, t.y), base);
      }
    }
  } else {
    if (runs_.size() != distance_.size()) runs_.assign(distance_.size(), 0);
    for (int x = x0_; x <= x1_; ++x) {
      int run = 10000;
      for (int y = y1_; y >= y0_; --y) {
        const std::size_t i = std::size_t(y * W + x);
        run = flags_[i] ? 0 : run + 1;
        runs_[i] = std::uint16_t(std::min(run, 65535));
      }
    }
    const double reach = 54.0 * n / 256 + 6;
    for (int x = x0_; x <= x1_; ++x) {
      int run = 10000, baseRow = y1_;
      ColumnNoise memo;
      ColumnCatch base;
      for (int y = y1_; y >= std::max(y0_, 0); --y) {
        const std::size_t i = std::size_t(y * W + x);
        if (flags_[i]) {
          baseRow = y;
          run = 0;
        } else {
          run += 1;
        }
        double S = distance_[i];
        if (S == 0 || S > reach) continue;
        double V = pairNoise(memo, x, y);
        int useRun = run;
        const int dx = roundHalfAway(leanX_ * S), dy = roundHalfAway(leanY_ * S);
        if (dx != 0 || dy != 0) {
          const int sx = x + dx, sy = y + dy;
          if (sx < x0_ || sx > x1_ || sy < y0_ || sy > y1_) continue;
          const std::size_t s = std::size_t(sy * W + sx);
          S = distance_[s];
          useRun = runs_[s];
          V = texelNoise(sx, sy);
        }
        shade(i, x, y, S, useRun, baseRow, V, base);
      }
    }
  }

  // The outline just outside the body where no flame took the texel, then the two rings of the
  // body's own edge.
  for (const std::uint32_t t : outlineTexels_)
    if (pixels[t] == 0 && (!partial_ || rimLit(int(t) % W, int(t) / W, 0.6))) put(t, kFireOutline);
  for (const RingTexel& r : ringTexels_)
    if (rimLit(r.x, r.y, 0.8)) put(r.index, r.ring == 1 ? kOuterRing : kInnerRing);

  // Read-only over the frame: nothing that holds the image can write into it.
  const QImage made(reinterpret_cast<const uchar*>(pixels), W, g.H, qsizetype(W) * 4,
                    QImage::Format_ARGB32_Premultiplied);
  sink_.deliver(made, [this, g](std::optional<QImage> image) {
    // A failed delivery keeps the last image, and the next build writes the same frame again.
    if (!image) return;
    image_ = std::move(*image);
    back_ ^= 1;
    imageN_ = g.n;
    imageB_ = g.b;
    imageC_ = g.c;
    imageW_ = g.W;
    imageH_ = g.H;
  });
}

void FireAuraGlow::render(QPainter& painter) {
  stepsThisFrame_ = 0;
  auto* body = body_.get();
  if (image_.isNull() || imageN_ == 0 || !body) return;
  const double w = body->size().width(), h = body->size().height();
  const double cw = w / imageN_, ch = h / imageN_;
  const QRectF target(QPointF(-imageB_ * cw, -imageC_ * ch),
                      QPointF((imageN_ + imageB_) * cw, (imageN_ + 1) * ch));
  // The image is mostly clear texels, which the sprite fast path skips.
  if (blitSpriteFast(painter, image_, QRectF(image_.rect()), target,
                     body->transform() * painter.deviceTransform()))
    return;
  painter.save();
  painter.setTransform(body->transform(), true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.drawImage(target, image_);
  painter.restore();
}

void FireAuraGlow::onRemove() {
  image_ = QImage();
  imageN_ = 0;
}

}  // namespace grivvet::game
