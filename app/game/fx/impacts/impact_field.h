#pragma once
// The tone-grid machinery behind the procedural pixel impacts and the spike fields: the blob sets
// of an impact body, their motion over the impact's life, their rasters and jagged strokes. Pure
// functions of their arguments: the same seed, step and values give the same grid, cell for cell.

#include <QPointF>

#include <cstdint>
#include <vector>

#include "fx/gas/gas_cloud_field.h"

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

}  // namespace grivvet::game
