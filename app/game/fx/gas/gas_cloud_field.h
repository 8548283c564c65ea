#pragma once
// The gas rasteriser: soft elliptical blobs become a coarse grid of tone indices that a renderer
// paints as flat squares (pixel gas clouds, dust and puff impacts). Pure functions: the same
// blobs, step and seed give the same grid, so a cached grid stays valid for one animation step.

#include <array>
#include <cstdint>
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

}  // namespace grivvet::game
