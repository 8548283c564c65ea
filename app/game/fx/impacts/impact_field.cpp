/*
 * Turns a seed and an impact shape into pixel grids and spark paths. ImpactBurst builds a resting
 * set of blobs once, moves and resizes that set for the requested 1/15 second step, and sums the
 * survivors into a density grid whose cells become tone indices, with -1 for empty. Sparks, embers
 * and debris skip the grid: they are closed-form paths evaluated at whatever time is asked. Random
 * choices are hashes of a key and a salt, so no generator state is carried between calls and steps
 * can be computed in any order. The two lazily filled caches inside ImpactBurst are the state that
 * calls share.
 */
#include "fx/impacts/impact_field.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/timeline/floor_burst.h"

namespace grivvet::game {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Zero-extends, so a key lies in 0 to 4294967295 and is never negative, even when the seed was.
std::int64_t wrap(std::uint32_t v) {
  return std::int64_t(v);
}
// Goes through unsigned types because their conversion is defined modulo 2^32 for negative values
// too; signed arithmetic could overflow.
std::uint32_t low(std::int64_t v) {
  return std::uint32_t(std::uint64_t(v));
}

double unitHash(std::int64_t key, std::int64_t salt) {
  return fx::floorBurstHash(key, salt);
}

// The key seed + row·rowMul + col·colMul in 32-bit wrap-around.
std::int64_t cellKey(std::int64_t seed, int row, std::uint32_t rowMul, int col,
                     std::uint32_t colMul) {
  // Unsigned products wrap, where int products of this size would overflow. Changing a multiplier
  // reshuffles the dither of the grids that use it.
  return wrap(low(seed) + std::uint32_t(row) * rowMul + std::uint32_t(col) * colMul);
}

// The origin is a whole number of cells from the centre, so a cell border runs through 0 at any
// cell size. With sizeX 10, cell 4 and margin 1 there are 5 + 2 = 7 columns starting at -12 and
// ending at 16. The cell must be above zero.
GasRaster gridOf(double sizeX, double sizeY, double cell, int margin) {
  GasRaster r;
  r.cell = cell;
  r.cols = std::max(1, int(std::ceil(2 * sizeX / cell)) + 2 * margin);
  r.rows = std::max(1, int(std::ceil(2 * sizeY / cell)) + 2 * margin);
  r.originX = -(std::ceil(sizeX / cell) + (margin - 1)) * cell;
  r.originY = -(std::ceil(sizeY / cell) + (margin - 1)) * cell;
  r.tones.assign(std::size_t(r.cols) * r.rows, -1);
  return r;
}

// Decides whether a cell is filled: certain from the threshold up, by chance between lo and the
// threshold. With threshold 0.5, band 0.2 and lo 0.3, a density of 0.4 fills when the draw is
// below 0.5. The step is the salt, so the ragged edge changes with each step.
bool ditherFills(double v, double lo, double threshold, double band, std::int64_t seed, int row,
                 int col, int step) {
  // Written as a negation so that a NaN density also counts as empty.
  if (!(v > lo)) return false;
  if (v >= threshold) return true;
  return unitHash(cellKey(seed, row, 104729u, col, 7919u), step) < (v - lo) / band;
}

// An offset centred on zero. The salt is fixed rather than the step, so the grain between two
// tones stays put while the edge dither flickers.
double toneJitter(std::int64_t seed, int row, int col) {
  return unitHash(cellKey(seed, row, 6151u, col, 31337u), 71) - 0.5;
}

}  // namespace

double impactDraw(std::int64_t key, std::int64_t salt) {
  return unitHash(key, salt);
}

// The multiplier spreads seeds apart while i just adds, so seed 2 with i 3 gives 2 · 7919 + 3 =
// 15841. Each particle builder passes its own multiplier, which keeps its draws apart from those
// of the blobs under the same seed.
std::int64_t impactKey(std::int64_t seed, std::int64_t i, std::int64_t mul) {
  return wrap(low(seed) * low(mul) + low(i));
}

// Both branches meet at 1 when p is 0.18. At p 0.09 the rise is already 0.5^0.45, about 0.73; at p
// 0.59 the fade is 0.5^fadePower. A negative p would give NaN from the fractional power, so the
// evolve functions drop blobs outside 0 < p < 1 first.
double impactEnvelope(double p, double fadePower) {
  if (p < 0.18) return std::pow(p / 0.18, 0.45);
  return std::pow(std::max(0.0, (1 - p) / 0.82), fadePower);
}

// Each property of a blob has its own salt on the blob's key, so adding a new draw under a fresh
// salt leaves the existing ones unchanged. The key is kept as the id because evolveBlobs draws the
// birth time from it.
std::vector<GasBlob> impactBlobs(int count, std::int64_t seed, bool useTiers, double radiusScale,
                                 double spreadPower, double sizeX, double sizeY, double maxRadius,
                                 double minRadius) {
  std::vector<GasBlob> out;
  if (count <= 0) return out;
  const double aspect = sizeX > 0 ? sizeY / sizeX : 1;
  for (int i = 0; i < count; ++i) {
    const std::int64_t k = impactKey(seed, i);
    GasBlob b;
    b.id = k;
    b.tier = GasTier::lobe;
    if (useTiers) {
      // Tiers are dealt by quota, not by chance: blob i takes the first tier whose running share
      // passes (i + 0.5) / count. Of 10 blobs, the first tests 0.05 and the last 0.95. Curl
      // remains when the shares add up to too little.
      b.tier = GasTier::curl;
      double sum = 0;
      for (int t = 0; t < kGasTierCount; ++t) {
        sum += gasTierShape(GasTier(t)).share;
        if (sum > (i + 0.5) / count) {
          b.tier = GasTier(t);
          break;
        }
      }
    }
    const GasTierShape& shape = gasTierShape(b.tier);
    const double angle = kTwoPi * unitHash(k, 3);
    // The square root offsets the larger area of outer rings, which would otherwise look sparse.
    // Without tiers, spreadPower sets this: 0.5 spreads evenly, higher values crowd the centre.
    const double reach =
        useTiers ? shape.reachMin + (shape.reachMax - shape.reachMin) * std::sqrt(unitHash(k, 5))
                 : std::pow(unitHash(k, 5), spreadPower);
    double radius = useTiers ? shape.size * sizeX * (0.62 + 0.76 * unitHash(k, 7))
                             : (minRadius + (maxRadius - minRadius) * unitHash(k, 7)) * sizeX;
    radius *= radiusScale;
    // Taking the radius off the room keeps big blobs nearer the middle; one larger than the body
    // sits at the centre instead of flipping to the other side.
    b.x = std::cos(angle) * reach * std::max(sizeX - radius, 0.0);
    b.y = std::sin(angle) * reach * std::max(sizeY - radius * aspect, 0.0);
    // Stretch runs from 0.55 to 1.45 and divides one radius while multiplying the other, so the
    // blob's area does not change.
    const double stretch = 1 + 0.45 * (2 * unitHash(k, 11) - 1);
    b.rx = radius * stretch;
    b.ry = radius * aspect / stretch;
    const double turn = kTwoPi * unitHash(k, 13);
    b.cos = std::cos(turn);
    b.sin = std::sin(turn);
    b.shade = 0.5;
    out.push_back(b);
  }
  return out;
}

// Y grows downward, so the tongues climb by subtracting from the base line. Shade means coolness
// here: folds stay at 0.22 or less, tongues run from 0 at the root to 1 at the tip, and
// rasterizeFlame turns it into heat.
std::vector<GasBlob> flameBlobs(const FlameBlobParams& p) {
  std::vector<GasBlob> out;
  const double base = p.flameBase * p.sizeY;
  // Folds, holes and tongues take key ranges starting at 0, 5000 and 9000 above this value, and
  // each tongue owns 64 keys. More than 64 segments in a tongue would share ids, and so birth
  // draws, with the next one.
  const std::uint32_t s = low(p.seed) * 7919u;
  for (int i = 0; i < p.count; ++i) {
    const std::int64_t k = wrap(s + std::uint32_t(i));
    const double a = (p.minRadius + (p.maxRadius - p.minRadius) * unitHash(k, 7)) * p.sizeX;
    const double room = std::max(p.sizeX - a, 0.0);
    const double turn = (2 * unitHash(k, 13) - 1) * 0.3;
    // Places the folds at even slots across -1 to 1: four of them get -0.75, -0.25, 0.25 and 0.75.
    // The y line below lets middle folds sit up to a fifth of sizeY higher than the outer ones.
    const double f = p.count == 1 ? 0.0 : 2 * (i + 0.5) / p.count - 1;
    GasBlob b;
    b.id = k;
    b.x = room * f * p.foldSpread * (0.52 + 0.48 * unitHash(k, 3));
    b.y = base - (1 - f * f) * p.sizeY * 0.2 * unitHash(k, 5);
    b.rx = a;
    b.ry = a * p.foldAspect;
    b.cos = std::cos(turn);
    b.sin = std::sin(turn);
    b.tier = GasTier::fold;
    b.shade = 0.22 * unitHash(k, 23);
    out.push_back(b);
  }
  // Holes lie near the base line and carry negative density in rasterizeFlame, which opens gaps
  // between the folds.
  for (int i = 0; i < 4; ++i) {
    const std::int64_t k = wrap(s + 5000u + std::uint32_t(i));
    const double r = (0.11 + 0.1 * unitHash(k, 7)) * p.sizeX;
    GasBlob b;
    b.id = k;
    b.x = (2 * unitHash(k, 3) - 1) * (p.sizeX - r) * 0.8;
    b.y = base + (2 * unitHash(k, 5) - 1) * p.sizeY * 0.16;
    b.rx = r;
    b.ry = r * p.foldAspect * 1.5;
    b.cos = 1;
    b.sin = 0;
    b.tier = GasTier::hole;
    b.shade = 0;
    out.push_back(b);
  }
  // At least two segments, since the position along the tongue divides by n - 1.
  const int n = std::max(p.tongueBlobs, 2);
  for (int i = 0; i < p.tongueCount; ++i) {
    const std::uint32_t v = s + 9000u + 64u * std::uint32_t(i);
    const std::int64_t vk = wrap(v);
    // An even slot plus a jitter of at most 0.7 / tongueCount either way. With four tongues the
    // slots are 0.5 apart and move by up to 0.175, so neighbours never swap places.
    const double lateral = p.tongueCount == 1
                               ? 0.0
                               : std::clamp(2 * (i + 0.5) / p.tongueCount - 1 +
                                                (unitHash(vk, 3) - 0.5) * 1.4 / p.tongueCount,
                                            -1.0, 1.0);
    const double root =
        (p.tongueMinRadius + (p.tongueMaxRadius - p.tongueMinRadius) * unitHash(vk, 7)) * p.sizeX;
    const double phase = unitHash(vk, 29);
    const double x0 = (p.sizeX - root) * lateral * 0.9;
    const double taper = (0.86 + 0.28 * unitHash(vk, 37)) * p.tongueTaper;
    // Measured against the distance from the top edge to the base line. The last factor drops to
    // 0.72 at the sides, which makes the middle tongues the tallest.
    const double length = p.tongueHeight * (p.sizeY + base) * (0.52 + 0.48 * unitHash(vk, 19)) *
                          (1 - 0.28 * lateral * lateral);
    for (int j = 0; j < n; ++j) {
      const double along = double(j) / (n - 1);
      const double r = (1 - taper * along) * root;
      // The drawn taper can exceed 1 and turn the tip radius negative; such segments are left out,
      // along with those too thin to matter.
      if (r <= 0.2) continue;
      GasBlob b;
      b.id = wrap(v + std::uint32_t(j));
      // Lean and wave are both multiplied by the position along the tongue, so the root stays at
      // x0 and the tip swings furthest.
      b.x =
          x0 + lateral * p.tongueLean * p.sizeX * 0.22 * along +
          p.tongueWave * p.sizeX * std::sin(kTwoPi * (p.tongueWaveCycles * along + phase)) * along;
      b.y = base - length * along;
      b.rx = r;
      b.ry = 1.5 * r;
      b.cos = 0;
      b.sin = 1;
      b.tier = GasTier::curl;
      b.shade = along;
      out.push_back(b);
    }
  }
  return out;
}

// Rebuilds the state at t from the resting blobs instead of advancing a previous frame, so the
// input must be the unevolved set.
std::vector<GasBlob> evolveBlobs(const std::vector<GasBlob>& blobs, double growth, double fadePower,
                                 double riseSpeed, double seconds, double driftSpeed,
                                 double birthSpread, double t) {
  std::vector<GasBlob> out;
  for (const auto& b : blobs) {
    // Births are staggered but all blobs end together at seconds. With seconds 0.6, spread 0.5 and
    // a draw of 0.4, birth is 0.12, and t 0.36 gives p = 0.24 / 0.48 = 0.5. The check below drops
    // blobs with practically no life left, which would divide by zero.
    const double birth = unitHash(b.id, 41) * birthSpread * seconds;
    if (seconds - birth <= 0.000001) continue;
    const double p = (t - birth) / (seconds - birth);
    if (!(p > 0 && p < 1)) continue;
    const double e = impactEnvelope(p, fadePower);
    if (e <= 0.001) continue;
    const double len = std::hypot(b.x, b.y);
    // A blob at the exact centre has no outward direction, so it gets no drift rather than a
    // division by zero.
    const double ux = len < 0.000001 ? 0 : b.x / len, uy = len < 0.000001 ? 0 : b.y / len;
    GasBlob n = b;
    n.x = b.x * growth + ux * driftSpeed * t;
    n.y = b.y * growth + uy * driftSpeed * t - riseSpeed * t;
    n.rx = b.rx * growth * e;
    n.ry = b.ry * growth * e;
    n.shade = 0.5;
    out.push_back(n);
  }
  return out;
}

// Shade is carried over unchanged, unlike in evolveBlobs, because both the timing here and the
// heat in rasterizeFlame read it.
std::vector<GasBlob> evolveFlameBlobs(const std::vector<GasBlob>& blobs, const FlameEvolveParams& p,
                                      double t) {
  std::vector<GasBlob> out;
  for (const auto& b : blobs) {
    const bool curl = b.tier == GasTier::curl;
    // Folds and holes end at 70 % of the time, leaving the tongues to burn out alone. A tongue
    // segment is born later the higher its shade, so the tongue grows from the root, whose birth
    // is 0.
    const double life = curl ? p.seconds : 0.7 * p.seconds;
    const double birth =
        curl ? b.shade * p.birthSpread * (0.45 + 0.55 * unitHash(b.id, 41)) * p.seconds
             : unitHash(b.id, 41) * 0.35 * p.birthSpread * (0.7 * p.seconds);
    if (life - birth <= 0.000001) continue;
    const double q = (t - birth) / (life - birth);
    if (!(q > 0 && q < 1)) continue;
    const double e = impactEnvelope(q, p.fadePower);
    if (e <= 0.001) continue;
    GasBlob n = b;
    if (curl) {
      // The envelope scales only part of each radius here, so tongue segments appear at nearly
      // half size and vanish from it, while folds grow from and shrink to nothing.
      n.rx = b.rx * (1 - p.flameShrink * q) * (0.46 + 0.54 * e);
      n.ry = b.ry * (1 + p.flameStretch * q) * (0.4 + 0.6 * e);
      const double x = b.x + p.flameSway * p.sizeX *
                                 std::sin(kTwoPi * (unitHash(b.id, 29) + 1.25 * q)) * b.shade;
      // An ease-out climb: at q 0.5 three quarters of the rise is done.
      const double y = b.y - p.flameRise * p.sizeY * (1 - (1 - q) * (1 - q));
      const double xLo = -p.sizeX + n.rx, yLo = -p.sizeY + n.ry;
      // std::clamp requires its low bound not to exceed the high one. With sizeX 10 and rx 12 the
      // bounds would be 2 and -2; the inner max makes both 2.
      n.x = std::clamp(x, xLo, std::max(xLo, p.sizeX - n.rx));
      n.y = std::clamp(y, yLo, std::max(yLo, p.sizeY - n.ry));
      n.cos = 0;
      n.sin = 1;
    } else {
      // Growth widens the folds but leaves y alone, so they stay on the floor line.
      const double g = p.growth * (1 + 0.12 * q);
      n.x = b.x * g;
      n.rx = b.rx * g * e;
      n.ry = b.ry * g * e;
    }
    out.push_back(n);
  }
  return out;
}

// Sums all blobs before thresholding, so overlapping ones merge into one mass instead of showing
// separate outlines.
GasRaster rasterizeDensity(const std::vector<GasBlob>& blobs, const DensityRasterParams& p) {
  GasRaster r = gridOf(p.sizeX, p.sizeY, p.cell, 1);
  std::vector<float> density(r.tones.size(), 0.f);
  for (const auto& b : blobs)
    splatGasBlob(density, r.cols, r.rows, r.cell, r.originX, r.originY, b);
  for (int i = 0; i < p.blur; ++i) density = blurBox3(density, r.cols, r.rows);
  // The floor of 0.001 keeps cells that no blob touched empty even when the band is wider than the
  // threshold.
  const double lo = std::max(p.threshold - p.band, 0.001);
  const double range = std::max(p.top - p.threshold, 0.000001);
  const double band = std::max(p.band, 0.000001);
  for (int row = 0; row < r.rows; ++row)
    for (int col = 0; col < r.cols; ++col) {
      const std::size_t i = std::size_t(row) * r.cols + col;
      const double v = density[i];
      if (!ditherFills(v, lo, p.threshold, band, p.seed, row, col, p.step)) continue;
      // Threshold maps to tone 0 and top to the last tone. With 4 levels, threshold 0.5 and top
      // 1.5, a density of 1.2 gives 0.7 · 4 = 2.8, so tone 2 before jitter. Cells filled by dither
      // lie below the threshold, go negative and are clamped to 0.
      const int tone = int(std::floor(
          ((v - p.threshold) / range + toneJitter(p.seed, row, col) * p.jitter) * p.levels));
      r.tones[i] = std::int8_t(std::clamp(tone, 0, std::max(p.levels - 1, 0)));
    }
  // Comes after the loop so that it also sees the lone cells that dithering scattered around the
  // edge.
  dropFieldScraps(r.tones, r.cols, r.rows, p.minIsland);
  return r;
}

// Collects three sums per cell: density, and heat with its weight, whose quotient is the average
// heat of the blobs covering the cell.
GasRaster rasterizeFlame(const std::vector<GasBlob>& blobs, const FlameRasterParams& p) {
  GasRaster r = gridOf(p.sizeX, p.sizeY, p.cell, 2);
  const std::size_t n = r.tones.size();
  std::vector<float> density(n, 0.f), heatSum(n, 0.f), weightSum(n, 0.f);
  for (const auto& b : blobs) {
    if (!(b.rx > 0) || !(b.ry > 0)) continue;
    const double heat = std::clamp(1 - b.shade, 0.0, 1.0);
    const bool hole = b.tier == GasTier::hole;
    // The blob may be turned, so the larger radius is used on both axes to be sure the box
    // contains it.
    const double reach = std::max(b.rx, b.ry);
    const int c0 = std::max(0, int(std::floor((b.x - reach - r.originX) / r.cell)));
    const int c1 = std::min(r.cols - 1, int(std::ceil((b.x + reach - r.originX) / r.cell)));
    const int r0 = std::max(0, int(std::floor((b.y - reach - r.originY) / r.cell)));
    const int r1 = std::min(r.rows - 1, int(std::ceil((b.y + reach - r.originY) / r.cell)));
    for (int row = r0; row <= r1; ++row)
      for (int col = c0; col <= c1; ++col) {
        const double dx = r.originX + (col + 0.5) * r.cell - b.x;
        const double dy = r.originY + (row + 0.5) * r.cell - b.y;
        const double a = dx * b.cos + dy * b.sin, c = -dx * b.sin + dy * b.cos;
        // Falls from 1 at the centre to 0 on the ellipse; squaring it makes the blob fade softly
        // into its rim.
        const double v = 1 - a * a / (b.rx * b.rx) - c * c / (b.ry * b.ry);
        if (v <= 0) continue;
        const std::size_t i = std::size_t(row) * r.cols + col;
        density[i] += float(hole ? -v * v : v * v);
        // Holes lower the density but stay out of the heat average, so they do not recolour the
        // flame around them. Density can go below zero, which ditherFills treats as empty.
        if (hole) continue;
        heatSum[i] += float(v * v * heat);
        weightSum[i] += float(v * v);
      }
  }
  const double lo = std::max(p.threshold - p.band, 0.001);
  const double range = std::max(p.top - p.threshold, 0.000001);
  const double band = std::max(p.band, 0.000001);
  const double height = std::max(p.base - p.topEdge, 0.000001);
  const double amplitude = p.noise * height;
  // Position takes whatever the other two weights leave: 0.5 and 0.3 leave 0.2. If they already
  // exceed 1 together it takes nothing.
  const double positionWeight = std::clamp(1 - p.heatWeight - p.densityWeight, 0.0, 1.0);
  for (int row = 0; row < r.rows; ++row)
    for (int col = 0; col < r.cols; ++col) {
      const std::size_t i = std::size_t(row) * r.cols + col;
      const double v = density[i];
      if (!ditherFills(v, lo, p.threshold, band, p.seed, row, col, p.step)) continue;
      const double cy = r.originY + (row + 0.5) * r.cell;
      // The two weights add up to 1, so the wave stays within -1 to 1. It depends on column and
      // seed, not on the step, so the uneven tone borders do not jump between steps.
      const double wave =
          0.66 * valueNoise(col, 9, p.seed) + 0.34 * valueNoise(col, 4, wrap(low(p.seed) + 7717u));
      // Height in the flame, 0 at topEdge and 1 at the base line, so lower cells get higher tones.
      // With topEdge -50 and base 30, a cell at -10 gives 0.5 before the wave.
      const double q = std::clamp((wave * amplitude + cy - p.topEdge) / height, 0.0, 1.0);
      const double h =
          weightSum[i] > 0.000001 ? std::clamp(double(heatSum[i]) / weightSum[i], 0.0, 1.0) : q;
      const double s = std::clamp((v - p.threshold) / range, 0.0, 1.0);
      // The floor squeezes the blend into the range from toneFloor to 1. A blend of 0.75 with
      // floor 0.2 becomes 0.8, and with 4 levels that is 3.2, so tone 3.
      const double mix =
          (h * p.heatWeight + s * p.densityWeight + q * positionWeight) * (1 - p.toneFloor) +
          p.toneFloor;
      const int tone = int(std::floor(mix * p.levels + toneJitter(p.seed, row, col) * p.jitter));
      r.tones[i] = std::int8_t(std::clamp(tone, 0, std::max(p.levels - 1, 0)));
    }
  dropFieldScraps(r.tones, r.cols, r.rows, p.minIsland);
  return r;
}

// Walks each segment with Bresenham's integer line algorithm. From cell (0,0) to (2,1) it visits
// (0,0), (1,1) and (2,1).
void strokePath(GasRaster& raster, const std::vector<QPointF>& points, int tone, std::int64_t seed,
                double dropout) {
  auto cellOf = [&](QPointF pt) {
    return std::pair<int, int>{int(std::floor((pt.x() - raster.originX) / raster.cell)),
                               int(std::floor((pt.y() - raster.originY) / raster.cell))};
  };
  // Counts every visited cell, including those outside the grid or empty, so the gaps depend on
  // the place along the path and not on what the body covers. It runs on across segments, so a
  // shared corner is drawn for twice.
  std::int64_t g = 0;
  for (std::size_t k = 1; k < points.size(); ++k) {
    auto [x0, y0] = cellOf(points[k - 1]);
    const auto [x1, y1] = cellOf(points[k]);
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // The cap bounds the work when a point lies very far away; such a segment is cut short.
    for (int steps = 0; steps < 4096; ++steps) {
      if (x0 >= 0 && y0 >= 0 && x0 < raster.cols && y0 < raster.rows) {
        auto& cell = raster.tones[std::size_t(y0) * raster.cols + x0];
        if (cell != -1 && unitHash(seed, g) >= dropout) cell = std::int8_t(tone);
      }
      ++g;
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
}

double valueNoise(std::int64_t x, std::int64_t period, std::int64_t seed) {
  if (period == 0) return 0;
  std::int64_t d = x / period;
  // Integer division rounds toward zero, so this corrects it to a floor. For x -1 and period 9, d
  // becomes -1 and f is 8/9; without it f would be negative left of zero.
  if ((x % period != 0) && ((x < 0) != (period < 0))) --d;
  const double f = double(x - period * d) / double(period);
  auto n = [&](std::int64_t k) { return 2 * unitHash(k, seed) - 1; };
  // The smoothstep weight is flat at both knots, so neighbouring spans join without a kink.
  return n(d) + (n(d + 1) - n(d)) * f * f * (3 - 2 * f);
}

// Null before the delay has passed and from the end of life on, so callers must test the result
// before drawing.
std::optional<QPointF> PixelSpark::posAt(double t) const {
  const double tau = t - delay;
  if (tau < 0 || tau >= life) return std::nullopt;
  // The distance factor under exponential slowing: with drag 5 and tau 0.2 it is about 0.126
  // instead of 0.2. Near-zero drag uses plain time to avoid dividing by zero. Gravity is added
  // separately and is not slowed by drag.
  const double d = drag > 0.000001 ? (1 - std::exp(-drag * tau)) / drag : tau;
  return QPointF(x + vx * d, y + vy * d + 0.5 * gravity * tau * tau);
}

// Shrinks evenly from the full trail at launch to 0 at the end of life; halfway through it is half
// as long.
double PixelSpark::lengthAt(double t) const {
  const double tau = t - delay;
  if (tau < 0 || tau >= life || trail <= 0) return 0;
  return trail * (1 - tau / life);
}

std::vector<PixelSpark> emberBurst(int count, std::int64_t seed) {
  std::vector<PixelSpark> out;
  for (int i = 0; i < count; ++i) {
    const std::int64_t k = impactKey(seed, i, 2654435761LL);
    // Negative angles point up the screen. The range leaves out about 25 degrees above the
    // horizontal on each side, so embers rise instead of shooting sideways.
    const double theta = -std::numbers::pi * (0.14 + 0.72 * unitHash(k, 3));
    const double r = 24 * unitHash(k, 7), s = 150 + 180 * unitHash(k, 5);
    PixelSpark p;
    p.x = r * std::cos(theta);
    p.y = 0.3 * r * std::sin(theta);
    p.vx = 0.85 * s * std::cos(theta);
    p.vy = s * std::sin(theta);
    p.drag = 2.6;
    p.gravity = 380;
    p.life = 0.13 + 0.09 * unitHash(k, 11);
    p.delay = 0.05 * unitHash(k, 13);
    // The min keeps the tone at 1 should the draw come out as exactly 1; the other two builders
    // cap theirs likewise.
    p.tone = std::min(int(std::floor(2 * unitHash(k, 17))), 1);
    out.push_back(p);
  }
  return out;
}

std::vector<PixelSpark> sparkFan(int count, std::int64_t seed, double outX, double outY,
                                 double spread) {
  std::vector<PixelSpark> out;
  const double len = std::hypot(outX, outY);
  // Without a usable direction the fan opens to the right.
  if (len < 0.000001) {
    outX = 1;
    outY = 0;
  } else {
    outX /= len;
    outY /= len;
  }
  const double theta0 = std::atan2(outY, outX);
  for (int i = 0; i < count; ++i) {
    const std::int64_t k = impactKey(seed, i, 104729);
    const double h = 2 * unitHash(k, 3) - 1;
    // Multiplying h by its own size keeps the sign but gathers sparks around the axis: h 0.5 turns
    // by only a quarter of spread.
    const double theta = theta0 + spread * h * std::abs(h);
    const double r = 6 * unitHash(k, 7), s = 320 + 440 * unitHash(k, 5);
    PixelSpark p;
    p.x = r * std::cos(theta);
    p.y = r * std::sin(theta);
    p.vx = s * std::cos(theta);
    p.vy = s * std::sin(theta);
    p.drag = 5;
    p.life = 0.18 + 0.18 * unitHash(k, 11);
    p.delay = 0.05 * unitHash(k, 13);
    // Faster sparks draw longer streaks; a speed of 500 gives 65.
    p.trail = 0.13 * s;
    p.tone = std::min(int(std::floor(4 * unitHash(k, 17))), 3);
    out.push_back(p);
  }
  return out;
}

// Delay and trail keep their defaults of 0, so all grains leave at once and draw no streak. The
// 0.55 on the vertical parts flattens the spray.
std::vector<PixelSpark> debrisBurst(int count, std::int64_t seed) {
  std::vector<PixelSpark> out;
  for (int i = 0; i < count; ++i) {
    const std::int64_t k = impactKey(seed, i, 15485863);
    const double theta = -std::numbers::pi * (0.08 + 0.84 * unitHash(k, 3));
    const double r = 10 * unitHash(k, 7), s = 300 + 260 * unitHash(k, 5);
    PixelSpark p;
    p.x = r * std::cos(theta);
    p.y = 0.55 * r * std::sin(theta);
    p.vx = s * std::cos(theta);
    p.vy = 0.55 * s * std::sin(theta);
    p.drag = 2.2;
    p.gravity = 1100;
    p.life = 0.22 + 0.12 * unitHash(k, 11);
    p.size = unitHash(k, 13) >= 0.62 ? 1 : 2;
    p.tone = std::min(int(std::floor(3 * unitHash(k, 17))), 2);
    out.push_back(p);
  }
  return out;
}

// Stores a unit vector; a direction shorter than 0.001 becomes plain right.
ImpactBurst::ImpactBurst(ImpactShape shape, std::int64_t seed, QPointF outward)
    : shape_(std::move(shape)), seed_(seed) {
  const double len = std::hypot(outward.x(), outward.y());
  outward_ = len < 0.001 ? QPointF(1, 0) : outward / len;
}

// Fills a mutable cache from a const method, without a lock, so the first call must not overlap
// another on the same burst. The cache is never reset, since shape and seed do not change through
// the interface.
const std::vector<GasBlob>& ImpactBurst::blobs() const {
  if (blobs_) return *blobs_;
  const ImpactShape& s = shape_;
  if (s.kind == ImpactKind::flame) {
    FlameBlobParams p;
    p.count = s.blobCount;
    p.seed = seed_;
    p.tongueCount = s.tongueCount;
    p.tongueBlobs = s.tongueSegments;
    p.foldAspect = s.baseAspect;
    p.maxRadius = s.blobRadiusMax;
    p.minRadius = s.blobRadiusMin;
    p.foldSpread = s.baseSpread;
    p.flameBase = s.baseLine;
    p.tongueLean = s.tongueLean;
    p.sizeX = s.radiusX;
    p.sizeY = s.radiusY;
    p.tongueTaper = s.tongueTaper;
    p.tongueMaxRadius = s.tongueWidthMax;
    p.tongueMinRadius = s.tongueWidthMin;
    p.tongueHeight = s.tongueHeight;
    p.tongueWave = s.tongueWave;
    p.tongueWaveCycles = s.tongueWaveCycles;
    blobs_ = flameBlobs(p);
  } else {
    blobs_ = impactBlobs(s.blobCount, seed_, s.gasTiers, s.blobScale, s.radialPower, s.radiusX,
                         s.radiusY, s.blobRadiusMax, s.blobRadiusMin);
  }
  return *blobs_;
}

const std::vector<PixelSpark>& ImpactBurst::particles() const {
  if (particles_) return *particles_;
  switch (shape_.kind) {
    case ImpactKind::dust:
      particles_ = debrisBurst(shape_.debrisCount, seed_);
      break;
    case ImpactKind::sparks:
      particles_ =
          sparkFan(shape_.sparkCount, seed_, outward_.x(), outward_.y(), shape_.sparkSpread);
      break;
    case ImpactKind::flame:
      particles_ = emberBurst(shape_.emberCount, seed_);
      break;
    default:
      // Other kinds throw nothing, but the optional must still hold an empty list for the
      // dereference below.
      particles_.emplace();
  }
  return *particles_;
}

// T matters only through its step, so a caller can keep the grid until the step changes.
GasRaster ImpactBurst::rasterAt(double t, double cell) const {
  const ImpactShape& s = shape_;
  // May enlarge the requested cell: a radius of 300 gives at least 600 / 240 = 2.5. Read the size
  // back from the returned raster rather than assuming the one passed in.
  cell = std::max(cell, 2 * std::max(s.radiusX, s.radiusY) / kMaxImpactCells);
  const int step = int(std::floor(15 * t));
  const double stepTime = step / 15.0;
  // Blobs are evaluated in the middle of the step. For t 0.25 the step is 3, stepTime is 0.2 and
  // evalTime about 0.233. At step 0 this lets blobs born at once show up, as at time 0 none would
  // be alive.
  const double evalTime = stepTime + 1.0 / 30;
  // Starts at growFrom and closes in on 1. With growFrom 0.4, one growTime later it is about 0.78.
  const double growth =
      1 - (1 - s.growFrom) * std::exp(-std::max(stepTime, 0.0) / std::max(s.growTime, 0.000001));
  std::vector<GasBlob> living;
  if (s.kind == ImpactKind::flame) {
    FlameEvolveParams e;
    e.growth = growth;
    e.fadePower = s.fadePower;
    e.sizeX = s.radiusX;
    e.sizeY = s.radiusY;
    e.flameRise = s.tongueRise;
    e.seconds = s.seconds;
    e.birthSpread = s.birthSpread;
    e.flameStretch = s.tongueStretch;
    e.flameShrink = s.tongueNarrow;
    e.flameSway = s.tongueSway;
    living = evolveFlameBlobs(blobs(), e, evalTime);
  } else {
    living = evolveBlobs(blobs(), growth, s.fadePower, s.rise, s.seconds, s.driftOut, s.birthSpread,
                         evalTime);
  }
  switch (s.kind) {
    case ImpactKind::dust:
    case ImpactKind::puff:
      return rasterizeGas(living, step, seed_, cell, s.radiusX, s.radiusY);
    case ImpactKind::flame:
      return flameRaster(living, step, stepTime, cell);
    default:
      return densityRaster(living, step, stepTime, cell);
  }
}

GasRaster ImpactBurst::densityRaster(const std::vector<GasBlob>& living, int step, double stepTime,
                                     double cell) const {
  const ImpactShape& s = shape_;
  // Erosion raises or lowers the threshold toward thresholdTo and widens the dithered band along
  // with it.
  const double e = s.erodeAt(stepTime);
  const double threshold = s.thresholdFrom + (s.thresholdTo - s.thresholdFrom) * e;
  DensityRasterParams p;
  p.step = step;
  p.minIsland = s.scrapSize;
  p.seed = seed_;
  p.levels = s.toneLevels;
  p.cell = cell;
  p.band = s.edgeBand * (1 + e);
  // Top moves with the threshold, so the span over which tones are spread stays densityTop -
  // thresholdFrom. From 0.3 to 0.9 with densityTop 1.3, e 0.5 gives threshold 0.6 and top 1.6,
  // still 1.0 apart.
  p.top = threshold + s.densityTop - s.thresholdFrom;
  p.sizeX = s.radiusX;
  p.sizeY = s.radiusY;
  p.threshold = threshold;
  p.jitter = s.toneDither;
  p.blur = 1;
  GasRaster r = rasterizeDensity(living, p);
  // Arcs go on last because strokePath colours only cells the finished body has filled.
  if (s.kind == ImpactKind::arcs) strokeArcs(r, step, e);
  return r;
}

GasRaster ImpactBurst::flameRaster(const std::vector<GasBlob>& living, int step, double stepTime,
                                   double cell) const {
  const ImpactShape& s = shape_;
  const double e = s.erodeAt(stepTime);
  const double threshold = s.thresholdFrom + (s.thresholdTo - s.thresholdFrom) * e;
  FlameRasterParams p;
  p.step = step;
  p.minIsland = s.scrapSize;
  p.seed = seed_;
  p.levels = s.toneLevels;
  // Must match the base line flameBlobs uses, or the height-based tones would shift against the
  // flame.
  p.base = s.baseLine * s.radiusY;
  p.cell = cell;
  p.band = s.edgeBand * (1 + e);
  p.heatWeight = s.heatFromTongue;
  p.densityWeight = s.heatFromDensity;
  p.toneFloor = s.heatFloor;
  p.noise = s.heatNoise;
  p.top = threshold + s.densityTop - s.thresholdFrom;
  p.sizeX = s.radiusX;
  p.sizeY = s.radiusY;
  p.threshold = threshold;
  p.jitter = s.toneDither;
  p.topEdge = -s.radiusY;
  return rasterizeFlame(living, p);
}

void ImpactBurst::strokeArcs(GasRaster& raster, int step, double e) const {
  // Arcs stop before the body is fully eroded.
  if (e >= 0.85) return;
  const ImpactShape& s = shape_;
  const int arcs = unitHash(seed_, step) < 0.45 ? 3 : 2;
  for (int i = 0; i < arcs; ++i) {
    // The step is part of the key, so the arcs take new paths at every step and appear to crackle.
    const std::int64_t k = wrap(low(seed_) + 977u * std::uint32_t(step) + 131u * std::uint32_t(i));
    const QPointF start(-(0.3 + 0.4 * unitHash(k, 7)) * s.radiusX,
                        (unitHash(k, 3) - 0.5) * s.radiusY * 1.1);
    const QPointF end((0.3 + 0.4 * unitHash(k, 11)) * s.radiusX,
                      (unitHash(k, 5) - 0.5) * s.radiusY * 1.1);
    // The tone is toneLevels itself, one past the body's highest, so the arcs get a colour of
    // their own. Dropout grows with erosion from 0.22 to at most 0.56, breaking the lines up as
    // the body fades.
    strokePath(raster, crookedPath(start, end, 3, k, 0.6, raster.cell, 0.26), s.toneLevels, k,
               0.22 + 0.4 * e);
  }
}

}  // namespace grivvet::game
