#include "fx/fire/fire_aura_glow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "canvas/bilinear_column_samples.h"
#include "canvas/grid_window.h"
#include "canvas/heat_bands.h"
#include "engine/sprite_blit.h"
#include "engine/sprite_component.h"
#include "fx/edge_glow.h"
#include "fx/fire/aura_column_shade.h"
#include "fx/fire/fire_aura_plan.h"
#include "fx/fire/fire_texel_toolkit.h"
#include "fx/fx_host.h"
#include "fx/sim_phase_budget.h"

namespace grivvet::game {

namespace {

constexpr std::uint32_t kHeatColours[4] = {0xFFB8341Au, 0xFFEE7622u, 0xFFF5BC4Fu, 0xFFFCEDA1u};

}  // namespace

FireAuraGlow::Geometry FireAuraGlow::geometryFor(int n) {
  Geometry g{};
  g.n = n;
  g.b = fireRoundHalfAway(16.0 * n / 256);
  g.c = fireRoundHalfAway(72.0 * n / 256);
  g.W = n + 2 * g.b;
  g.H = n + g.c + 1;
  g.margin = int(std::ceil(54.0 * n / 256 + 8));
  return g;
}

FireAuraGlow::FireAuraGlow(SpriteAnimationGroupBase* body, double duration, Options options)
    : body_(body), duration_(duration), options_(std::move(options)) {
  setPriority(1);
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
    const int n = fireRoundHalfAway(frame->source().width());
    auto mask = fx::GlowMask::cached(*frame, n);
    if (!mask) {
      // Masks of the whole animation, so that its later frames are found at once.
      if (const auto* ticker = body->ticker(); ticker && ticker->animation())
        for (const auto& f : ticker->animation()->frames()) fx::GlowMask::forSprite(f.sprite, n);
      mask = fx::GlowMask::forSprite(*frame, n);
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

double FireAuraGlow::noise(int x, int y) const {
  static const float* const lattice41 = fireLattice(41).data();
  static const float* const lattice42 = fireLattice(42).data();
  const std::size_t column = std::size_t(x - windowX0_), row = std::size_t(y - windowY0_ + 1);
  if (column < noiseColumns_.size() && row < noiseRows_.size()) {
    const auto& c = noiseColumns_[column];
    const auto& r = noiseRows_[row];
    return 0.65 * fireLatticeNoise(lattice41, c[0], r[0]) +
           0.35 * fireLatticeNoise(lattice42, c[1], r[1]);
  }
  return 0.65 * fireLatticeNoise(lattice41, x / 9.0, y / 11.0 + phaseA_) +
         0.35 * fireLatticeNoise(lattice42, x / 4.0, y / 5.0 + phaseB_);
}

double FireAuraGlow::caught(int x, int y) const {
  static const float* const lattice43 = fireLattice(43).data();
  const std::size_t column = std::size_t(x - windowX0_), row = std::size_t(y - windowY0_);
  const double seed = column < catchColumns_.size() && row < catchRows_.size()
                          ? fireLatticeNoise(lattice43, catchColumns_[column], catchRows_[row])
                          : fireLatticeNoise(lattice43, x / 7.0, y / 7.0);
  return auraCaughtOf(seed, reveal_);
}

bool FireAuraGlow::rimLit(int x, int y, double strength) const {
  if (!partial_) return true;
  const double lit = strength * caught(x, y);
  // A texel that has not caught enough stays unlit whatever its noise, which is then not sampled.
  if (!auraRimMayLight(lit)) return false;
  return auraRimLights(lit, noise(x, y));
}

void FireAuraGlow::buildDistance() {
  if (!ignitionStart_) ignitionStart_ = age_;
  // A body holding its frame keeps its plan.
  if (plan_ && mask_ == distanceMask_) return;
  // A leaning aura's flame build would ask for the field at once: one plan made, not two.
  plan_ = planFor(mask_, options_.dynamic && (leanX_ != 0 || leanY_ != 0));
  distanceMask_ = mask_;
  const Geometry g = plan_->geo;
  const bool firstBuild = frames_[0].pixels.empty() && frames_[1].pixels.empty();
  geo_ = g;
  if (firstBuild) takeKeptBuffers(std::size_t(g.W) * std::size_t(g.H), g.W);
}

void FireAuraGlow::buildFlame() {
  const fx::GlowMask& mask = *mask_;
  const Geometry g = geometryFor(mask.cells);
  if (!ignitionStart_) ignitionStart_ = age_;
  if (!plan_ || plan_->geo.W != g.W || plan_->geo.H != g.H) return;  // built for another n
  // A leaning build reads the distance field, which a plan carries only once an aura leant on it.
  const bool leaning = options_.dynamic && (leanX_ != 0 || leanY_ != 0);
  if (leaning && !plan_->field) plan_ = planFor(mask_, true);
  const Plan& p = *plan_;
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
    auraFramesMadeFresh() += frame.pixels.capacity() < cells;
    frame.pixels.assign(cells, 0);
    frame.w = W;
  } else {
    clearWindow(frame.pixels, W, frame.x0, frame.x1, frame.y0, frame.y1, 0u);
  }
  frame.x0 = p.x0;
  frame.x1 = p.x1;
  frame.y0 = p.y0;
  frame.y1 = p.y1;
  std::uint32_t* const pixels = frame.pixels.data();
  // Premultiplied as the raster engine's conversion of the straight colour would be.
  // The seven colours a build writes, recoloured and premultiplied once a build rather than once a
  // texel (the recolouring maps each colour to the same colour every time).
  auto shown = [&](std::uint32_t argb) {
    if (options_.recolor) argb = options_.recolor(argb);
    return qPremultiply(argb);
  };
  const std::uint32_t heatShown[4] = {shown(kHeatColours[0]), shown(kHeatColours[1]),
                                      shown(kHeatColours[2]), shown(kHeatColours[3])};
  const std::uint32_t outlineShown = shown(kFireOutline);
  const std::uint32_t ringShown[2] = {shown(kOuterRing), shown(kInnerRing)};
  // A flame texel's heat: its nearness over the halo of 5 texels round the body, or its height up
  // a tongue as tall as 46 V V + 8 cells of 256 for its noise V, lifted by the noise; drawn from
  // 0.18 up in four bands.
  const HeatBands heatBands{5,
                            46,
                            8,
                            n / 256.0,
                            0.9,
                            0.55,
                            0.18,
                            {0.35, 0.6, 0.95},
                            {heatShown[0], heatShown[1], heatShown[2], heatShown[3]}};

  // The noise of one texel, on lattices looked up once a build rather than once a sample, and
  // with each column's and each row's part of the lattice sums worked out once.
  const float* const lattice41 = fireLattice(41).data();
  const float* const lattice42 = fireLattice(42).data();
  noiseColumns_.resize(std::size_t(std::max(p.x1 - p.x0 + 1, 0)));
  // Odd rows average the rows either side, one beyond the window at its ends.
  noiseRows_.resize(std::size_t(std::max(p.y1 - p.y0 + 3, 0)));
  for (int x = p.x0; x <= p.x1; ++x)
    noiseColumns_[std::size_t(x - p.x0)] = {fireNoiseAxis(x / 9.0), fireNoiseAxis(x / 4.0)};
  for (int y = p.y0 - 1; y <= p.y1 + 1; ++y)
    noiseRows_[std::size_t(y - p.y0 + 1)] = {fireNoiseAxis(y / 11.0 + phaseA_),
                                             fireNoiseAxis(y / 5.0 + phaseB_)};
  windowX0_ = p.x0;
  windowY0_ = p.y0;
  // Only a partial build asks what has caught.
  catchColumns_.clear();
  catchRows_.clear();
  if (partial_) {
    for (int x = p.x0; x <= p.x1; ++x) catchColumns_.push_back(fireNoiseAxis(x / 7.0));
    for (int y = p.y0; y <= p.y1; ++y) catchRows_.push_back(fireNoiseAxis(y / 7.0));
    catchRowCells_.resize(catchRows_.size());
    catchRowFractions_.resize(catchRows_.size());
    for (std::size_t r = 0; r < catchRows_.size(); ++r) {
      catchRowCells_[r] = std::int32_t(catchRows_[r].i0);
      catchRowFractions_[r] = catchRows_[r].s;
    }
  }
  // The shade's inputs for the four-at-a-time column walks.
  AuraColumnShade columnShade{};
  columnShade.x0 = p.x0;
  columnShade.x1 = p.x1;
  columnShade.y0 = p.y0;
  columnShade.y1 = p.y1;
  columnShade.catchLattice = fireLattice(43).data();
  columnShade.catchRowCells = catchRowCells_.data();
  columnShade.catchRowFractions = catchRowFractions_.data();
  columnShade.partial = partial_;
  columnShade.reveal = reveal_;
  columnShade.N = n / 256.0;
  columnShade.n = n;
  columnShade.W = W;
  columnShade.bands = &heatBands;
  columnShade.pixels = pixels;
  // The noise's columns and rows as lattice cells and fractions, for the four-lane reads of a
  // leaning build and of a partial build's rim.
  const bool laneNoise = (leaning || partial_) && auraColumnLanes();
  if (laneNoise) {
    for (std::size_t k = 0; k < 2; ++k) {
      noiseColumnCells_[k].resize(noiseColumns_.size());
      noiseColumnFractions_[k].resize(noiseColumns_.size());
      for (std::size_t c = 0; c < noiseColumns_.size(); ++c) {
        noiseColumnCells_[k][c] = std::int32_t(noiseColumns_[c][k].i0);
        noiseColumnFractions_[k][c] = noiseColumns_[c][k].s;
      }
      noiseRowCells_[k].resize(noiseRows_.size());
      noiseRowFractions_[k].resize(noiseRows_.size());
      for (std::size_t r = 0; r < noiseRows_.size(); ++r) {
        noiseRowCells_[k][r] = std::int32_t(noiseRows_[r][k].i0);
        noiseRowFractions_[k][r] = noiseRows_[r][k].s;
      }
      columnShade.lattices[k] = k == 0 ? lattice41 : lattice42;
      columnShade.noiseColumnCells[k] = noiseColumnCells_[k].data();
      columnShade.noiseColumnFractions[k] = noiseColumnFractions_[k].data();
      columnShade.noiseRowCells[k] = noiseRowCells_[k].data();
      columnShade.noiseRowFractions[k] = noiseRowFractions_[k].data();
    }
  }
  auto texelNoise = [&](int x, int y) {
    const auto& c = noiseColumns_[std::size_t(x - p.x0)];
    const auto& r = noiseRows_[std::size_t(y - p.y0 + 1)];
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
    const HeatBands& b = heatBands;
    double N = b.scale, baseCaught = 1;
    if (partial_) {
      if (base.row != baseRow) {
        base.value = caught(x, baseRow);
        base.row = baseRow;
      }
      baseCaught = base.value;
      N = base.value * n / 256;
    }
    const double heat =
        auraHeatOf(b, S, double(run), V, N, partial_, baseCaught, [&] { return caught(x, y); });
    if (heat < b.least) return;
    pixels[i] = heat < b.bounds[0]   ? b.colours[0]
                : heat < b.bounds[1] ? b.colours[1]
                : heat < b.bounds[2] ? b.colours[2]
                                     : b.colours[3];
  };

  if (!leaning) {
    // Each column's even noise rows from the one below its lowest flame texel to the one above
    // its highest, four at a time; an odd row is the mean of the even rows either side.
    const int evenFrom = p.y0 & ~1, evenTo = (p.y1 + 1) & ~1;
    const int evenRows = std::max((evenTo - evenFrom) / 2 + 1, 0);
    for (int k = 0; k < 2; ++k) {
      evenRowTop_[std::size_t(k)].resize(std::size_t(evenRows));
      evenRowBottom_[std::size_t(k)].resize(std::size_t(evenRows));
      evenRowFraction_[std::size_t(k)].resize(std::size_t(evenRows));
      for (int m = 0; m < evenRows; ++m) {
        const FireNoiseAxis& r =
            noiseRows_[std::size_t(evenFrom + 2 * m - p.y0 + 1)][std::size_t(k)];
        evenRowTop_[std::size_t(k)][std::size_t(m)] = std::int32_t(r.i0 * 256);
        evenRowBottom_[std::size_t(k)][std::size_t(m)] = std::int32_t(r.i1 * 256);
        evenRowFraction_[std::size_t(k)][std::size_t(m)] = r.s;
      }
    }
    const bool partialShaded = partial_ && auraColumnLanes();
    columnNoise_.resize(std::size_t(evenRows));
    columnNoise42_.resize(std::size_t(evenRows));
    for (int x = p.x0; x <= p.x1; ++x) {
      ColumnCatch base;
      const std::size_t column = std::size_t(x - p.x0);
      const std::uint32_t k0 = p.flame->columns[column], k1 = p.flame->columns[column + 1];
      if (k0 == k1) continue;
      // Bottom up: the first texel is the lowest.
      const int lowest = p.flame->texels[k1 - 1].y, highest = p.flame->texels[k0].y;
      const int from = (lowest & ~1) - evenFrom, to = ((highest + 1) & ~1) - evenFrom;
      // Lattice 41's samples at 0.65 and lattice 42's at 0.35.
      const int first = from / 2, count = (to - from) / 2 + 1;
      double* const samples[2] = {columnNoise_.data(), columnNoise42_.data()};
      for (std::size_t k = 0; k < 2; ++k) {
        const FireNoiseAxis& axis = noiseColumns_[column][k];
        bilinearColumnSamples(k == 0 ? lattice41 : lattice42, std::int32_t(axis.i0),
                              std::int32_t(axis.i1), axis.s, evenRowTop_[k].data() + first,
                              evenRowBottom_[k].data() + first, evenRowFraction_[k].data() + first,
                              count, samples[k]);
      }
      for (int m = 0; m < count; ++m) samples[0][m] = 0.65 * samples[0][m] + 0.35 * samples[1][m];
      const double* const even = columnNoise_.data() - (from + evenFrom) / 2;
      if (!partial_) {
        shadeHeatColumn(p.flame->texels.data() + k0, k1 - k0, even, heatBands, pixels + x, W);
        continue;
      }
      std::uint32_t k = k0;
      if (partialShaded) {
        columnShade.x = x;
        columnShade.catchColumn = catchColumns_[column];
        k += std::uint32_t(
            auraShadePartialColumn(columnShade, p.flame->texels.data() + k0, k1 - k0, even));
      }
      for (; k < k1; ++k) {
        const ReachTexel& t = p.flame->texels[k];
        // Rows are not negative: halved by a shift, an odd row between its halves.
        const double* const pair = even + (std::uint32_t(t.y) >> 1);
        const double V = (t.y & 1) == 0 ? pair[0] : (pair[0] + pair[1]) / 2;
        shade(std::size_t(t.y) * std::size_t(W) + std::size_t(x), x, t.y, t.distance, t.run,
              t.baseRow, V, base);
      }
    }
  } else {
    const double reach = 54.0 * n / 256 + 6;
    // A texel whose sample lies beyond the halo and at least the tallest tongue above its base
    // stays clear (its heat is not above 0), so neither its noise nor its shade is worked out.
    const double tallest = std::max(1.0, (heatBands.rise + heatBands.base) * heatBands.scale);
    auto cold = [tallest, halo = heatBands.halo](double S, int run) {
      return S >= halo && run >= tallest;
    };
    // The field is the window's alone, column by column; its bounds and columns held in locals,
    // which the texels written cannot alias.
    const int x0 = p.x0, x1 = p.x1, y0 = p.y0, y1 = p.y1;
    const std::size_t wh = std::size_t(std::max(y1 - y0 + 1, 0));
    const float* const distance = p.field->distance();
    const std::uint16_t* const runs = p.field->runs();
    // Each column's whole blocks of four rows from the bottom up are worked four texels at a time
    // where AVX2 is present; the rest texel by texel.
    const int blockCount = int(wh / 4);
    const bool blocksShaded = auraColumnLanes();
    AuraColumnShade lean = columnShade;
    if (blocksShaded) {
      lean.distance = distance;
      lean.runs = runs;
      lean.leanX = leanX_;
      lean.leanY = leanY_;
      lean.reach = reach;
      lean.tallest = tallest;
    }
    for (int x = x0; x <= x1; ++x) {
      ColumnNoise memo;
      ColumnCatch base;
      const float* const columnDistance = distance + std::size_t(x - x0) * wh;
      const std::uint16_t* const columnRuns = runs + std::size_t(x - x0) * wh;
      int y = y1;
      if (blocksShaded) {
        lean.x = x;
        if (partial_) lean.catchColumn = catchColumns_[std::size_t(x - x0)];
        auraLeanColumn(lean, blockCount);
        y = y1 - 4 * blockCount;
      }
      for (; y >= y0; --y) {
        const int run = columnRuns[y - y0];
        // The column's last flagged texel at or below this one, which its run counts up from
        // (the window's bottom row when there is none: the run then started far above it).
        const int baseRow = y + run <= y1 ? y + run : y1;
        double S = columnDistance[y - y0];
        if (S == 0 || S > reach) continue;
        double V;
        int useRun = run;
        const int dx = fireRoundHalfAway(leanX_ * S), dy = fireRoundHalfAway(leanY_ * S);
        if (dx != 0 || dy != 0) {
          const int sx = x + dx, sy = y + dy;
          if (sx < x0 || sx > x1 || sy < y0 || sy > y1) continue;
          const std::size_t s = std::size_t(sx - x0) * wh + std::size_t(sy - y0);
          S = distance[s];
          useRun = runs[s];
          if (cold(S, useRun)) continue;
          V = texelNoise(sx, sy);
        } else {
          if (cold(S, useRun)) continue;
          V = pairNoise(memo, x, y);
        }
        shade(std::size_t(y * W + x), x, y, S, useRun, baseRow, V, base);
      }
    }
  }

  // The outline just outside the body where no flame took the texel, then the two rings of the
  // body's own edge. Every rim texel of a fully caught build is lit.
  if (!partial_) {
    for (const std::uint32_t t : p.flame->outline)
      if (pixels[t] == 0) pixels[t] = outlineShown;
    for (const EdgeRingTexel& r : p.flame->rings) pixels[r.index] = ringShown[r.ring == 1 ? 0 : 1];
  } else if (laneNoise) {
    auraLightRim(
        columnShade, p.flame->outline, p.flame->outlineCatch.data(), p.flame->rings,
        p.flame->ringCatch.data(), outlineShown, ringShown,
        [](const void* aura, int x, int y, double strength) {
          return static_cast<const FireAuraGlow*>(aura)->rimLit(x, y, strength);
        },
        this);
  } else {
    for (const std::uint32_t t : p.flame->outline)
      if (pixels[t] == 0 && rimLit(int(t) % W, int(t) / W, 0.6)) pixels[t] = outlineShown;
    for (const EdgeRingTexel& r : p.flame->rings)
      if (rimLit(r.x, r.y, 0.8)) pixels[r.index] = ringShown[r.ring == 1 ? 0 : 1];
  }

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
