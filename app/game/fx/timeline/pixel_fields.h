#pragma once
// Pixel particle fields: pure functions of a particle index and a clip's local time that say where
// a particle is, how large and bright, and whether it exists. Every random-looking value comes
// from floorBurstHash, so a clip looks the same on every run and at any seek position. Lengths are
// in source units, y points down. Functions taking a loop L give nothing unless 0 <= t < L.

#include <optional>
#include <utility>
#include <vector>

namespace grivvet::fx {

struct PixelArc {
  double radius, thickness, progress, fade;
};
struct PixelArcSegment {
  double x, y;
  bool visible;
  double size;
};
using PixelRing = PixelArc;
using PixelRingSegment = PixelArcSegment;

struct PixelDebris {
  double x, y, size;
  bool dark;
  double progress;
};

struct EdgeSpark {
  double x, y, dirX, dirY, size, progress;
};

struct PixelEmber {
  double x, y, size, brightness, progress;
  int cycle;
};

struct FireStarCell {
  double x, y;
  int tone;  // 0 edge .. 3 hottest
  bool operator==(const FireStarCell&) const = default;
};

struct FloorLightCell {
  double x, y;
  int level;  // 1..12
  int core;   // 0..12
};

std::optional<PixelArc> pixelArcAt(double t, double width, double loop, double value);
std::vector<PixelArcSegment> pixelArcSegments(const PixelArc& arc, int count, bool inner,
                                              int facing);
std::optional<PixelRing> pixelRingAt(double t, double width, double loop, double value);
std::vector<PixelRingSegment> pixelRingSegments(const PixelRing& ring, int count, bool inner);
// The same into `out` (its storage is reused from frame to frame).
void pixelRingSegments(const PixelRing& ring, int count, bool inner,
                       std::vector<PixelRingSegment>& out);
std::optional<PixelDebris> pixelDebrisAt(int index, double t, int facing, double gravity,
                                         double sourceHeight, double width, double loop,
                                         double value);
// What a debris piece takes from its index alone (hashes and launch direction), for renderers
// that draw the same pieces every frame; the overload below gives the same pieces from it.
struct PixelDebrisSeed {
  double h1, h5, h9, h11, h13, h21;
  double cos, sin;
};
PixelDebrisSeed pixelDebrisSeed(int index);
std::optional<PixelDebris> pixelDebrisAt(const PixelDebrisSeed& seed, double t, int facing,
                                         double gravity, double sourceHeight, double width,
                                         double loop, double value);
std::optional<EdgeSpark> edgeSparkAt(int index, double t, double viewportHeight, double loop,
                                     double value, double viewportWidth);
std::optional<PixelEmber> pixelEmberAt(int index, double t, double width, double loop,
                                       double value);
// Star cells first, then ray cells in ray order; no cell twice, none below the floor line.
std::vector<FireStarCell> fireStarCells(int count, double t, double cell, double floorLine,
                                        double width, double value, double loop);
std::pair<std::vector<FloorLightCell>, double> floorLightAt(double t, double cell, double width,
                                                            double value, double loop);

}  // namespace grivvet::fx
