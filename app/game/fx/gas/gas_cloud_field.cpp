/*
 * Carries a seeded set of puffs through time and turns the ellipses they leave into a small grid
 * of tone indices. A sim made by start() is stepped by advanceTo, and blobs() gives its visible
 * puffs as plain ellipses to rasterizeGas, which sums them into a density grid, blurs it, paints
 * each blob in one base tone, dissolves the rim and drops stray islands. Draws are hashed from an
 * id and a salt instead of a running generator, so adding a draw in one place does not shift the
 * others. The scratch grids are thread_local and get refilled on each call, so they save room but
 * carry no results over.
 */
#include "fx/gas/gas_cloud_field.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "canvas/bump_splat.h"
#include "fx/timeline/floor_burst.h"

namespace grivvet::game {

namespace {

// Rows follow the GasTier order and columns the fields of GasTierShape. The shares add up to 1;
// with 88 puffs they give 7 core, 19 fold, 32 lobe, 23 curl and 7 hole.
constexpr GasTierShape kTierShapes[kGasTierCount] = {
    {0.08, 0.3, 0, 0.22, 2.6, 5.0, 0.3},       {0.22, 0.185, 0, 0.46, 1.9, 4.2, 0.55},
    {0.36, 0.115, 0.05, 0.64, 1.3, 3.4, 0.85}, {0.26, 0.085, 0.18, 0.7, 0.8, 2.6, 1.15},
    {0.08, 0.115, 0.05, 0.7, 1.4, 3.0, 0.95},
};

// The formulas below treat the result as a fraction of 1: 0.62 + 0.76 * u, for instance, is meant
// to span 0.62 to 1.38.
double u(std::int64_t key, std::int64_t salt) {
  return fx::floorBurstHash(key, salt);
}

// Inclusive cell bounds. A blob wholly off the grid gives a last index below the first, so loops
// over the box do nothing.
struct CellBox {
  int c0, c1, r0, r1;
};

// The longer radius is used on both axes, so the box holds the ellipse at any heading without
// working out its turned extent.
CellBox boxOf(const GasBlob& b, int cols, int rows, double cell, double originX, double originY) {
  const double reach = std::max(b.rx, b.ry);
  return {std::max(0, int(std::floor((b.x - reach - originX) / cell))),
          std::min(cols - 1, int(std::ceil((b.x + reach - originX) / cell))),
          std::max(0, int(std::floor((b.y - reach - originY) / cell))),
          std::min(rows - 1, int(std::ceil((b.y + reach - originY) / cell)))};
}

}  // namespace

// Clamping makes a tier value outside the enum read the nearest row instead of memory beyond the
// table.
const GasTierShape& gasTierShape(GasTier tier) {
  return kTierShapes[std::clamp(int(tier), 0, kGasTierCount - 1)];
}

const char* gasTierText(GasTier tier) {
  static const char* const kNames[kGasTierCount] = {"GasTier.core", "GasTier.fold", "GasTier.lobe",
                                                    "GasTier.curl", "GasTier.hole"};
  return kNames[std::clamp(int(tier), 0, kGasTierCount - 1)];
}

namespace {

// blurBox3 into caller-owned buffers (tmp and out hold cols x rows), so the rasteriser's seven
// passes reuse two grids instead of allocating fourteen.
void blurBox3Into(const float* grid, float* h, float* out, int cols, int rows) {
  // Edge cells take zero beyond the grid; the interior loops carry no edge test, so they run
  // several cells per instruction, each with the same operations as the edge formula.
  if (cols <= 0) return;
  // The horizontal half, written to h. With a single column both entries of the edge list are 0,
  // and the cell is simply computed twice with the same result.
  for (int r = 0; r < rows; ++r) {
    const float* g = grid + std::size_t(r) * cols;
    float* o = h + std::size_t(r) * cols;
    for (int c : {0, cols - 1}) {
      const float left = c > 0 ? g[c - 1] : 0.f;
      const float right = c + 1 < cols ? g[c + 1] : 0.f;
      o[c] = (left + 2 * g[c] + right) / 4;
    }
    for (int c = 1; c + 1 < cols; ++c) o[c] = (g[c - 1] + 2 * g[c] + g[c + 1]) / 4;
  }
  // The vertical half reads only h, so h must be a different buffer from grid and out. The weights
  // 1, 2, 1 over 4 keep the total inside the grid, while a border cell loses the quarter that
  // would fall outside.
  for (int r = 0; r < rows; ++r) {
    const float* mid = h + std::size_t(r) * cols;
    float* o = out + std::size_t(r) * cols;
    if (r == 0 || r + 1 == rows) {
      for (int c = 0; c < cols; ++c) {
        const float up = r > 0 ? mid[c - cols] : 0.f;
        const float down = r + 1 < rows ? mid[c + cols] : 0.f;
        o[c] = (up + 2 * mid[c] + down) / 4;
      }
      continue;
    }
    const float* up = mid - cols;
    const float* down = mid + cols;
    for (int c = 0; c < cols; ++c) o[c] = (up[c] + 2 * mid[c] + down[c]) / 4;
  }
}

}  // namespace

std::vector<float> blurBox3(const std::vector<float>& grid, int cols, int rows) {
  std::vector<float> h(grid.size(), 0.f), out(grid.size(), 0.f);
  blurBox3Into(grid.data(), h.data(), out.data(), cols, rows);
  return out;
}

float fieldValueAt(const std::vector<float>& grid, int cols, int rows, int col, int row) {
  if (col < 0 || row < 0 || col >= cols || row >= rows) return 0.f;
  return grid[std::size_t(row) * cols + col];
}

namespace {

// A row's stretch of filled cells, and its island while they are joined.
struct ScrapRun {
  int row, first, last;
};

// Finds the run that stands for the island of run i. Each step also points i at its grandparent,
// which keeps later lookups short.
int scrapRoot(std::vector<int>& parent, int i) {
  while (parent[std::size_t(i)] != i) {
    parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
    i = parent[std::size_t(i)];
  }
  return i;
}

}  // namespace

void dropFieldScraps(std::vector<std::int8_t>& tones, int cols, int rows, int minSize) {
  const std::size_t n = std::size_t(std::max(cols, 0)) * std::size_t(std::max(rows, 0));
  // A vector shorter than cols x rows is left as it is, since the row pointers below would run
  // past its end.
  if (tones.size() < n || n == 0) return;
  // Called at every gas step. Islands are joined a run of cells at a time rather than a cell at a
  // time: a run meets the runs of the row above that reach one column past either end.
  thread_local std::vector<ScrapRun> runs;
  // Both are indexed like runs. An area entry is up to date only at an island's root; merged runs
  // keep stale counts.
  thread_local std::vector<int> parent, area;
  runs.clear();
  parent.clear();
  area.clear();
  std::size_t above = 0, aboveEnd = 0;
  for (int r = 0; r < rows; ++r) {
    const std::int8_t* row = tones.data() + std::size_t(r) * std::size_t(cols);
    const std::size_t rowStart = runs.size();
    // q skips runs of the row above that end too far left for this run, and so for the later ones
    // too. It does not skip a run that touched, because a long run above can join several runs
    // below.
    std::size_t q = above;
    for (int c = 0; c < cols;) {
      if (row[c] == -1) {
        ++c;
        continue;
      }
      const int first = c;
      while (c < cols && row[c] != -1) ++c;
      const int last = c - 1;
      const int id = int(runs.size());
      runs.push_back({r, first, last});
      parent.push_back(id);
      area.push_back(last - first + 1);
      while (q < aboveEnd && runs[q].last < first - 1) ++q;
      // The one-column margin makes diagonal contact count: a run over columns 3 to 5 meets a run
      // above that ends at 2 or starts at 6.
      for (std::size_t k = q; k < aboveEnd && runs[k].first <= last + 1; ++k) {
        const int a = scrapRoot(parent, id), b = scrapRoot(parent, int(k));
        if (a == b) continue;
        // The smaller island goes under the larger, so the parent chains stay shallow.
        const auto [big, small] =
            area[std::size_t(a)] >= area[std::size_t(b)] ? std::pair{a, b} : std::pair{b, a};
        parent[std::size_t(small)] = big;
        area[std::size_t(big)] += area[std::size_t(small)];
      }
    }
    above = rowStart;
    aboveEnd = runs.size();
  }
  // Clearing waits until all rows are joined, because a small run may reach a large island only
  // through a row further down.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (area[std::size_t(scrapRoot(parent, int(i)))] >= minSize) continue;
    const ScrapRun& run = runs[i];
    std::int8_t* row = tones.data() + std::size_t(run.row) * std::size_t(cols);
    std::fill(row + run.first, row + run.last + 1, std::int8_t(-1));
  }
}

void splatGasBlob(std::vector<float>& density, int cols, int rows, double cell, double originX,
                  double originY, const GasBlob& b) {
  // Written as a negated comparison so that a NaN radius is turned away along with zero and
  // negative ones.
  if (!(b.rx > 0) || !(b.ry > 0)) return;
  const CellBox box = boxOf(b, cols, rows, cell, originX, originY);
  const TurnedBump bump{b.x, b.cos, b.sin, b.rx, b.ry, b.tier == GasTier::hole};
  for (int r = box.r0; r <= box.r1; ++r)
    addTurnedBumpRow(density.data() + std::size_t(r) * cols, box.c0, box.c1, cell, originX,
                     originY + (r + 0.5) * cell - b.y, bump);
}

// Works in two layers: the density grid decides which cells are filled, and the blobs decide their
// tones. cell, halfWidth and halfHeight must be above zero, as they are divisors here.
GasRaster rasterizeGas(const std::vector<GasBlob>& blobs, int step, std::int64_t seed, double cell,
                       double halfWidth, double halfHeight, double flowPhase) {
  GasRaster out;
  out.cell = cell;
  out.cols = std::max(1, int(std::ceil(2 * halfWidth / cell)) + 2);
  out.rows = std::max(1, int(std::ceil(2 * halfHeight / cell)) + 2);
  // The origin is a whole number of cells from the centre, so x = 0 falls on a cell border. With
  // halfWidth 10 and cell 4 the grid has 7 columns from -12 to 16, which covers -10 to 10 with
  // room to spare.
  out.originX = -std::ceil(halfWidth / cell) * cell;
  out.originY = -std::ceil(halfHeight / cell) * cell;
  const int cols = out.cols, rows = out.rows;
  const std::size_t n = std::size_t(cols) * rows;
  out.tones.assign(n, -1);

  // A cloud rasterises at every step: its grids keep their room between calls, so no step
  // allocates (and faults in) fresh pages.
  thread_local std::vector<float> splat, density, smooth, spare;
  splat.assign(n, 0.f);
  // These three need no clearing: blurBox3Into writes each cell of its two target buffers before
  // anything reads it.
  density.resize(n);
  smooth.resize(n);
  spare.resize(n);
  for (const auto& b : blobs) splatGasBlob(splat, cols, rows, cell, out.originX, out.originY, b);
  blurBox3Into(splat.data(), spare.data(), density.data(), cols, rows);
  // Six more passes; splat is free now and takes the other half of each ping-pong.
  blurBox3Into(density.data(), spare.data(), smooth.data(), cols, rows);
  for (int pass = 1; pass < 6; ++pass) {
    blurBox3Into(smooth.data(), spare.data(), splat.data(), cols, rows);
    std::swap(smooth, splat);
  }
  // Slopes come from the heavily blurred copy so that light changes gently across the cloud.
  // Coverage tests keep using density, so the extra passes do not spread the outline.
  auto s = [&](int c, int r) { return double(fieldValueAt(smooth, cols, rows, c, r)); };

  double slopeSum = 0;
  int slopeCount = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (density[std::size_t(r) * cols + c] <= 0.36f) continue;
      const double gx = s(c + 1, r) - s(c - 1, r), gy = s(c, r + 1) - s(c, r - 1);
      slopeSum += std::sqrt(gx * gx + gy * gy);
      ++slopeCount;
    }
  // The mean slope over the filled cells sets the scale, so lighting does not depend on how dense
  // the cloud is. The floor keeps the division below defined when nothing is filled or the field
  // is flat.
  const double norm = 1.2 * std::max(slopeSum / std::max(slopeCount, 1), 0.000001);

  thread_local std::vector<int> order;
  order.clear();
  for (int i = 0; i < int(blobs.size()); ++i)
    if (blobs[i].tier != GasTier::hole) order.push_back(i);
  // Within a tier, lower blobs paint over higher ones. The stable sort keeps list order for equal
  // heights, so ties resolve the same way each time.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (blobs[a].tier != blobs[b].tier) return int(blobs[a].tier) < int(blobs[b].tier);
    return blobs[a].y < blobs[b].y;
  });

  // Blobs paint in order: the last body wins a cell, else the first fringe of least depth. Run
  // backwards, the first body found is final, so later blobs skip that cell; and cells the density
  // leaves empty, or deep enough inside to be body whatever the edge, need no edge angle.
  thread_local std::vector<int> body, fringe;
  thread_local std::vector<double> fringeDepth;
  body.assign(n, -1);
  fringe.assign(n, -1);
  fringeDepth.assign(n, 1e9);
  const double twoPi = 2 * std::numbers::pi;
  // The edge never dips below 1 - 0.22 - 0.132.
  constexpr double kSureBody = 0.4199;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const GasBlob& b = blobs[*it];
    // A blob's centre may lie off the grid, so its slope is taken at the nearest cell.
    const int bc = std::clamp(int(std::floor((b.x - out.originX) / cell)), 0, cols - 1);
    const int br = std::clamp(int(std::floor((b.y - out.originY) / cell)), 0, rows - 1);
    const double gx = s(bc + 1, br) - s(bc - 1, br), gy = s(bc, br + 1) - s(bc, br - 1);
    const double mag = std::sqrt(gx * gx + gy * gy);
    // Density that grows downward means the blob sits on the cloud's upper side, which gives a
    // positive lift and a lighter tone; the underside gets darker.
    const double lift = mag > 0.000000001 ? (gy / mag) * std::clamp(mag / norm, 0.0, 1.0) : 0.0;
    // Light bands cross the cloud, bent sideways by the inner sine. Raising flowPhase by 1 moves
    // them one full period and brings back the same picture.
    const double wave =
        std::sin(twoPi * ((std::sin(2.2 * b.x / halfWidth) * 0.2 * halfHeight + b.y) /
                              std::max(0.85 * halfHeight, 0.000001) +
                          flowPhase));
    const double light = 0.5 + 0.36 * lift - 0.26 * b.y / halfHeight +
                         0.26 * (0.68 * wave + 0.64 * (b.shade - 0.5)) + 0.05 * (u(b.id, 23) - 0.5);
    // Tones count from light to dark: light 0.5 gives tone 4 and light 0.9 gives tone 0. Values
    // outside 0 to 7 may occur here and are clamped per cell.
    const int tone = int(std::floor((1 - light) * 8));
    const double p3 = 6.283 * u(b.id, 31), p5 = 6.283 * u(b.id, 37);
    if (!(b.rx > 0) || !(b.ry > 0)) continue;
    const double reach = std::max(b.rx, b.ry);
    const CellBox box = boxOf(b, cols, rows, cell, out.originX, out.originY);
    for (int r = box.r0; r <= box.r1; ++r)
      for (int c = box.c0; c <= box.c1; ++c) {
        const std::size_t i = std::size_t(r) * cols + c;
        if (body[i] >= 0 || double(density[i]) <= 0.36) continue;
        const double dx = out.originX + (c + 0.5) * cell - b.x;
        const double dy = out.originY + (r + 0.5) * cell - b.y;
        const double along = dx * b.cos + dy * b.sin;
        const double across = -dx * b.sin + dy * b.cos;
        // Squared distance in the blob's own turned frame, 1 on the ellipse. Staying with squares
        // avoids a root for each cell.
        const double uu = along * along / (b.rx * b.rx) + across * across / (b.ry * b.ry);
        if (uu >= 1) continue;
        const double rel = dy / std::max(reach, 0.000001);
        // The top of a blob goes one tone lighter and its foot one darker, which rounds it. The
        // split follows the screen's vertical and not the blob's heading.
        const int cellTone = std::clamp(tone + (rel < -0.62 ? -1 : rel > 0.72 ? 1 : 0), 0, 7);
        // The bound is the smallest edge squared, 0.648 * 0.648 = 0.419904, rounded down. Changing
        // the wobble amplitudes below means changing it too.
        if (uu > kSureBody) {
          const double theta = std::atan2(dy, dx);
          const double edge =
              1 + 0.22 * std::sin(3 * theta + p3) + 0.132 * std::sin(5 * theta + p5);
          if (uu > edge * edge) {
            // The equal case also overwrites: since blobs run backwards, that leaves a tie with
            // the blob that comes first in paint order.
            if (uu <= fringeDepth[i]) {
              fringeDepth[i] = uu;
              fringe[i] = cellTone;
            }
            continue;
          }
        }
        body[i] = cellTone;
      }
  }

  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const std::size_t i = std::size_t(r) * cols + c;
      const double v = density[i];
      if (v <= 0.36) continue;
      // Ordered noise over the 0.36..0.52 band that moves with every step.
      const std::int64_t key = std::int64_t(std::uint32_t(
          std::uint32_t(seed) + std::uint32_t(c) * 7919u + std::uint32_t(r) * 104729u));
      // A cell's chance to show grows with density: at 0.44 it is (0.44 - 0.36) / 0.16 = 0.5, and
      // from 0.52 up it is always filled.
      if (v < 0.52 && !(u(key, step) < (v - 0.36) / 0.16)) continue;
      // Blurring spreads density beyond the ellipses, so a filled cell may belong to no blob; it
      // then takes the darkest tone.
      out.tones[i] = std::int8_t(body[i] >= 0 ? body[i] : fringe[i] >= 0 ? fringe[i] : 7);
    }
  dropFieldScraps(out.tones, cols, rows, 12);
  return out;
}

std::array<std::uint32_t, 8> gasTones(std::uint32_t glowArgb, double lightScale, double saturate) {
  static constexpr double kLightness[8] = {0.76, 0.695, 0.63, 0.565, 0.5, 0.435, 0.37, 0.305};
  const QColor glow = QColor::fromRgba(glowArgb);
  // Qt reports a hue of -1 for greys, which fromHslF does not accept as a normal hue, so they fall
  // back to 0.
  const double hue = std::max(0.0, double(glow.hslHueF()));
  const double baseSat = std::clamp(glow.hslSaturationF() * 0.32, 0.14, 0.3);
  std::array<std::uint32_t, 8> out{};
  for (int i = 0; i < 8; ++i) {
    const double sat = std::clamp(baseSat * saturate * (1 - 0.035 * i), 0.0, 1.0);
    // Scaling pivots on the darkest lightness, 0.305, which therefore stays put. At lightScale 0.5
    // the lightest tone goes from 0.76 to 0.5325.
    const double light = std::clamp((kLightness[i] - 0.305) * lightScale + 0.305, 0.0, 1.0);
    out[i] = QColor::fromHslF(float(hue), float(sat), float(light)).rgba();
  }
  return out;
}

// --- The gas cloud simulation
// ----------------------------------------------------------------------

namespace {

// Smoothstep for v in 0..1, with zero slope at both ends; callers clamp first.
double smooth(double v) {
  return v * v * (3 - 2 * v);
}

}  // namespace

// Zero at t = 0 and from lifeSeconds on. With the defaults it is 0.75 at 0.25 s, full from 0.5 s
// to 4.2 s and 0.5 at 5.1 s.
double GasCloudField::envelopeAt(double t) const {
  if (t < 0 || t >= lifeSeconds) return 0;
  const double g = std::clamp(t / growSeconds, 0.0, 1.0);
  const double fadeFrom = lifeSeconds * (1 - fadeShare);
  const double f =
      t > fadeFrom ? 1 - std::clamp((t - fadeFrom) / (lifeSeconds - fadeFrom), 0.0, 1.0) : 1;
  return (1 - (1 - g) * (1 - g)) * f;
}

GasCloudSim GasCloudField::start() const {
  return GasCloudSim(*this);
}

// Keeps its own copy of the field, so the sim may outlive the one passed in.
GasCloudSim::GasCloudSim(const GasCloudField& field) : field_(field) {
  puffs_.reserve(std::size_t(field.puffCount));
  for (int i = 0; i < field.puffCount; ++i) {
    Puff p;
    // Tiers are dealt by position and not by chance, so each gets its exact share. gasCloudPieces
    // repeats this rule to find fold and lobe puffs, so the two must change together.
    const double at = (i + 0.5) / field.puffCount;
    p.tier = GasTier::curl;
    double sum = 0;
    for (int t = 0; t < kGasTierCount; ++t) {
      sum += gasTierShape(GasTier(t)).share;
      if (sum > at) {
        p.tier = GasTier(t);
        break;
      }
    }
    p.id = field.seed + i;
    layOutPath(p);
    // Puffs start at scattered ages; otherwise puffs of a tier would swell and shrink nearly in
    // step.
    seedPuff(p, u(p.id, 11));
    puffs_.push_back(p);
  }
}

// Runs once per puff, so a respawned puff keeps its home and sway. The square root offsets the
// crowding toward the centre that an even draw of the radius would give.
void GasCloudSim::layOutPath(Puff& p) const {
  const GasTierShape& s = gasTierShape(p.tier);
  const double W = field_.halfWidth, H = field_.halfHeight;
  const double a = 2 * std::numbers::pi * u(p.id, 3);
  const double r = s.reachMin + (s.reachMax - s.reachMin) * std::sqrt(u(p.id, 5));
  p.homeX = std::cos(a) * r * W;
  p.homeY = 0.42 * H + std::sin(a) * r * H * 0.55;
  p.phase = u(p.id, 7);
  p.freq = u(p.id, 9) + 0.5;
}

// The sway widens from 0.4 to 1.0 of its full width over a life while the target climbs by the
// tier's rise; y grows downward, hence the minus.
std::pair<double, double> GasCloudSim::pathTarget(const Puff& p, double progress) const {
  const GasTierShape& s = gasTierShape(p.tier);
  const double W = field_.halfWidth, H = field_.halfHeight;
  const double x = p.homeX + W * field_.wander *
                                 std::sin(2 * std::numbers::pi * (p.freq * progress + p.phase)) *
                                 (0.6 * progress + 0.4);
  return {x, p.homeY - s.rise * H * progress};
}

// spawnAge is a share of the life and not seconds. Offsetting the salts by generation gives each
// respawn a new size, life and speed under the same id.
void GasCloudSim::seedPuff(Puff& p, double spawnAge) const {
  const GasTierShape& s = gasTierShape(p.tier);
  const double W = field_.halfWidth, H = field_.halfHeight;
  const std::int64_t g = std::int64_t(p.generation) * 977;
  // The cap divides by 1.4, the most that step lets stretch reach, so even a fully stretched puff
  // spans at most 0.9 of the smaller half extent and contain has room to place it.
  p.radius = std::min(s.size * W * (0.62 + 0.76 * u(p.id, g + 19)), std::min(W, H) * 0.9 / 1.4);
  p.life = s.life * field_.lifeScale * (0.6 + 0.8 * u(p.id, g + 23));
  p.age = spawnAge * p.life;
  const auto [tx, ty] = pathTarget(p, std::clamp(p.age / p.life, 0.0, 1.0));
  p.x = tx;
  p.y = ty;
  p.vx = (u(p.id, g + 13) - 0.5) * 20;
  p.vy = -u(p.id, g + 17) * 12;
  p.headX = 1;
  p.headY = 0;
  p.stretch = 1;
}

// At a tenth of its life a puff is at half strength. It is zero at both ends, so a respawn happens
// while the puff is invisible.
double GasCloudSim::own(const Puff& p) {
  const double progress = std::clamp(p.age / p.life, 0.0, 1.0);
  return smooth(std::min(std::min(progress, 1 - progress) / 0.2, 1.0));
}

// Weakens cohesion as a puff ages and climbs, letting old gas at the top drift apart. With
// gripLoss 0.18 it falls no lower than 0.82.
double GasCloudSim::grip(const Puff& p) const {
  const double progress = std::clamp(p.age / p.life, 0.0, 1.0);
  const double high = std::clamp(0.5 - p.y / field_.halfHeight, 0.0, 1.0);
  return std::clamp(1 - (0.55 * progress + 0.45 * high) * field_.gripLoss, 0.05, 1.0);
}

void GasCloudSim::contain(Puff& p, double env) const {
  const double a = p.radius * own(p) * env * p.stretch;
  // The bound shrinks by the puff's own extent, so its body and not just its centre stays inside.
  // The floor of 1 avoids a division by zero.
  const double bx = std::max(field_.halfWidth - a, 1.0), by = std::max(field_.halfHeight - a, 1.0);
  const double e = std::sqrt(p.x * p.x / (bx * bx) + p.y * p.y / (by * by));
  if (e <= 1) return;
  p.x /= e;
  p.y /= e;
  // The gradient of the ellipse gives the outward normal. Only speed along it is removed, so a
  // puff slides along the bound and keeps any inward motion.
  const double nx = p.x / (bx * bx), ny = p.y / (by * by);
  const double len = std::hypot(nx, ny) + 1e-9;
  const double m = (p.vx * nx + p.vy * ny) / len;
  if (m > 0) {
    p.vx -= nx * m / len;
    p.vy -= ny * m / len;
  }
}

void GasCloudSim::advanceTo(double t, double dt) {
  // The half step absorbs rounding in time_, which could otherwise add a step. A t behind time_
  // does nothing; going back takes a new sim from start().
  for (int n = 0; n < 4000 && time_ + dt / 2 < t; ++n) step(dt);
}

void GasCloudSim::step(double dt) {
  const double W = field_.halfWidth, H = field_.halfHeight;
  const double env = field_.envelopeAt(time_);
  const double reach = field_.reach * W;
  const std::size_t n = puffs_.size();
  std::vector<double> eff(n);
  std::vector<bool> moving(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Sizes are fixed before anything moves, but positions are updated in place, so later puffs
    // react to earlier ones already moved. The order of puffs_ is thus part of the result.
    eff[i] = puffs_[i].radius * own(puffs_[i]) * env;
    moving[i] = puffs_[i].tier != GasTier::hole && eff[i] > 0.5;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!moving[i]) continue;
    Puff& p = puffs_[i];
    const double g = grip(p);
    double fx = 0, fy = 0;
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i || !moving[j]) continue;
      const double dx = puffs_[j].x - p.x, dy = puffs_[j].y - p.y;
      const double d2 = dx * dx + dy * dy;
      // Coincident puffs have no direction to push along, and the division by dist would blow up.
      if (d2 < 1e-6 || d2 >= reach * reach) continue;
      const double dist = std::sqrt(d2);
      const double f = eff[i], l = eff[j];
      // A neighbour acts by its area, so large puffs steer small ones. boost adds up to four times
      // the pull on puffs smaller than 0.3 of the half width.
      const double share = l * l / (W * W);
      const double boost = std::clamp(0.3 * W / std::max(f, 1e-6), 1.0, 4.0);
      const double pull = share * field_.cohesion * (1 - dist / reach) * g * boost;
      const double c = 0.62 * (f + l);
      const double push = dist < c ? share * field_.repulsion * (1 - dist / c) : 0;
      fx += dx * (pull - push) * W * 6 / dist;
      fy += dy * (pull - push) * W * 6 / dist;
    }
    const double progress = std::clamp(p.age / p.life, 0.0, 1.0);
    const auto [tx, ty] = pathTarget(p, progress);
    const double pull = gasTierShape(p.tier).pull;
    const double C = field_.swirl * W * (2 * u(p.id, 31) - 1);
    const double D = std::sqrt(p.x * p.x + p.y * p.y) + 1e-6;
    const double ax = fx + (-p.y / D) * C + (tx - p.x) * pull;
    const double ay =
        fy - H * field_.buoyancy * (0.7 + 0.6 * u(p.id, 29)) + (p.x / D) * C + (ty - p.y) * pull;
    // Clamped at 0 so that a large dt stops a puff instead of reversing it. At dt = 1/15 and
    // damping 2.6 the factor is about 0.83.
    const double k = std::clamp(1 - field_.damping * dt, 0.0, 1.0);
    p.vx = (p.vx + ax * dt) * k;
    p.vy = (p.vy + ay * dt) * k;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    const double v = std::hypot(p.vx, p.vy);
    // A puff nearly at rest keeps its last heading, as its direction would be noise.
    if (v > 0.001) {
      const double turn = std::clamp(6 * dt, 0.0, 1.0);
      p.headX += (p.vx / v - p.headX) * turn;
      p.headY += (p.vy / v - p.headY) * turn;
      const double len = std::hypot(p.headX, p.headY) + 1e-9;
      p.headX /= len;
      p.headY /= len;
    }
    p.stretch +=
        (1 + std::clamp(v / (0.9 * W), 0.0, 0.4) - p.stretch) * std::clamp(4 * dt, 0.0, 1.0);
  }
  // Holes feel no forces from other puffs and just ease toward their path.
  for (Puff& p : puffs_) {
    if (p.tier != GasTier::hole) continue;
    const auto [tx, ty] = pathTarget(p, std::clamp(p.age / p.life, 0.0, 1.0));
    const double share = std::clamp(4 * dt, 0.0, 1.0);
    p.x += (tx - p.x) * share;
    p.y += (ty - p.y) * share;
  }
  time_ += dt;
  const double envNext = field_.envelopeAt(time_);
  for (Puff& p : puffs_) {
    p.age += dt;
    if (p.age >= p.life) {
      // The generation must rise before seedPuff, which salts its draws with it.
      ++p.generation;
      seedPuff(p, 0);
    }
    // Uses the envelope of the new time, the same one blobs() will read, so the bound fits the
    // size that gets drawn.
    contain(p, envNext);
  }
}

std::vector<GasBlob> GasCloudSim::blobs() const {
  std::vector<GasBlob> out;
  const double env = field_.envelopeAt(time_);
  if (env <= 0) return out;
  for (const Puff& p : puffs_) {
    const double e = p.radius * own(p) * env;
    if (e <= 0.5) continue;
    GasBlob b;
    b.id = p.id;
    b.x = p.x;
    b.y = p.y;
    b.rx = e * p.stretch;
    // The square root thins a puff less than it lengthens: e = 10 and stretch 1.4 give radii of 14
    // and about 8.5.
    b.ry = e / std::sqrt(p.stretch);
    b.cos = p.headX;
    b.sin = p.headY;
    b.tier = p.tier;
    b.shade = std::clamp(p.age / p.life, 0.0, 1.0);
    out.push_back(b);
  }
  return out;
}

}  // namespace grivvet::game
