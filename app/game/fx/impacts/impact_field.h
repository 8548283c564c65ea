#pragma once
// The tone-grid machinery behind the procedural pixel impacts and the spike fields: the blob sets
// of an impact body, their motion over the impact's life, their rasters and jagged strokes. Pure
// functions of their arguments: the same seed, step and values give the same grid, cell for cell.

#include <QPointF>

#include <cstdint>
#include <optional>
#include <vector>

#include "fx/gas/gas_cloud_field.h"
#include "fx/impacts/procedural_impact.h"

namespace grivvet::game {

// u(key, salt) of the impact draws: floorBurstHash over keys built in 32-bit wrap-around.
double impactDraw(std::int64_t key, std::int64_t salt);
// The 32-bit wrap-around key a·k + b·j + c of the impact draws.
std::int64_t impactKey(std::int64_t seed, std::int64_t i, std::int64_t mul = 7919);

// Life envelope of a blob at life fraction p: a quick rise to 0.18, then a fade.
double impactEnvelope(double p, double fadePower);

struct FlameBlobParams {
  int count = 0;
  std::int64_t seed = 0;
  int tongueCount = 0;
  int tongueBlobs = 2;
  double foldAspect = 1, maxRadius = 0, minRadius = 0, foldSpread = 1, flameBase = 0,
         tongueLean = 0, sizeX = 1, sizeY = 1, tongueTaper = 0, tongueMaxRadius = 0,
         tongueMinRadius = 0, tongueHeight = 1, tongueWave = 0, tongueWaveCycles = 0;
};

struct FlameEvolveParams {
  double growth = 1, fadePower = 1, sizeX = 1, sizeY = 1, flameRise = 0, seconds = 1,
         birthSpread = 0, flameStretch = 0, flameShrink = 0, flameSway = 0;
};

struct DensityRasterParams {
  int step = 0, minIsland = 1;
  std::int64_t seed = 0;
  int levels = 1;
  double cell = 1, band = 0, top = 1, sizeX = 1, sizeY = 1, threshold = 0.5, jitter = 0;
  int blur = 1;
};

struct FlameRasterParams {
  int step = 0, minIsland = 1;
  std::int64_t seed = 0;
  int levels = 1;
  double base = 0, cell = 1, band = 0, heatWeight = 0, densityWeight = 0, toneFloor = 0, noise = 0,
         top = 1, sizeX = 1, sizeY = 1, threshold = 0.5, jitter = 0, topEdge = 0;
};

// The body of dust, puff, bloom, arcs and sparks impacts.
std::vector<GasBlob> impactBlobs(int count, std::int64_t seed, bool useTiers, double radiusScale,
                                 double spreadPower, double sizeX, double sizeY, double maxRadius,
                                 double minRadius);
// The body of flame impacts: folds along the floor line, four holes and rising tongues.
std::vector<GasBlob> flameBlobs(const FlameBlobParams& p);

// The living blobs at time t (ids and tiers kept, shade 0.5).
std::vector<GasBlob> evolveBlobs(const std::vector<GasBlob>& blobs, double growth, double fadePower,
                                 double riseSpeed, double seconds, double driftSpeed,
                                 double birthSpread, double t);
std::vector<GasBlob> evolveFlameBlobs(const std::vector<GasBlob>& blobs, const FlameEvolveParams& p,
                                      double t);

GasRaster rasterizeDensity(const std::vector<GasBlob>& blobs, const DensityRasterParams& p);
GasRaster rasterizeFlame(const std::vector<GasBlob>& blobs, const FlameRasterParams& p);

// Strokes a polyline over the filled cells of the raster (empty cells stay empty); a cell takes
// the tone unless its draw falls below dropout.
void strokePath(GasRaster& raster, const std::vector<QPointF>& points, int tone, std::int64_t seed,
                double dropout);

// Smooth 1-D value noise in [-1, 1] with knots every `period` steps.
double valueNoise(std::int64_t x, std::int64_t period, std::int64_t seed);

// One spark or debris grain of an impact.
struct PixelSpark {
  double x = 0, y = 0;    // start, relative to the impact centre
  double vx = 0, vy = 0;  // start velocity
  double drag = 0, gravity = 0, life = 0, delay = 0, trail = 0;
  int size = 1;
  int tone = 0;  // added to the body tone count to pick its colour

  std::optional<QPointF> posAt(double t) const;
  double lengthAt(double t) const;
};

std::vector<PixelSpark> emberBurst(int count, std::int64_t seed);
std::vector<PixelSpark> sparkFan(int count, std::int64_t seed, double outX, double outY,
                                 double spread);
std::vector<PixelSpark> debrisBurst(int count, std::int64_t seed);

// One procedural impact: its shape, seed and hit direction; the blobs and thrown particles are
// built on first use and kept.
class ImpactBurst {
 public:
  ImpactBurst(ImpactShape shape, std::int64_t seed, QPointF outward);

  const ImpactShape& shape() const { return shape_; }
  std::int64_t seed() const { return seed_; }
  QPointF outward() const { return outward_; }
  const std::vector<GasBlob>& blobs() const;
  const std::vector<PixelSpark>& particles() const;
  // The body grid of the step holding t, in cells of `cell` scene pixels (never finer than a
  // grid of kMaxImpactCells across, however far the stage zooms in).
  GasRaster rasterAt(double t, double cell) const;

  static constexpr int kMaxImpactCells = 240;

 private:
  GasRaster densityRaster(const std::vector<GasBlob>& blobs, int step, double stepTime,
                          double cell) const;
  GasRaster flameRaster(const std::vector<GasBlob>& blobs, int step, double stepTime,
                        double cell) const;
  void strokeArcs(GasRaster& raster, int step, double erosion) const;

  ImpactShape shape_;
  std::int64_t seed_;
  QPointF outward_;
  mutable std::optional<std::vector<GasBlob>> blobs_;
  mutable std::optional<std::vector<PixelSpark>> particles_;
};

}  // namespace grivvet::game
