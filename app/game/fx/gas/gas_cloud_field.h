#pragma once
// The gas rasteriser: soft elliptical blobs become a coarse grid of tone indices that a renderer
// paints as flat squares (pixel gas clouds, dust and puff impacts). Pure functions: the same
// blobs, step and seed give the same grid, so a cached grid stays valid for one animation step.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace grivvet::game {

// Blob kinds; blobs paint tier by tier in this order, and a hole subtracts density.
enum class GasTier : int { core, fold, lobe, curl, hole };
inline constexpr int kGasTierCount = 5;

struct GasTierShape {
  double share;     // fraction of a tiered blob set
  double size;      // radius as a fraction of the half width
  double reachMin;  // distance from the centre as fractions of the free room
  double reachMax;
  double life;
  double pull;
  double rise;
};
const GasTierShape& gasTierShape(GasTier tier);
// "GasTier.core" and so on.
const char* gasTierText(GasTier tier);

struct GasBlob {
  std::int64_t id = 0;  // salts the blob's own draws, so it keeps its shading frame to frame
  double x = 0, y = 0;  // centre relative to the effect's centre; y grows downward
  double rx = 1, ry = 1;
  double cos = 1, sin = 0;  // unit heading of rx
  GasTier tier = GasTier::lobe;
  // 0..1, 0.5 neutral: how far a gas blob is through its life (older shades lighter); a flame
  // blob's place along its tongue.
  double shade = 0.5;
};

struct GasRaster {
  int cols = 0, rows = 0;
  double cell = 1;
  double originX = 0, originY = 0;  // top-left corner of cell (0, 0)
  std::vector<std::int8_t> tones;   // row by row; -1 empty, else a tone index

  std::int8_t at(int col, int row) const { return tones[std::size_t(row) * cols + col]; }
};

// Eight tones (0 lightest) for blobs around the centre over -halfW..halfW × -halfH..halfH.
GasRaster rasterizeGas(const std::vector<GasBlob>& blobs, int step, std::int64_t seed, double cell,
                       double halfWidth, double halfHeight, double flowPhase = 0);

// One 1-2-1 pass horizontally then vertically, zero outside the grid; a new grid.
std::vector<float> blurBox3(const std::vector<float>& grid, int cols, int rows);
// The value at a cell, 0 outside the grid.
float fieldValueAt(const std::vector<float>& grid, int cols, int rows, int col, int row);
// Empties every 8-connected island of filled cells smaller than minSize, in place.
void dropFieldScraps(std::vector<std::int8_t>& tones, int cols, int rows, int minSize);

// Adds one blob's density (q² inside the ellipse; subtracted for a hole) to a grid laid out like
// the raster; blobs with a zero radius touch nothing.
void splatGasBlob(std::vector<float>& density, int cols, int rows, double cell, double originX,
                  double originY, const GasBlob& blob);

// Eight opaque tones (ARGB) of a palette's glow colour's hue, 0 the lightest; lightScale pulls
// the lightness toward the darkest tone, saturate scales the muted saturation.
std::array<std::uint32_t, 8> gasTones(std::uint32_t glowArgb, double lightScale = 1,
                                      double saturate = 1);

// --- The gas cloud simulation
// ---------------------------------------------------------------------- 88 puffs that swell,
// drift, swirl, rise and respawn inside an elliptical bound for six seconds, all derived from the
// seed: a cloud replayed from time zero looks the same every time.

class GasCloudSim;

struct GasCloudField {
  std::int64_t seed = 0;
  int puffCount = 88;
  double halfWidth = 1;
  double halfHeight = 0.78;
  double lifeSeconds = 6;
  double growSeconds = 0.5;
  double fadeShare = 0.3;
  double cohesion = 0.8;
  double repulsion = 1.1;
  double buoyancy = 0.3;
  double damping = 2.6;
  double swirl = 0.22;
  double gripLoss = 0.18;
  double lifeScale = 2.6;
  double wander = 0.09;
  double flowSpeed = 0.16;
  double reach = 0.28;

  // The cloud's strength at t: swells over growSeconds, fades over the last fadeShare of its life.
  double envelopeAt(double t) const;
  GasCloudSim start() const;
};

class GasCloudSim {
 public:
  struct Puff {
    std::int64_t id = 0;
    GasTier tier = GasTier::lobe;
    double x = 0, y = 0, vx = 0, vy = 0;
    double radius = 0, age = 0, life = 1;
    int generation = 0;
    double homeX = 0, homeY = 0, phase = 0, freq = 0;
    double headX = 1, headY = 0, stretch = 1;
  };

  explicit GasCloudSim(const GasCloudField& field);
  // Steps of dt while time + dt / 2 < t, at most 4000 per call.
  void advanceTo(double t, double dt);
  void step(double dt);
  std::vector<GasBlob> blobs() const;

  double time() const { return time_; }
  const std::vector<Puff>& puffs() const { return puffs_; }
  std::vector<Puff>& puffs() { return puffs_; }
  // The strength of a puff through its own life (eases in and out over a fifth of it).
  static double own(const Puff& puff);
  // Puts a puff back onto the bound (and takes the outward part off its speed).
  void contain(Puff& puff, double envelope) const;

 private:
  void layOutPath(Puff& puff) const;
  void seedPuff(Puff& puff, double spawnAge) const;
  std::pair<double, double> pathTarget(const Puff& puff, double p) const;
  double grip(const Puff& puff) const;

  GasCloudField field_;
  std::vector<Puff> puffs_;
  double time_ = 0;
};

}  // namespace grivvet::game
