#pragma once
// The fire texel toolkit: what every procedural fire model shares. Seeded value noise on
// process-wide lattices, cached row noise, round splat kernels feeding a weight and heat grid
// cleared by dirty spans, the fire ramp and outline colour, outlined pushing of a band grid, the
// row-run mesher drawn as one cell-run batch, a fast arctangent, an overshooting ease and the
// heavy-phase gate.

#include <QColor>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/lane_math.h"

class QPainter;

namespace grivvet::game {

// 0xAARRGGBB, coolest (band 0) to hottest (band 8).
inline constexpr std::array<std::uint32_t, 9> kFireRamp = {0xFFB8341Au, 0xFFE25E18u, 0xFFEE731Bu,
                                                           0xFFEE8B26u, 0xFFF3A638u, 0xFFF6BE4Cu,
                                                           0xFFF6CB6Au, 0xFFFAE38Au, 0xFFFDF2ACu};
inline constexpr std::uint32_t kFireOutline = 0xFFEE7622u;
// A fire ball's rim, body and core.
inline constexpr std::uint32_t kFireBallRim = kFireOutline;
inline constexpr std::uint32_t kFireBallBody = 0xFFF5BC4Fu;
inline constexpr std::uint32_t kFireBallCore = 0xFFFCEDA1u;

using FireRecolor = std::function<QRgb(QRgb)>;

// The 256 x 256 lattice of a seed (0..127), row-major, built once and kept until exit.
const std::vector<float>& fireLattice(int seed);
// Builds the lattices of every seed the fire effects read, so that no effect's first frame pays
// for a quarter-megabyte of fresh pages and the hashing. How many lattices exist so far.
void warmFireLattices();
int fireLatticesBuilt();
// floor() of a noise coordinate (far inside the int64 range): a truncation, one lower for a
// negative fraction. The library's costs several times as much, and the models floor two
// coordinates a sample.
inline double fireFloor(double v) {
  const auto t = double(std::int64_t(v));
  return t > v ? t - 1 : t;
}
// lround (half away from zero) without the library's call, for coordinates far inside the int
// range: splats and aura cells round a centre or radius each. Over plain doubles or lanes, as a
// whole number of the same type.
template <class D>
inline D fireRoundHalfAwayOf(const D& v) {
  const D t = lanesTowardZero(v);  // exact
  const D d = v - t;               // exact
  return t + lanesSelect(d >= 0.5, 1.0, 0.0) - lanesSelect(d <= -0.5, 1.0, 0.0);
}
inline int fireRoundHalfAway(double v) {
  return int(fireRoundHalfAwayOf(v));
}
// Value noise in [0, 1]; repeats every 256 units both ways.
double fireValueNoise(int seed, double x, double y);
// The same noise on a lattice already looked up (fireLattice(seed).data()). Inline: the models
// sample it hundreds of thousands of times a frame.
// Over plain doubles or lanes (canvas/lane_math.h): a plain coordinate floors as fireFloor and
// takes a 64-bit cell, lanes floor exactly (the same whole numbers) into 32-bit cells.
template <class D>
inline D fireLatticeNoiseOf(const float* l, const D& x, const D& y) {
  using Io = LaneIo<D>;
  auto floorOf = [](const D& v) {
    if constexpr (Io::width == 1)
      return fireFloor(v);
    else
      return lanesFloor(v);
  };
  auto cellOf = [](const D& v) {
    if constexpr (Io::width == 1)
      return std::int64_t(v);
    else
      return lanesTruncate(v);
  };
  const D fx0 = floorOf(x), fy0 = floorOf(y);
  const auto x0 = cellOf(fx0), y0 = cellOf(fy0);
  const D fx = x - fx0, fy = y - fy0;
  const D sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const auto c0 = x0 & 255, c1 = (x0 + 1) & 255;
  const auto r0 = (y0 & 255) * 256, r1 = ((y0 + 1) & 255) * 256;
  const D tl = Io::gather(l, r0 + c0), tr = Io::gather(l, r0 + c1);
  const D bl = Io::gather(l, r1 + c0), br = Io::gather(l, r1 + c1);
  const D top = tl + (tr - tl) * sx, bottom = bl + (br - bl) * sx;
  return top + (bottom - top) * sy;
}
inline double fireLatticeNoise(const float* l, double x, double y) {
  return fireLatticeNoiseOf(l, x, y);
}
// One coordinate's part of a lattice sample: the lattice columns (or rows) either side and the
// smoothed fraction between them. Grids that sample every pair of a set of columns and rows work
// each part out once; the two parts combine to the same sums as fireLatticeNoise.
struct FireNoiseAxis {
  std::size_t i0, i1;
  double s;
};
inline FireNoiseAxis fireNoiseAxis(double v) {
  const double f0 = fireFloor(v);
  const auto i = std::int64_t(f0);
  const double f = v - f0;
  return {std::size_t(i & 255), std::size_t((i + 1) & 255), f * f * (3 - 2 * f)};
}
inline double fireLatticeNoise(const float* l, const FireNoiseAxis& column,
                               const FireNoiseAxis& row) {
  const double tl = l[row.i0 * 256 + column.i0], tr = l[row.i0 * 256 + column.i1];
  const double bl = l[row.i1 * 256 + column.i0], br = l[row.i1 * 256 + column.i1];
  const double top = tl + (tr - tl) * column.s, bottom = bl + (br - bl) * column.s;
  return top + (bottom - top) * row.s;
}
// floor(clamp(t, 0, 0.999) * n), over plain doubles or lanes (canvas/lane_math.h). Inline: the
// models band every texel they draw.
template <class D>
inline auto fireTempIndexOf(const D& t, int n) {
  const D c = lanesSelect(t < 0.0, 0.0, lanesSelect(0.999 < t, 0.999, t));
  // Not negative: the truncation is the floor.
  return lanesTruncate(c * n);
}
inline int fireTempIndex(double t, int n) {
  return fireTempIndexOf(t, n);
}
inline std::uint32_t fireTempColor(double t) {
  return kFireRamp[std::size_t(fireTempIndex(t, 9))];
}
// atan2 within about 0.0002 radian; 0 at the origin. Over plain doubles or lanes. Inline: a
// blast's front asks it per texel.
template <class D>
inline D fireFastAtan2Of(const D& y, const D& x) {
  const D ax = lanesAbs(x), ay = lanesAbs(y);
  const D e = lanesMin(ax, ay) / lanesMax(ax, ay);
  const D s = e * e;
  D r = ((-0.0464964749 * s + 0.15931422) * s - 0.327622764) * s * e + e;
  r = lanesSelect(ax < ay, 1.57079637 - r, r);
  r = lanesSelect(x < 0.0, 3.14159274 - r, r);
  r = lanesSelect(y < 0.0, -r, r);
  return lanesSelect((ax == 0.0) & (ay == 0.0), 0.0, r);
}
inline double fireFastAtan2(double y, double x) {
  return fireFastAtan2Of(y, x);
}
// 0 at 0, 1 at 1, about 1.07 near 0.61.
double fireEaseOutBack(double x);

// Noise along one grid row, evaluated at even columns and averaged between them. Scan a row left
// to right after reset().
//
// Many rows of one scale and offset (a model's pass over its grid) first call useColumns: the
// column part of every even column's lattice sum is then worked out once for all of them, and
// each reset works out only its row's part. The values are the same either way.
struct FireRowNoise {
  explicit FireRowNoise(int seed) : seed(seed) {}
  void reset(double xScale, double xOffset, double y);
  // The columns lo..hi of the rows to come, for resetRow.
  void useColumns(double xScale, double xOffset, int lo, int hi);
  // reset(xScale, xOffset, y) with the scale and offset of the last useColumns.
  void resetRow(double y);
  // The samples at the even columns from lo's pair to the one past hi's, so at(x) is e[k] for
  // x = (lo & ~1) + 2k and (e[k] + e[k + 1]) * 0.5 for the odd column after it: a pass that asks
  // every texel of a span takes the row at once instead of testing its cache per texel.
  const double* evenSamples(int lo, int hi);
  double at(int x) {
    if ((x & ~1) != cachedColumn) advance(x & ~1);
    return (x & 1) == 0 ? atColumn : (atColumn + atColumnPlus2) * 0.5;
  }
  void advance(int c) {
    if (!lattice) lattice = fireLattice(seed).data();
    const std::size_t k = std::size_t(c - firstColumn) / 2;
    if (hasRowAxis && c >= firstColumn && k + 1 < columns.size()) {
      atColumn =
          c == cachedColumn + 2 ? atColumnPlus2 : fireLatticeNoise(lattice, columns[k], rowAxis);
      atColumnPlus2 = fireLatticeNoise(lattice, columns[k + 1], rowAxis);
    } else {
      atColumn = c == cachedColumn + 2 ? atColumnPlus2
                                       : fireLatticeNoise(lattice, c * xScale + xOffset, y);
      atColumnPlus2 = fireLatticeNoise(lattice, (c + 2) * xScale + xOffset, y);
    }
    cachedColumn = c;
  }

  int seed;
  const float* lattice = nullptr;  // the seed's, looked up on first use
  int cachedColumn = -10;
  double atColumn = 0, atColumnPlus2 = 0;
  double xScale = 1, xOffset = 0, y = 0;
  // useColumns' even columns from firstColumn on, and the row's part while they apply.
  std::vector<FireNoiseAxis> columns;
  // The same columns split by field, which fillRow reads four at a time, and its even samples.
  std::vector<std::int32_t> columnLeft, columnRight;
  std::vector<double> columnFraction, evens;
  int firstColumn = 0;
  FireNoiseAxis rowAxis{};
  bool hasRowAxis = false;
};

// A round splat of radius r texels: weights (1 - d^2 / (1.6 r)^2)^2 over offsets -H..H.
struct FireKernel {
  int half = 0;
  std::vector<float> weights;      // (2H + 1)^2, row-major
  std::vector<std::int16_t> span;  // largest |column| with weight per row, -1 for none
  // The weights again, each row followed by seven zeros (rows `stride` apart): a row that ends
  // inside the field runs in whole blocks of eight, adding +0 past its span.
  std::vector<float> padded;
  int stride = 0;
};
// The shared kernel of a radius, quantised to quarter texels (key round(4r)).
const FireKernel& fireKernel(double radius);
// Builds the kernel of every radius a splat can take up to `largest` texels (the battle's
// warm-up): a blast's first step would build some hundred of them, megabytes of fresh pages, in a
// shown frame. How many kernels exist so far; tests start from none.
void warmFireKernels(double largest);
int fireKernelsBuilt();
void dropFireKernels();
// Whether splats, row noise spans, blast band rows and the aura's column walks may run with AVX2
// where the processor has it (the default); tests turn it off to compare with the plain rows.
void setFireSplatAvx2Allowed(bool allowed);
bool fireSplatAvx2Allowed();

// Counts a model's heavy phases between draws against the scene's phase budget.
class FireHeavyGate {
 public:
  // True (and counted) while fewer than `budget` phases ran since the last draw.
  bool tryRun(int budget) {
    if (steps_ >= budget) return false;
    ++steps_;
    return true;
  }
  void drawn() { steps_ = 0; }
  int steps() const { return steps_; }

 private:
  int steps_ = 0;
};

// One model's texel grid: the weight and heat field, the band grid of outlined pushing and the
// row-run mesh. Positions are texels relative to the grid origin.
class FireTexelGrid {
 public:
  // Grid of w x h texels of `texel` pixels with its top-left at (ox, oy); the mesh grows in steps
  // of at least `minVertices`.
  FireTexelGrid(double texel, double ox, double oy, int w, int h, int minVertices = 4096);
  // Gives a large grid's fields back to the kept ones, zeroed.
  ~FireTexelGrid();
  FireTexelGrid(FireTexelGrid&&) = delete;
  FireTexelGrid& operator=(FireTexelGrid&&) = delete;

  // A flight's fields (a few MB) fault their pages in as the ball first crosses them, so large
  // grids take kept zeroed fields, at most six (three grids' worth), the largest. Makes those of
  // `grids` grids, two of `floats` each, now (the battle's warm-up, when a fighter can cast a
  // fireball).
  static void warmFields(std::size_t floats, int grids = 1);
  // How many times a large grid found no kept field to take (a fresh allocation) so far; tests
  // start from no kept fields.
  static long fieldsMadeFresh();
  static void dropKeptFields();
  // A blast's band grid and mesh grow past the heap's mapping threshold, and a fresh mapping
  // faults in page by page: a grid takes its band and mesh buffers from one that went, and
  // hands its own on. Makes the three sets a volley keeps alive at once, room for `bandCells`
  // band cells and `vertices` mesh vertices each, with their pages in (the battle's warm-up).
  static void warmBuffers(std::size_t bandCells, std::size_t vertices);
  // How many sets are waiting for a grid; how many times a grid's band or mesh buffers
  // outgrew what they had (a fresh allocation) so far; tests start from no kept sets.
  static std::size_t keptBufferSets();
  static long buffersOutgrown();
  static void dropKeptBuffers();

  double texel() const { return texel_; }
  double ox() const { return ox_; }
  double oy() const { return oy_; }
  int w() const { return w_; }
  int h() const { return h_; }

  // --- Splat field --------------------------------------------------------------------------
  void splat(double x, double y, double r, double temp);
  // Inline: a splat marks every row it covers.
  void markRow(int row, int lo, int hi) {
    auto& l = rowLo_[std::size_t(row)];
    auto& r = rowHi_[std::size_t(row)];
    l = std::min(l, lo);
    r = std::max(r, hi);
  }
  void grow(int x0, int y0, int x1, int y1);
  // Zeroes what was written since the last clearing.
  void clear();
  bool dirtyEmpty() const { return maxX_ < minX_; }
  int minX() const { return minX_; }
  int minY() const { return minY_; }
  int maxX() const { return maxX_; }
  int maxY() const { return maxY_; }
  float& f(int x, int y) { return f_[std::size_t(y) * std::size_t(w_) + std::size_t(x)]; }
  float& ft(int x, int y) { return ft_[std::size_t(y) * std::size_t(w_) + std::size_t(x)]; }
  const float* weights() const { return f_.get(); }
  const float* heats() const { return ft_.get(); }
  int rowLo(int y) const { return rowLo_[std::size_t(y)]; }
  int rowHi(int y) const { return rowHi_[std::size_t(y)]; }

  // --- Band grid ----------------------------------------------------------------------------
  // At least cols x rows cells zeroed, every row's span empty.
  void resetBands(int cols, int rows);
  // Band b of a cell (grid-local), widening the row's span. Inline: a blast bands every texel.
  void setBand(int col, int row, int band) {
    bands_[std::size_t(row) * std::size_t(bandCols_) + std::size_t(col)] = std::uint8_t(band + 1);
    bandLo_[std::size_t(row)] = std::min(bandLo_[std::size_t(row)], col);
    bandHi_[std::size_t(row)] = std::max(bandHi_[std::size_t(row)], col);
  }
  // A row of band cells, for a pass that bands a row at once (cells it leaves out stay 0), and
  // the widening of that row's span to the cells it set.
  std::uint8_t* bandRow(int row) {
    return bands_.data() + std::size_t(row) * std::size_t(bandCols_);
  }
  void markBands(int row, int lo, int hi) {
    bandLo_[std::size_t(row)] = std::min(bandLo_[std::size_t(row)], lo);
    bandHi_[std::size_t(row)] = std::max(bandHi_[std::size_t(row)], hi);
  }
  int bandAt(int col, int row) const {
    return bands_[std::size_t(row) * std::size_t(bandCols_) + std::size_t(col)];
  }
  // Colours the band grid, whose cell (0, 0) is grid cell (x0, y0), and pushes it: cells within
  // `outline` texels of an empty cell take the outline colour.
  void pushOutlined(int x0, int y0, int cols, int rows, double outline);

  // --- Mesh ---------------------------------------------------------------------------------
  void beginMesh() { vertexCount_ = 0; }
  // Inline: the models push tens of thousands of cells a frame, most of them extending a run.
  void pushCell(int x, int y, std::uint32_t colour) {
    if (y == runRow_ && colour == runColour_ && runEnd_ >= runStart_) {
      if (x == runEnd_ + 1) {
        runEnd_ = x;
        return;
      }
      if (x == runStart_ - 1) {
        runStart_ = x;
        return;
      }
    }
    startRun(x, y, colour);
  }
  void flushRun();
  // Six vertices of the cell rectangle (x0, y0)-(x1, y1) in one colour, outside any run.
  void pushQuad(double x0, double y0, double x1, double y1, std::uint32_t colour);
  int vertexCount() const { return vertexCount_; }
  int capacity() const { return int(colours_.size()); }
  const float* positions() const { return positions_.data(); }
  const std::uint32_t* colours() const { return colours_.data(); }
  // One batch of the last mesh, each colour through `recolor` when given.
  void drawMesh(QPainter& painter, const FireRecolor& recolor);

 private:
  double texel_, ox_, oy_;
  int w_, h_;
  int minVertices_;
  // calloc'd or kept zeroed: zeroing a field up front was a hitch, and a fresh one costs only the
  // rows the ball crosses.
  struct FreeFloats {
    void operator()(float* p) const { std::free(p); }
  };
  using Floats = std::unique_ptr<float[], FreeFloats>;
  static Floats zeroedFloats(std::size_t n, std::size_t& capacity);
  static void keepFloats(Floats p, std::size_t capacity);
  // Set by zeroedFloats while f_ and ft_ are made, so declared before them.
  std::size_t fCapacity_ = 0, ftCapacity_ = 0;
  Floats f_, ft_;
  std::vector<std::int32_t> rowLo_, rowHi_;
  int minX_, minY_, maxX_ = -1, maxY_ = -1;

  // Band + 1 per cell (0 empty): bytes, so a blast's box stays in cache through the passes.
  std::vector<std::uint8_t> bands_;
  std::vector<std::uint8_t> dist_;
  // A wide row's cells as colour codes, after 16 bytes that a run's search may read.
  std::vector<std::uint8_t> runCodes_;
  // The first cell of each of a wide row's runs of one code, from the right.
  std::vector<std::int32_t> runStarts_;
  std::vector<std::int32_t> bandLo_, bandHi_;
  int bandCols_ = 0, bandRows_ = 0;

  std::vector<float> positions_;
  std::vector<std::uint32_t> colours_, recoloured_;
  struct Buffers;
  static std::vector<Buffers>& keptBuffers();
  void takeBuffers();
  void keepBuffers();
  int vertexCount_ = 0;
  int runRow_ = -1, runStart_ = 0, runEnd_ = -1;
  std::uint32_t runColour_ = 0;
  void startRun(int x, int y, std::uint32_t colour);
};

}  // namespace grivvet::game
