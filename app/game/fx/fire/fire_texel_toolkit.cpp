#include "fx/fire/fire_texel_toolkit.h"

#include <QPainter>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "canvas/avx2_pixels.h"
#include "fx/particles/square_fill.h"

namespace grivvet::game {

namespace {

std::vector<float> buildLattice(int seed) {
  std::vector<float> out(256 * 256);
  for (std::uint32_t i = 0; i < 256; ++i)
    for (std::uint32_t j = 0; j < 256; ++j) {
      std::uint32_t h = i * 668265263u + j * 374761393u + std::uint32_t(seed) * 144665u;
      h ^= h >> 13;
      h *= 1274126177u;
      h ^= h >> 16;
      out[i * 256 + j] = float(double(h & 0xFFFFu) / 65535.0);
    }
  return out;
}

// One kernel row into the weight and heat rows. The rows never overlap, which lets the loop run
// four texels at a time with the same sums.
inline void addKernelRow(float* __restrict weights, float* __restrict heats,
                         const float* __restrict kernel, int n, float temp) {
  for (int j = 0; j < n; ++j) {
    weights[j] += kernel[j];
    heats[j] += kernel[j] * temp;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same sums eight texels at a time. AVX2 alone, not FMA: a fused multiply-add would round
// the heats differently.
// A row's last partial block goes through masked loads and stores rather than a texel at a time:
// splat rows are short, and the tail was a good part of each.
__attribute__((target("avx2"))) inline void addKernelRowAvx2(float* __restrict weights,
                                                             float* __restrict heats,
                                                             const float* __restrict kernel, int n,
                                                             float temp) {
  const __m256 t = _mm256_set1_ps(temp);
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256 k = _mm256_loadu_ps(kernel + j);
    _mm256_storeu_ps(weights + j, _mm256_add_ps(_mm256_loadu_ps(weights + j), k));
    _mm256_storeu_ps(heats + j, _mm256_add_ps(_mm256_loadu_ps(heats + j), _mm256_mul_ps(k, t)));
  }
  if (j < n) {
    const __m256i mask =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(n - j), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 k = _mm256_maskload_ps(kernel + j, mask);
    _mm256_maskstore_ps(weights + j, mask, _mm256_add_ps(_mm256_maskload_ps(weights + j, mask), k));
    _mm256_maskstore_ps(heats + j, mask,
                        _mm256_add_ps(_mm256_maskload_ps(heats + j, mask), _mm256_mul_ps(k, t)));
  }
}

// Whole blocks of eight from the kernel's padded rows: the zeros past a row's span add +0 to the
// texels after it, which leaves them as they were (weights and heats are never negative, so
// never -0). Only for rows whose blocks stay inside the field's row.
__attribute__((target("avx2"))) inline void addPaddedRowAvx2(float* __restrict weights,
                                                             float* __restrict heats,
                                                             const float* __restrict kernel, int n,
                                                             float temp) {
  const __m256 t = _mm256_set1_ps(temp);
  for (int j = 0; j < n; j += 8) {
    const __m256 k = _mm256_loadu_ps(kernel + j);
    _mm256_storeu_ps(weights + j, _mm256_add_ps(_mm256_loadu_ps(weights + j), k));
    _mm256_storeu_ps(heats + j, _mm256_add_ps(_mm256_loadu_ps(heats + j), _mm256_mul_ps(k, t)));
  }
}

// A splat's kernel rows i0..i1 (of a kernel centred on column cx, row cy) into fields `w` wide,
// widening each row's marked span: splat()'s loop with the AVX2 rows inlined, since a blast's
// thousand splats a step spent as much on the calls as on the sums. A row whose last whole block
// would pass the field's right side ends in a masked block instead (a row cut by the side holds
// weights, not zeros, past it).
__attribute__((target("avx2"))) void splatRowsAvx2(const FireKernel& k, int cx, int cy, int i0,
                                                   int i1, int w, float* weights, float* heats,
                                                   std::int32_t* rowLo, std::int32_t* rowHi,
                                                   float temp) {
  if (i1 < i0) return;
  const int H = k.half;
  // Rows are short and many: each steps its pointers on rather than working out its offsets.
  const std::int16_t* const span = k.span.data() + H;
  const float* kernel = k.padded.data() + std::ptrdiff_t(i0 + H) * k.stride + H;
  const std::ptrdiff_t at = std::ptrdiff_t(cy + i0) * w + cx;
  float* wrow = weights + at;
  float* hrow = heats + at;
  std::int32_t* lo = rowLo + (cy + i0);
  std::int32_t* hi = rowHi + (cy + i0);
  const int left = -cx, right = w - cx - 1;
  if (H <= cx && H + 7 <= right) {
    // Inside the field with a block to spare on the right, as most splats are: no row is cut
    // and every one runs in whole blocks.
    for (int i = i0; i <= i1; ++i, kernel += k.stride, wrow += w, hrow += w, ++lo, ++hi) {
      const int s = span[i];
      if (s < 0) continue;
      *lo = std::min(*lo, cx - s);
      *hi = std::max(*hi, cx + s);
      addPaddedRowAvx2(wrow - s, hrow - s, kernel - s, (2 * s + 8) & ~7, temp);
    }
    return;
  }
  for (int i = i0; i <= i1; ++i, kernel += k.stride, wrow += w, hrow += w, ++lo, ++hi) {
    const int s = span[i];
    if (s < 0) continue;
    const int j0 = std::max(-s, left), j1 = std::min(s, right);
    if (j1 < j0) continue;
    *lo = std::min(*lo, cx + j0);
    *hi = std::max(*hi, cx + j1);
    const int n = j1 - j0 + 1, whole = (n + 7) & ~7;
    if (j0 + whole - 1 <= right)
      addPaddedRowAvx2(wrow + j0, hrow + j0, kernel + j0, whole, temp);
    else
      addKernelRowAvx2(wrow + j0, hrow + j0, kernel + j0, n, temp);
  }
}
#endif

// Splats take the AVX2 rows when the processor has them (tests turn them off to compare).
bool splatAvx2Allowed = true;

}  // namespace

void setFireSplatAvx2Allowed(bool allowed) {
  splatAvx2Allowed = allowed;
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

double fireEaseOutBack(double x) {
  const double u = x - 1;
  return 1 + 2.4 * u * u * u + 1.4 * u * u;
}

void FireRowNoise::reset(double scale, double offset, double row) {
  xScale = scale;
  xOffset = offset;
  y = row;
  cachedColumn = -10;
  hasRowAxis = false;
}

void FireRowNoise::useColumns(double scale, double offset, int lo, int hi) {
  xScale = scale;
  xOffset = offset;
  firstColumn = lo & ~1;
  // Every even column from lo's to the one past hi's pair.
  const int count = hi < lo ? 0 : ((hi & ~1) - firstColumn) / 2 + 2;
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

namespace {

// Even-column samples k = 0..count-1 of a row: the lattice sums of fireLatticeNoise, column part
// from the split columns, row part from the row's two lattice rows.
void evenSamplesPlain(const float* top, const float* bottom, double rs, const std::int32_t* left,
                      const std::int32_t* right, const double* fraction, int count, double* out) {
  for (int k = 0; k < count; ++k) {
    const double tl = top[left[k]], tr = top[right[k]];
    const double bl = bottom[left[k]], br = bottom[right[k]];
    const double t = tl + (tr - tl) * fraction[k], b = bl + (br - bl) * fraction[k];
    out[k] = t + (b - t) * rs;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same four at a time: the same double operations (no fused multiply-add), so the same sums.
__attribute__((target("avx2"))) void evenSamplesAvx2(const float* top, const float* bottom,
                                                     double rs, const std::int32_t* left,
                                                     const std::int32_t* right,
                                                     const double* fraction, int count,
                                                     double* out) {
  const __m256d row = _mm256_set1_pd(rs);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + k));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + k));
    const __m256d tl = _mm256_cvtps_pd(_mm_i32gather_ps(top, l, 4));
    const __m256d tr = _mm256_cvtps_pd(_mm_i32gather_ps(top, r, 4));
    const __m256d bl = _mm256_cvtps_pd(_mm_i32gather_ps(bottom, l, 4));
    const __m256d br = _mm256_cvtps_pd(_mm_i32gather_ps(bottom, r, 4));
    const __m256d s = _mm256_loadu_pd(fraction + k);
    const __m256d t = _mm256_add_pd(tl, _mm256_mul_pd(_mm256_sub_pd(tr, tl), s));
    const __m256d b = _mm256_add_pd(bl, _mm256_mul_pd(_mm256_sub_pd(br, bl), s));
    _mm256_storeu_pd(out + k, _mm256_add_pd(t, _mm256_mul_pd(_mm256_sub_pd(b, t), row)));
  }
  evenSamplesPlain(top, bottom, rs, left + k, right + k, fraction + k, count - k, out + k);
}
#endif

}  // namespace

const double* FireRowNoise::evenSamples(int lo, int hi) {
  const int first = lo & ~1;
  const int count = hi < lo ? 0 : ((hi & ~1) - first) / 2 + 2;
  if (evens.size() < std::size_t(count)) evens.resize(std::size_t(count));
  const std::size_t k0 = std::size_t(first - firstColumn) / 2;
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
#if defined(__x86_64__) && defined(__GNUC__)
  auto* const samples = splatAvx2Allowed && cpuHasAvx2() ? evenSamplesAvx2 : evenSamplesPlain;
#else
  auto* const samples = evenSamplesPlain;
#endif
  samples(top, bottom, rowAxis.s, columnLeft.data() + k0, columnRight.data() + k0,
          columnFraction.data() + k0, count, evens.data());
  return evens.data();
}

namespace {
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
  k.span.assign(std::size_t(side), -1);
  for (int i = -k.half; i <= k.half; ++i)
    for (int j = -k.half; j <= k.half; ++j) {
      const double q = 1 - double(i * i + j * j) / (2.56 * r * r);
      if (q <= 0) continue;
      k.weights[std::size_t((i + k.half) * side + j + k.half)] = float(q * q);
      auto& s = k.span[std::size_t(i + k.half)];
      s = std::int16_t(std::max<int>(s, std::abs(j)));
    }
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

void dropFireKernels() {
  fireKernels() = FireKernels{};
}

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
  capacity = std::max<std::size_t>(n, 1);
  freshFields += n >= kKeptMinFloats;
  auto* p = static_cast<float*>(std::calloc(capacity, sizeof(float)));
  if (!p) throw std::bad_alloc();
  return Floats(p);
}

void FireTexelGrid::keepFloats(Floats p, std::size_t capacity) {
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
      if (v.capacity() >= n) return;
      v.resize(n);
      v.clear();
    };
    warm(b.bands, bandCells);
    warm(b.dist, bandCells);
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

void FireTexelGrid::grow(int x0, int y0, int x1, int y1) {
  minX_ = std::min(minX_, x0);
  minY_ = std::min(minY_, y0);
  maxX_ = std::max(maxX_, x1);
  maxY_ = std::max(maxY_, y1);
}

void FireTexelGrid::splat(double x, double y, double r, double temp) {
  if (r < 0.6) return;
  const FireKernel& k = fireKernel(r);
  const int H = k.half, side = 2 * H + 1;
  const int cx = fireRoundHalfAway(x), cy = fireRoundHalfAway(y);
  grow(cx - H, cy - H, cx + H, cy + H);
  const int i0 = std::max(-H, -cy), i1 = std::min(H, h_ - cy - 1);
  const auto t = float(temp);
#if defined(__x86_64__) && defined(__GNUC__)
  if (splatAvx2Allowed && cpuHasAvx2()) {
    splatRowsAvx2(k, cx, cy, i0, i1, w_, f_.get(), ft_.get(), rowLo_.data(), rowHi_.data(), t);
    return;
  }
#endif
  for (int i = i0; i <= i1; ++i) {
    const int s = k.span[std::size_t(i + H)];
    if (s < 0) continue;
    const int j0 = std::max(-s, -cx), j1 = std::min(s, w_ - cx - 1);
    if (j1 < j0) continue;
    markRow(cy + i, cx + j0, cx + j1);
    const float* wrow = k.weights.data() + std::size_t((i + H) * side + H);
    float* frow = f_.get() + std::size_t(cy + i) * std::size_t(w_) + std::size_t(cx);
    float* trow = ft_.get() + std::size_t(cy + i) * std::size_t(w_) + std::size_t(cx);
    addKernelRow(frow + j0, trow + j0, wrow + j0, j1 - j0 + 1, t);
  }
}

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
    outgrown += bands_.capacity() < n;
    bands_.assign(n, 0);
    dist_.assign(n, 0);
  } else {
    // Every band and distance written since the last reset lies inside its row's span (the
    // pinhole fill included), so clearing the spans zeroes the grid; a blast's box is mostly
    // empty. Empty cells keep distance 0, which pushOutlined reads without asking the band.
    for (int j = 0; j < bandRows_; ++j) {
      const int lo = bandLo_[std::size_t(j)], hi = bandHi_[std::size_t(j)];
      if (hi < lo) continue;
      const std::ptrdiff_t at = std::ptrdiff_t(j) * bandCols_;
      std::fill(bands_.begin() + at + lo, bands_.begin() + at + hi + 1, std::uint8_t(0));
      std::fill(dist_.begin() + at + lo, dist_.begin() + at + hi + 1, std::uint8_t(0));
    }
  }
  if (bandLo_.size() < std::size_t(rows)) {
    bandLo_.resize(std::size_t(rows) * 2);
    bandHi_.resize(std::size_t(rows) * 2);
  }
  std::fill(bandLo_.begin(), bandLo_.begin() + rows, cols);
  std::fill(bandHi_.begin(), bandHi_.begin() + rows, -1);
  bandCols_ = cols;
  bandRows_ = std::max(rows, 0);
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The outline distances sixteen cells at a time. Along a row a pass is the recurrence
// d[k] = min(v[k], d[k -/+ 1] + 3) with byte sums saturating at 255 (the passes cap at 255 too),
// which doubling steps work out as a prefix scan; `edge` is the neighbour before the block.
__attribute__((target("avx2"))) inline __m128i scanForwardAvx2(__m128i d, int edge) {
  const __m128i full = _mm_set1_epi8(char(0xFF));
  d = _mm_min_epu8(d, _mm_adds_epu8(_mm_or_si128(_mm_slli_si128(d, 1), _mm_srli_si128(full, 15)),
                                    _mm_set1_epi8(3)));
  d = _mm_min_epu8(d, _mm_adds_epu8(_mm_or_si128(_mm_slli_si128(d, 2), _mm_srli_si128(full, 14)),
                                    _mm_set1_epi8(6)));
  d = _mm_min_epu8(d, _mm_adds_epu8(_mm_or_si128(_mm_slli_si128(d, 4), _mm_srli_si128(full, 12)),
                                    _mm_set1_epi8(12)));
  d = _mm_min_epu8(d, _mm_adds_epu8(_mm_or_si128(_mm_slli_si128(d, 8), _mm_srli_si128(full, 8)),
                                    _mm_set1_epi8(24)));
  const __m128i ramp = _mm_setr_epi8(3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48);
  return _mm_min_epu8(d, _mm_adds_epu8(_mm_set1_epi8(char(edge)), ramp));
}

__attribute__((target("avx2"))) inline __m128i scanBackwardAvx2(__m128i d, int edge) {
  const __m128i full = _mm_set1_epi8(char(0xFF));
  d = _mm_min_epu8(d, _mm_adds_epu8(_mm_or_si128(_mm_srli_si128(d, 1), _mm_slli_si128(full, 15)),
                                    _mm_set1_epi8(3)));
  d = _mm_min_epu8(d, _mm_adds_epu8(_mm_or_si128(_mm_srli_si128(d, 2), _mm_slli_si128(full, 14)),
                                    _mm_set1_epi8(6)));
  d = _mm_min_epu8(d, _mm_adds_epu8(_mm_or_si128(_mm_srli_si128(d, 4), _mm_slli_si128(full, 12)),
                                    _mm_set1_epi8(12)));
  d = _mm_min_epu8(d, _mm_adds_epu8(_mm_or_si128(_mm_srli_si128(d, 8), _mm_slli_si128(full, 8)),
                                    _mm_set1_epi8(24)));
  const __m128i ramp = _mm_setr_epi8(48, 45, 42, 39, 36, 33, 30, 27, 24, 21, 18, 15, 12, 9, 6, 3);
  return _mm_min_epu8(d, _mm_adds_epu8(_mm_set1_epi8(char(edge)), ramp));
}

// The forward pass over a row's interior cells from k on, sixteen at a time while whole blocks
// fit before b: each filled cell's least of its left neighbour + 3, the cell above + 3 and the
// upper corners + 4; empty cells stay 0. Where the plain pass takes over.
__attribute__((target("avx2"))) int forwardDistancesAvx2(const std::uint8_t* row,
                                                         const std::uint8_t* up, std::uint8_t* dist,
                                                         int k, int b) {
  const __m128i three = _mm_set1_epi8(3), four = _mm_set1_epi8(4), zero = _mm_setzero_si128();
  int edge = dist[k - 1];
  for (; k + 15 <= b; k += 16) {
    auto at = [](const std::uint8_t* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    __m128i v = _mm_min_epu8(
        _mm_adds_epu8(at(up + k), three),
        _mm_min_epu8(_mm_adds_epu8(at(up + k - 1), four), _mm_adds_epu8(at(up + k + 1), four)));
    v = _mm_andnot_si128(_mm_cmpeq_epi8(at(row + k), zero), v);
    const __m128i d = scanForwardAvx2(v, edge);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dist + k), d);
    edge = dist[k + 15];
  }
  return k;
}

// The backward pass over the sixteen cells from k: each cell's least of its own distance, its
// right neighbour + 3, the cell below + 3 and the lower corners + 4 (an empty cell's own 0 keeps
// it 0).
__attribute__((target("avx2"))) void backwardDistancesAvx2(const std::uint8_t* down,
                                                           std::uint8_t* dist, int k) {
  const __m128i three = _mm_set1_epi8(3), four = _mm_set1_epi8(4);
  auto at = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const __m128i v = _mm_min_epu8(
      _mm_min_epu8(at(dist + k), _mm_adds_epu8(at(down + k), three)),
      _mm_min_epu8(_mm_adds_epu8(at(down + k + 1), four), _mm_adds_epu8(at(down + k - 1), four)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dist + k), scanBackwardAvx2(v, dist[k + 16]));
}

// The empty cells among the sixteen from k that the pinhole pass may fill: those with at least
// two filled neighbours now. A cell fills with three, and of its neighbours only the left one can
// fill before it does.
__attribute__((target("avx2"))) unsigned fillCandidatesAvx2(const std::uint8_t* row,
                                                            const std::uint8_t* up,
                                                            const std::uint8_t* down, int k) {
  const __m128i zero = _mm_setzero_si128();
  auto emptyAt = [&](const std::uint8_t* p) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero);
  };
  // Each empty neighbour adds -1: two filled of four leave at least -2.
  const __m128i empties = _mm_add_epi8(_mm_add_epi8(emptyAt(row + k - 1), emptyAt(row + k + 1)),
                                       _mm_add_epi8(emptyAt(up + k), emptyAt(down + k)));
  return unsigned(_mm_movemask_epi8(
      _mm_and_si128(emptyAt(row + k), _mm_cmpgt_epi8(empties, _mm_set1_epi8(-3)))));
}

// What the wide rows compare their cells by: the ramp band 0..8 a cell takes, 9 for the outline
// and 0xFF for an empty cell. The ramp never falls as the distance grows, so a distance's ramp
// capped at 8 is how many of the least distances reaching 1..8 it reaches.
struct RunCodes {
  // The least distance whose ramp reaches 1..8; 256 where none does.
  std::array<int, 8> reach = {256, 256, 256, 256, 256, 256, 256, 256};
  int levels = 0;    // how many of them lie under 256
  int inside = 256;  // the least distance past the outline; 256 for none
};

// The codes of a row's cells lo..hi into codes[lo..hi], sixteen at a time while whole blocks fit.
__attribute__((target("avx2"))) int runCodesAvx2(const std::uint8_t* row, const std::uint8_t* dist,
                                                 std::uint8_t* codes, int lo, int hi,
                                                 const RunCodes& rc) {
  auto at = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  // d >= t for unsigned bytes.
  auto reaches = [](__m128i d, __m128i t) { return _mm_cmpeq_epi8(_mm_max_epu8(d, t), d); };
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  const __m128i outline = _mm_set1_epi8(9), inside = _mm_set1_epi8(char(rc.inside & 0xFF));
  __m128i reach[8];
  for (int v = 0; v < rc.levels; ++v) reach[v] = _mm_set1_epi8(char(rc.reach[std::size_t(v)]));
  int k = lo;
  for (; k + 15 <= hi; k += 16) {
    const __m128i b = at(row + k), d = at(dist + k);
    __m128i level = zero;
    for (int v = 0; v < rc.levels; ++v) level = _mm_sub_epi8(level, reaches(d, reach[v]));
    // An empty cell's band less one is 0xFF, which the empty mask sets again below.
    __m128i code = _mm_min_epu8(_mm_sub_epi8(b, one), level);
    code = rc.inside < 256 ? _mm_blendv_epi8(outline, code, reaches(d, inside)) : outline;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + k),
                     _mm_or_si128(code, _mm_cmpeq_epi8(b, zero)));
  }
  return k;
}

// The first cell of the run of equal codes that ends at e, lo at the furthest; codes holds 16
// readable bytes before lo (what lies there is never taken).
__attribute__((target("avx2"))) inline int runStartAvx2(const std::uint8_t* codes, int lo, int e) {
  const __m128i code = _mm_set1_epi8(char(codes[e]));
  int s = e;
  while (s > lo) {
    // Bit 15 is the cell left of s, bit 0 the one sixteen left of it.
    const unsigned differ =
        ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + s - 16)), code))) &
        0xFFFFu;
    if (differ == 0) {
      s -= 16;
      continue;
    }
    s -= std::countl_zero(differ << 16);
    break;
  }
  return std::max(s, lo);
}
#endif

}  // namespace

void FireTexelGrid::pushOutlined(int x0, int y0, int cols, int rows, double outline) {
#if defined(__x86_64__) && defined(__GNUC__)
  const bool wide = splatAvx2Allowed && cpuHasAvx2();
#else
  const bool wide = false;
#endif
  const std::size_t stride = std::size_t(bandCols_);
  std::uint8_t* const bands = bands_.data();
  std::uint8_t* const dists = dist_.data();
  auto bandRow = [&](int j) { return bands + std::size_t(j) * stride; };
  auto distRow = [&](int j) { return dists + std::size_t(j) * stride; };

  for (int j = 1; j <= rows - 2; ++j) {
    std::uint8_t* const row = bandRow(j);
    const std::uint8_t* const up = bandRow(j - 1);
    const std::uint8_t* const down = bandRow(j + 1);
    const int kEnd = std::min(bandHi_[std::size_t(j)], cols - 2);
    auto fill = [&](int k) {
      const int n[4] = {row[k - 1], row[k + 1], up[k], down[k]};
      int filled = 0, hottest = 0;
      for (int v : n)
        if (v) {
          ++filled;
          hottest = std::max(hottest, v);
        }
      if (filled >= 3) row[k] = std::uint8_t(hottest);
    };
    int k = std::max(bandLo_[std::size_t(j)], 1);
#if defined(__x86_64__) && defined(__GNUC__)
    // Only the empty cells that can fill need a look, in the same order.
    if (wide)
      for (; k + 15 <= kEnd; k += 16)
        for (unsigned m = fillCandidatesAvx2(row, up, down, k); m != 0; m &= m - 1)
          fill(k + std::countr_zero(m));
#endif
    for (; k <= kEnd; ++k)
      if (!row[k]) fill(k);
  }

  // Distances in thirds of a texel to the nearest empty cell, forward then backward. Empty
  // neighbours count as 0, which is what an empty cell holds (resetBands); cells on the box's
  // edge are 3 whatever their neighbours, so the passes take them apart from the rest.
  for (int j = 0; j < rows; ++j) {
    const std::uint8_t* const row = bandRow(j);
    std::uint8_t* const dist = distRow(j);
    const int lo = bandLo_[std::size_t(j)], hi = bandHi_[std::size_t(j)];
    // Interior cells a..b; none on the first row.
    const int a = std::max(lo, 1), b = j == 0 ? a - 1 : std::min(hi, cols - 2);
    auto edge = [&](int k) {
      if (row[k]) dist[k] = 3;
    };
    if (b < a) {
      for (int k = lo; k <= hi; ++k) edge(k);
      continue;
    }
    const std::uint8_t* const up = distRow(j - 1);
    for (int k = lo; k < a; ++k) edge(k);
    int from = a;
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide) from = forwardDistancesAvx2(row, up, dist, a, b);
#endif
    for (int k = from; k <= b; ++k) {
      if (!row[k]) continue;
      const int d = std::min({dist[k - 1] + 3, up[k] + 3, up[k - 1] + 4, up[k + 1] + 4});
      dist[k] = std::uint8_t(std::min(d, 255));
    }
    for (int k = b + 1; k <= hi; ++k) edge(k);
  }

  // The colour of a distance: the outline within `outline` texels, else the ramp's band
  // ceil(D - outline) + 2 capped by the cell's own (-1 marks the outline).
  std::array<int, 256> rampAt;
  for (int d = 0; d < 256; ++d) {
    const double D = d / 3.0;
    rampAt[std::size_t(d)] = D <= outline ? -1 : int(std::ceil(D - outline)) + 2;
  }
  auto colourOf = [&](int b, int d) {
    const int ramp = rampAt[std::size_t(d)];
    return ramp < 0 ? kFireOutline : kFireRamp[std::size_t(std::min(b - 1, ramp))];
  };
#if defined(__x86_64__) && defined(__GNUC__)
  // The wide rows' codes: a filled cell's ramp band, or 9 for the outline.
  auto codeOf = [&](int b, int d) {
    const int ramp = rampAt[std::size_t(d)];
    return std::uint8_t(ramp < 0 ? 9 : std::min(b - 1, ramp));
  };
  static constexpr std::array<std::uint32_t, 10> kRunColours = {
      kFireRamp[0], kFireRamp[1], kFireRamp[2], kFireRamp[3], kFireRamp[4],
      kFireRamp[5], kFireRamp[6], kFireRamp[7], kFireRamp[8], kFireOutline};
  RunCodes runCodes;
  if (wide) {
    for (int d = 255; d >= 0; --d) {
      const int ramp = rampAt[std::size_t(d)];
      if (ramp >= 0) runCodes.inside = d;
      for (int v = 1; v <= 8; ++v)
        if (ramp >= v) runCodes.reach[std::size_t(v - 1)] = d;
    }
    for (int v = 1; v <= 8; ++v)
      if (rampAt[255] >= v) runCodes.levels = v;
    if (runCodes_.size() < std::size_t(cols) + 32) runCodes_.assign(std::size_t(cols) + 32, 0);
  }
#endif
  auto push = [&](int i, int j, int b, int d) { pushCell(x0 + j, y0 + i, colourOf(b, d)); };
  // Cells s..e of row y in one colour, pushed as pushCell would take them from e down to s.
  auto pushRun = [&](int s, int e, int y, std::uint32_t colour) {
    pushCell(e, y, colour);
    if (s == e) return;
    if (runRow_ == y && runColour_ == colour && runStart_ == e) {
      runStart_ = s;
      return;
    }
    for (int x = e - 1; x >= s; --x) pushCell(x, y, colour);
  };
  for (int i = rows - 1; i >= 0; --i) {
    const std::uint8_t* const row = bandRow(i);
    std::uint8_t* const dist = distRow(i);
    const int lo = bandLo_[std::size_t(i)], hi = bandHi_[std::size_t(i)];
    // Interior cells a..b, taken from the right as the runs grow leftwards; none on the last row.
    const int a = std::max(lo, 1), b = i == rows - 1 ? a - 1 : std::min(hi, cols - 2);
    auto edge = [&](int j) {
      if (!row[j]) return;
      dist[j] = 3;
      push(i, j, row[j], 3);
    };
    if (b < a) {
      for (int j = hi; j >= lo; --j) edge(j);
      continue;
    }
    const std::uint8_t* const down = distRow(i + 1);
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide) {
      // The row's distances first, then its runs of one colour, from the right as pushCell
      // would take the cells one by one.
      for (int j = hi; j > b; --j)
        if (row[j]) dist[j] = 3;
      int from = b;
      for (; from - 15 >= a; from -= 16) backwardDistancesAvx2(down, dist, from - 15);
      for (int j = from; j >= a; --j)
        if (row[j])
          dist[j] = std::uint8_t(std::min(
              {int(dist[j]), dist[j + 1] + 3, down[j] + 3, down[j + 1] + 4, down[j - 1] + 4, 255}));
      for (int j = a - 1; j >= lo; --j)
        if (row[j]) dist[j] = 3;
      // Cells of one colour have one code (the ramp's colours and the outline's all differ).
      std::uint8_t* const codes = runCodes_.data() + 16;
      for (int k = runCodesAvx2(row, dist, codes, lo, hi, runCodes); k <= hi; ++k)
        codes[k] = row[k] ? codeOf(row[k], dist[k]) : std::uint8_t(0xFF);
      for (int e = hi; e >= lo;) {
        const int s = runStartAvx2(codes, lo, e);
        if (codes[e] != 0xFF) pushRun(x0 + s, x0 + e, y0 + i, kRunColours[codes[e]]);
        e = s - 1;
      }
      continue;
    }
#endif
    for (int j = hi; j > b; --j) edge(j);
    for (int j = b; j >= a; --j) {
      const int c = row[j];
      if (!c) continue;
      const int d = std::min(
          {int(dist[j]), dist[j + 1] + 3, down[j] + 3, down[j + 1] + 4, down[j - 1] + 4, 255});
      dist[j] = std::uint8_t(d);
      push(i, j, c, d);
    }
    for (int j = a - 1; j >= lo; --j) edge(j);
  }
}

void FireTexelGrid::startRun(int x, int y, std::uint32_t colour) {
  flushRun();
  runRow_ = y;
  runStart_ = x;
  runEnd_ = x;
  runColour_ = colour;
}

void FireTexelGrid::flushRun() {
  if (runEnd_ < runStart_) return;
  const int start = runStart_, end = runEnd_;
  runEnd_ = runStart_ - 1;
  pushQuad(start, runRow_, end + 1, runRow_ + 1, runColour_);
}

void FireTexelGrid::pushQuad(double x0, double y0, double x1, double y1, std::uint32_t colour) {
  if (colours_.size() < std::size_t(vertexCount_) + 6) {
    const std::size_t capacity =
        std::max<std::size_t>(2 * colours_.size(), std::size_t(minVertices_));
    outgrown += colours_.capacity() < capacity;
    colours_.resize(capacity);
    positions_.resize(capacity * 2);
  }
  const auto X0 = float(ox_ + x0 * texel_), X1 = float(ox_ + x1 * texel_);
  const auto Y0 = float(oy_ + y0 * texel_), Y1 = float(oy_ + y1 * texel_);
  const float xy[12] = {X0, Y0, X1, Y0, X0, Y1, X1, Y0, X1, Y1, X0, Y1};
  std::copy(xy, xy + 12, positions_.begin() + std::ptrdiff_t(2 * vertexCount_));
  std::fill_n(colours_.begin() + vertexCount_, 6, colour);
  vertexCount_ += 6;
}

void FireTexelGrid::drawMesh(QPainter& painter, const FireRecolor& recolor) {
  if (vertexCount_ == 0) return;
  const std::uint32_t* colours = colours_.data();
  if (recolor) {
    if (recoloured_.size() < std::size_t(vertexCount_)) recoloured_.resize(colours_.size());
    std::uint32_t last = colours_[0], mapped = recolor(last);
    for (int v = 0; v < vertexCount_; ++v) {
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
