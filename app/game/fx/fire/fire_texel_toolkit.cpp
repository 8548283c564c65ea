/*
 * Provides what the procedural fire models share: lattice noise, splat kernels and a texel grid
 * that turns splats into a coloured mesh. Lattices and kernels are built at the first request and
 * kept, and the warm functions build them ahead of time. A grid records the span each row has
 * touched, merges equal cells into runs, and writes each flushed run as two triangles for
 * drawMesh, which does not flush a pending run itself. Large fields and buffers pass from finished
 * grids to new ones through static pools, which relies on each grid clearing what it wrote before
 * handing them on.
 */
#include "fx/fire/fire_texel_toolkit.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "canvas/bilinear_samples.h"
#include "canvas/doubled_mix.h"
#include "canvas/weighted_splat.h"
#include "fx/particles/square_fill.h"

namespace grivvet::game {

namespace {

std::vector<float> buildLattice(int seed) {
  std::vector<float> out(256 * 256);
  for (std::uint32_t i = 0; i < 256; ++i)
    for (std::uint32_t j = 0; j < 256; ++j) {
      // Unsigned arithmetic wraps by definition, so a seed gives the same lattice on every
      // platform.
      std::uint32_t h = i * 668265263u + j * 374761393u + std::uint32_t(seed) * 144665u;
      h ^= h >> 13;
      h *= 1274126177u;
      h ^= h >> 16;
      // The low 16 bits become a value from 0 to 1, both ends included.
      out[i * 256 + j] = float(double(h & 0xFFFFu) / 65535.0);
    }
  return out;
}

// Fire rows take their AVX2 routes when the processor has them (tests turn them off to compare).
bool splatAvx2Allowed = true;

}  // namespace

void setFireSplatAvx2Allowed(bool allowed) {
  // The flag and the three canvas helpers are switched together, so that a comparison run does not
  // mix routes.
  splatAvx2Allowed = allowed;
  detail::setWeightedSplatWide(allowed);
  detail::setBilinearSamplesWide(allowed);
  detail::setDoubledMixWide(allowed);
}

bool fireSplatAvx2Allowed() {
  return splatAvx2Allowed;
}

namespace {
std::array<std::unique_ptr<std::vector<float>>, 128>& lattices() {
  static std::array<std::unique_ptr<std::vector<float>>, 128> all;
  return all;
}
}  // namespace

// Seeds fold into 128 slots: 131 shares slot 3 and is also built from 3, so the result does not
// depend on who asks first. A built lattice is not replaced, which lets FireRowNoise keep a
// pointer to its data.
const std::vector<float>& fireLattice(int seed) {
  auto& slot = lattices()[std::size_t(seed & 127)];
  if (!slot) slot = std::make_unique<std::vector<float>>(buildLattice(seed & 127));
  return *slot;
}

void warmFireLattices() {
  // The seeds of the fireball, comet and beam models, the lava pool, the flame rings and auras.
  static constexpr int kSeeds[] = {3,  4,  5,  7,  8,  9,  11, 12, 31, 32,
                                   41, 42, 43, 51, 52, 53, 61, 62, 91};
  for (int seed : kSeeds) fireLattice(seed);
}

int fireLatticesBuilt() {
  return int(std::count_if(lattices().begin(), lattices().end(),
                           [](const auto& slot) { return slot != nullptr; }));
}

double fireValueNoise(int seed, double x, double y) {
  return fireLatticeNoise(fireLattice(seed).data(), x, y);
}

// Runs from 0 at x = 0 to 1 at x = 1, overshooting to about 1.07 near x = 0.61.
double fireEaseOutBack(double x) {
  const double u = x - 1;
  return 1 + 2.4 * u * u * u + 1.4 * u * u;
}

void FireRowNoise::reset(double scale, double offset, double row) {
  xScale = scale;
  xOffset = offset;
  y = row;
  cachedColumn = -10;
  // Without a row axis evenSamples goes through advance column by column.
  hasRowAxis = false;
}

// Works out the column half of the noise once, for the many rows that share it; resetRow then
// changes only the row half.
void FireRowNoise::useColumns(double scale, double offset, int lo, int hi) {
  xScale = scale;
  xOffset = offset;
  // Clearing the low bit rounds down to even for negatives as well: -3 becomes -4.
  firstColumn = lo & ~1;
  // Every even column from lo's to the one past hi's pair.
  const int count = hi < lo ? 0 : ((hi & ~1) - firstColumn) / 2 + 2;
  // For lo 3 and hi 8 the count is (8 - 2) / 2 + 2 = 5, that is columns 2, 4, 6, 8 and 10.
  columns.resize(std::size_t(count));
  columnLeft.resize(std::size_t(count));
  columnRight.resize(std::size_t(count));
  columnFraction.resize(std::size_t(count));
  for (int k = 0; k < count; ++k) {
    const FireNoiseAxis a = fireNoiseAxis((firstColumn + 2 * k) * xScale + xOffset);
    columns[std::size_t(k)] = a;
    columnLeft[std::size_t(k)] = std::int32_t(a.i0);
    columnRight[std::size_t(k)] = std::int32_t(a.i1);
    columnFraction[std::size_t(k)] = a.s;
  }
}

void FireRowNoise::resetRow(double row) {
  y = row;
  cachedColumn = -10;
  rowAxis = fireNoiseAxis(row);
  hasRowAxis = true;
}

// Returns a buffer the next call overwrites; an empty range yields no samples.
const double* FireRowNoise::evenSamples(int lo, int hi) {
  const int first = lo & ~1;
  const int count = hi < lo ? 0 : ((hi & ~1) - first) / 2 + 2;
  if (evens.size() < std::size_t(count)) evens.resize(std::size_t(count));
  const std::size_t k0 = std::size_t(first - firstColumn) / 2;
  // The prepared columns serve only if they cover the whole request. With columns 2 to 10 ready,
  // lo 4 and hi 9 need four from index 1 and fit, while hi 11 needs five and takes the slow route.
  // The test on first comes before k0 is used, because k0 wraps to a huge value when first is too
  // small.
  if (!hasRowAxis || first < firstColumn || k0 + std::size_t(count) > columns.size()) {
    for (int k = 0; k < count; ++k) {
      advance(first + 2 * k);
      evens[std::size_t(k)] = atColumn;
    }
    return evens.data();
  }
  if (!lattice) lattice = fireLattice(seed).data();
  const float* const top = lattice + rowAxis.i0 * 256;
  const float* const bottom = lattice + rowAxis.i1 * 256;
  // The lattice sums of fireLatticeNoise: column parts from the split columns, the row part from
  // the row's two lattice rows.
  bilinearRowSamples(top, bottom, rowAxis.s, columnLeft.data() + k0, columnRight.data() + k0,
                     columnFraction.data() + k0, count, evens.data());
  return evens.data();
}

namespace {
// byKey points into the map, whose elements stay in place as it grows; the two must therefore be
// emptied together.
struct FireKernels {
  std::unordered_map<long, FireKernel> all;
  // A blast asks a thousand times a step: the usual radii find theirs by index.
  std::array<const FireKernel*, 1024> byKey{};
};
FireKernels& fireKernels() {
  static FireKernels kernels;
  return kernels;
}
}  // namespace

// Radii are rounded to quarter texels so that few kernels serve them all: 2.1 gives key 8 and
// radius 2, hence half = ceil(3.2) = 4 and 9 cells a side. Keys outside the index still go through
// the map.
const FireKernel& fireKernel(double radius) {
  auto& [kernels, byKey] = fireKernels();
  const long key = fireRoundHalfAway(4 * radius);
  const bool indexed = key >= 0 && key < long(byKey.size());
  if (indexed && byKey[std::size_t(key)]) return *byKey[std::size_t(key)];
  auto it = kernels.find(key);
  if (it != kernels.end()) return it->second;
  const double r = double(key) / 4;
  FireKernel k;
  k.half = int(std::ceil(1.6 * r));
  const int side = 2 * k.half + 1;
  k.weights.assign(std::size_t(side * side), 0.f);
  // A span is the furthest column with weight on either side of the centre; -1 marks a row with
  // none.
  k.span.assign(std::size_t(side), -1);
  for (int i = -k.half; i <= k.half; ++i)
    for (int j = -k.half; j <= k.half; ++j) {
      // The weight falls to zero at 1.6 radii, since 2.56 is 1.6 squared, which is why half is
      // taken from the same factor.
      const double q = 1 - double(i * i + j * j) / (2.56 * r * r);
      if (q <= 0) continue;
      k.weights[std::size_t((i + k.half) * side + j + k.half)] = float(q * q);
      auto& s = k.span[std::size_t(i + k.half)];
      s = std::int16_t(std::max<int>(s, std::abs(j)));
    }
  // Seven zeros follow each row, so an eight-float load starting at any of its cells stays inside
  // the row.
  k.stride = side + 7;
  k.padded.assign(std::size_t(k.stride * side), 0.f);
  for (int i = 0; i < side; ++i)
    std::copy_n(k.weights.begin() + std::ptrdiff_t(i * side), side,
                k.padded.begin() + std::ptrdiff_t(i * k.stride));
  const FireKernel& made = kernels.emplace(key, std::move(k)).first->second;
  if (indexed) byKey[std::size_t(key)] = &made;
  return made;
}

void warmFireKernels(double largest) {
  // Splats under 0.6 texels are skipped, so the smallest key asked is round(2.4).
  for (long key = 2; key <= fireRoundHalfAway(4 * largest); ++key) fireKernel(double(key) / 4);
}

int fireKernelsBuilt() {
  return int(fireKernels().all.size());
}

// References handed out by fireKernel die here, so none may be held across this call.
void dropFireKernels() {
  fireKernels() = FireKernels{};
}

// Row spans and the touched box start inverted (low end at the size, high end at -1), which reads
// as empty and lets the first splat set both ends. Negative sizes become 0.
FireTexelGrid::FireTexelGrid(double texel, double ox, double oy, int w, int h, int minVertices)
    : texel_(texel),
      ox_(ox),
      oy_(oy),
      w_(std::max(w, 0)),
      h_(std::max(h, 0)),
      minVertices_(minVertices),
      f_(zeroedFloats(std::size_t(w_) * std::size_t(h_), fCapacity_)),
      ft_(zeroedFloats(std::size_t(w_) * std::size_t(h_), ftCapacity_)),
      rowLo_(std::size_t(h_), w_),
      rowHi_(std::size_t(h_), -1),
      minX_(w_),
      minY_(h_) {
  takeBuffers();
}

FireTexelGrid::~FireTexelGrid() {
  // The clearing has to come first: zeroedFloats hands pooled fields out without zeroing them.
  clear();
  keepFloats(std::move(f_), fCapacity_);
  keepFloats(std::move(ft_), ftCapacity_);
  keepBuffers();
}

// Handed on empty: sizes 0, capacities (and their resident pages) kept. The grid's own growth
// then only resizes within them, zeroing what it takes as a fresh buffer would be.
struct FireTexelGrid::Buffers {
  std::vector<std::uint8_t> bands, dist;
  std::vector<std::int32_t> bandLo, bandHi;
  std::vector<float> positions;
  std::vector<std::uint32_t> colours, recoloured;
};

namespace {

// Fields below this many floats come and go with their grid.
constexpr std::size_t kKeptMinFloats = 64 * 1024;
// Each grid uses two fields, so this is enough for three grids; warmFields limits itself to match.
constexpr std::size_t kKeptFields = 6;
constexpr std::size_t kKeptBufferSets = 3;
// Times a grid's band or mesh buffers were made larger, and a large field made fresh.
long outgrown = 0;
long freshFields = 0;

struct KeptFloats {
  std::unique_ptr<float[], void (*)(void*)> floats{nullptr, std::free};
  std::size_t capacity = 0;
};

// Never destroyed: a grid that outlives the other statics at exit still hands its fields back.
std::vector<KeptFloats>& keptFields() {
  static auto* kept = new std::vector<KeptFloats>;
  return *kept;
}

}  // namespace

// Takes the smallest pooled field that fits, so larger ones stay for larger grids. The caller gets
// its full capacity back, which may exceed n and must be passed on to keepFloats.
FireTexelGrid::Floats FireTexelGrid::zeroedFloats(std::size_t n, std::size_t& capacity) {
  if (n >= kKeptMinFloats) {
    auto& kept = keptFields();
    auto best = kept.end();
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->capacity >= n && (best == kept.end() || it->capacity < best->capacity)) best = it;
    if (best != kept.end()) {
      capacity = best->capacity;
      Floats out(static_cast<float*>(best->floats.release()));
      kept.erase(best);
      return out;
    }
  }
  // At least one float is asked for, because calloc of nothing may return null and would look like
  // a failure.
  capacity = std::max<std::size_t>(n, 1);
  freshFields += n >= kKeptMinFloats;
  auto* p = static_cast<float*>(std::calloc(capacity, sizeof(float)));
  if (!p) throw std::bad_alloc();
  return Floats(p);
}

void FireTexelGrid::keepFloats(Floats p, std::size_t capacity) {
  // A small field is freed as p goes out of scope.
  if (!p || capacity < kKeptMinFloats) return;
  auto& kept = keptFields();
  kept.push_back({{p.release(), std::free}, capacity});
  // The largest stay.
  std::sort(kept.begin(), kept.end(),
            [](const KeptFloats& a, const KeptFloats& b) { return a.capacity > b.capacity; });
  if (kept.size() > kKeptFields) kept.resize(kKeptFields);
}

void FireTexelGrid::warmFields(std::size_t floats, int grids) {
  // All taken before any goes back, or each grid's pair would be the last one's again.
  std::vector<Floats> made(std::size_t(2 * std::clamp(grids, 0, int(kKeptFields / 2))));
  std::vector<std::size_t> capacity(made.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    made[i] = zeroedFloats(floats, capacity[i]);
    // One zero written per page faults it in now; the field stays zeroed.
    volatile float* v = made[i].get();
    // 1024 floats are 4096 bytes. The volatile pointer keeps the compiler from dropping writes
    // that change nothing.
    for (std::size_t k = 0; k < capacity[i]; k += 1024) v[k] = 0.f;
  }
  for (std::size_t i = 0; i < made.size(); ++i) keepFloats(std::move(made[i]), capacity[i]);
}

long FireTexelGrid::fieldsMadeFresh() {
  return freshFields;
}

void FireTexelGrid::dropKeptFields() {
  keptFields().clear();
}

// Never destroyed, as the kept fields.
std::vector<FireTexelGrid::Buffers>& FireTexelGrid::keptBuffers() {
  static auto* kept = new std::vector<Buffers>;
  return *kept;
}

// With an empty pool the vectors simply start empty and grow on demand.
void FireTexelGrid::takeBuffers() {
  auto& kept = keptBuffers();
  if (kept.empty()) return;
  Buffers& b = kept.back();
  bands_ = std::move(b.bands);
  dist_ = std::move(b.dist);
  bandLo_ = std::move(b.bandLo);
  bandHi_ = std::move(b.bandHi);
  positions_ = std::move(b.positions);
  colours_ = std::move(b.colours);
  recoloured_ = std::move(b.recoloured);
  kept.pop_back();
}

void FireTexelGrid::keepBuffers() {
  auto& kept = keptBuffers();
  // Beyond the limit the buffers are freed with their grid.
  if (kept.size() >= kKeptBufferSets) return;
  bands_.clear();
  dist_.clear();
  bandLo_.clear();
  bandHi_.clear();
  positions_.clear();
  colours_.clear();
  recoloured_.clear();
  kept.push_back({std::move(bands_), std::move(dist_), std::move(bandLo_), std::move(bandHi_),
                  std::move(positions_), std::move(colours_), std::move(recoloured_)});
}

void FireTexelGrid::warmBuffers(std::size_t bandCells, std::size_t vertices) {
  auto& kept = keptBuffers();
  while (kept.size() < kKeptBufferSets) kept.emplace_back();
  for (Buffers& b : kept) {
    // Written once each, so their pages are in; handed on empty.
    auto warm = [](auto& v, std::size_t n) {
      // A set that is already large enough is left alone, so repeated warming costs little.
      if (v.capacity() >= n) return;
      v.resize(n);
      v.clear();
    };
    warm(b.bands, bandCells);
    warm(b.dist, bandCells);
    // Each vertex has an x and a y.
    warm(b.positions, 2 * vertices);
    warm(b.colours, vertices);
    warm(b.recoloured, vertices);
  }
}

std::size_t FireTexelGrid::keptBufferSets() {
  return keptBuffers().size();
}

long FireTexelGrid::buffersOutgrown() {
  return outgrown;
}

void FireTexelGrid::dropKeptBuffers() {
  keptBuffers().clear();
}

// The box is not clipped and may reach outside the grid; clear does the clipping.
void FireTexelGrid::grow(int x0, int y0, int x1, int y1) {
  minX_ = std::min(minX_, x0);
  minY_ = std::min(minY_, y0);
  maxX_ = std::max(maxX_, x1);
  maxY_ = std::max(maxY_, y1);
}

void FireTexelGrid::splat(double x, double y, double r, double temp) {
  if (r < 0.6) return;
  const FireKernel& k = fireKernel(r);
  const int H = k.half;
  const int cx = fireRoundHalfAway(x), cy = fireRoundHalfAway(y);
  grow(cx - H, cy - H, cx + H, cy + H);
  // Rows are cut to the grid: cy 2, half 4 and height 10 give rows -2 to 4. A splat wholly above
  // or below leaves i0 greater than i1.
  const int i0 = std::max(-H, -cy), i1 = std::min(H, h_ - cy - 1);
  splatWeighted({H, k.span.data(), k.padded.data(), k.stride}, cx, cy, i0, i1,
                {w_, f_.get(), ft_.get(), rowLo_.data(), rowHi_.data()}, float(temp));
}

// Zeroes only the touched span of each row and marks it empty again, so the cost follows the
// fire's size and not the grid's.
void FireTexelGrid::clear() {
  if (maxX_ >= minX_) {
    for (int y = std::max(minY_, 0); y <= std::min(h_ - 1, maxY_); ++y) {
      auto& lo = rowLo_[std::size_t(y)];
      auto& hi = rowHi_[std::size_t(y)];
      if (hi < lo) continue;
      const std::size_t base = std::size_t(y) * std::size_t(w_);
      std::fill(f_.get() + base + std::size_t(lo), f_.get() + base + std::size_t(hi) + 1, 0.f);
      std::fill(ft_.get() + base + std::size_t(lo), ft_.get() + base + std::size_t(hi) + 1, 0.f);
      lo = w_;
      hi = -1;
    }
  }
  minX_ = w_;
  minY_ = h_;
  maxX_ = -1;
  maxY_ = -1;
}

void FireTexelGrid::resetBands(int cols, int rows) {
  const std::size_t n = std::size_t(std::max(cols, 0)) * std::size_t(std::max(rows, 0));
  if (bands_.size() < n) {
    // Counted before the assignment, and only when the capacity really falls short, as pooled
    // buffers arrive with size 0 but room to spare.
    outgrown += bands_.capacity() < n;
    bands_.assign(n, 0);
    dist_.assign(n, 0);
  } else {
    // Every band and distance written since the last reset lies inside its row's span (the
    // pinhole fill included), so clearing the spans zeroes the grid; a blast's box is mostly
    // empty. Empty cells keep distance 0, which pushOutlined reads without asking the band.
    for (int j = 0; j < bandRows_; ++j) {
      // The old column count and the old spans are needed here, so both are replaced only after
      // this loop.
      const int lo = bandLo_[std::size_t(j)], hi = bandHi_[std::size_t(j)];
      if (hi < lo) continue;
      const std::ptrdiff_t at = std::ptrdiff_t(j) * bandCols_;
      std::fill(bands_.begin() + at + lo, bands_.begin() + at + hi + 1, std::uint8_t(0));
      std::fill(dist_.begin() + at + lo, dist_.begin() + at + hi + 1, std::uint8_t(0));
    }
  }
  if (bandLo_.size() < std::size_t(rows)) {
    // Grown to twice the need, so that slowly rising row counts do not resize each time.
    bandLo_.resize(std::size_t(rows) * 2);
    bandHi_.resize(std::size_t(rows) * 2);
  }
  std::fill(bandLo_.begin(), bandLo_.begin() + rows, cols);
  std::fill(bandHi_.begin(), bandHi_.begin() + rows, -1);
  bandCols_ = cols;
  bandRows_ = std::max(rows, 0);
}

void FireTexelGrid::startRun(int x, int y, std::uint32_t colour) {
  // Only one run is held at a time, so the previous one is written out before its fields are
  // overwritten.
  flushRun();
  runRow_ = y;
  runStart_ = x;
  runEnd_ = x;
  runColour_ = colour;
}

void FireTexelGrid::flushRun() {
  // An end before the start means no run is pending. The same state is set below before the push,
  // so a second flush adds nothing.
  if (runEnd_ < runStart_) return;
  const int start = runStart_, end = runEnd_;
  runEnd_ = runStart_ - 1;
  // The far edges are exclusive: cells 4 to 7 of row 2 become the quad from (4, 2) to (8, 3).
  pushQuad(start, runRow_, end + 1, runRow_ + 1, runColour_);
}

void FireTexelGrid::pushQuad(double x0, double y0, double x1, double y1, std::uint32_t colour) {
  // Room for six vertices is made before writing. Doubling keeps regrowth rare, and minVertices_
  // sets the first size; positions_ must stay twice as long as colours_.
  if (colours_.size() < std::size_t(vertexCount_) + 6) {
    const std::size_t capacity =
        std::max<std::size_t>(2 * colours_.size(), std::size_t(minVertices_));
    outgrown += colours_.capacity() < capacity;
    colours_.resize(capacity);
    positions_.resize(capacity * 2);
  }
  const auto X0 = float(ox_ + x0 * texel_), X1 = float(ox_ + x1 * texel_);
  const auto Y0 = float(oy_ + y0 * texel_), Y1 = float(oy_ + y1 * texel_);
  // Two triangles sharing the diagonal from top right to bottom left.
  const float xy[12] = {X0, Y0, X1, Y0, X0, Y1, X1, Y0, X1, Y1, X0, Y1};
  std::copy(xy, xy + 12, positions_.begin() + std::ptrdiff_t(2 * vertexCount_));
  std::fill_n(colours_.begin() + vertexCount_, 6, colour);
  vertexCount_ += 6;
}

void FireTexelGrid::drawMesh(QPainter& painter, const FireRecolor& recolor) {
  if (vertexCount_ == 0) return;
  const std::uint32_t* colours = colours_.data();
  if (recolor) {
    // Sized like colours_ and not like the current count, so it grows no more often than the mesh
    // does.
    if (recoloured_.size() < std::size_t(vertexCount_)) recoloured_.resize(colours_.size());
    std::uint32_t last = colours_[0], mapped = recolor(last);
    for (int v = 0; v < vertexCount_; ++v) {
      // Neighbouring vertices mostly share a colour, at least the six of a quad, so the map is
      // asked only when it changes.
      if (colours_[std::size_t(v)] != last) {
        last = colours_[std::size_t(v)];
        mapped = recolor(last);
      }
      recoloured_[std::size_t(v)] = mapped;
    }
    colours = recoloured_.data();
  }
  fx::SquareFill::fillCellRuns(painter, positions_.data(), colours, vertexCount_);
}

}  // namespace grivvet::game
