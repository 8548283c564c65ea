/*
 * Works out the base tone of poison pool cells, -1 for dry and 0 to 7 for wet, from a field value
 * and three noises. The noise lattices sit in a static table of 16 slots that the functions here
 * share and fill on demand. For a rebuild, ToneColumns::reset prepares the x half of the noises
 * for one age, then rowBaseTones adds the y half of a row and blends the two; PoisonPool::baseTone
 * does the same for a single cell. Both go through poolToneFor, so the seeds, scales and age
 * offsets of the two paths must stay equal.
 */
#include "fx/poison/poison_pool_tones.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "canvas/double_lanes.h"
#include "fx/poison/poison_pool.h"

namespace grivvet::fx {

namespace {

// Row numbers are divided by this before sampling, so noise features come out flattened: a shore
// noise cell is 10 columns wide but 2.7 rows high.
constexpr double kToneSquash = 0.27;

struct LatticeSlot {
  int seed = 0;
  std::unique_ptr<std::array<float, 65536>> values;
};
std::array<LatticeSlot, 16>& latticeSlots() {
  static std::array<LatticeSlot, 16> slots;
  return slots;
}

// The 256 x 256 lattice of a seed, built on first use. A seed probes from its home slot (seed &
// 15) to the slot that holds it or an empty one; with all 16 taken, the home slot is rebuilt.
const float* poolLatticeOf(int seed) {
  auto& slots = latticeSlots();
  const std::size_t home = std::size_t(seed) & 15;
  LatticeSlot* slot = &slots[home];
  for (std::size_t k = 0; k < slots.size(); ++k) {
    LatticeSlot& s = slots[(home + k) & 15];
    if (s.values && s.seed == seed) return s.values->data();
    if (!s.values) {
      slot = &s;
      break;
    }
  }
  // A taken home slot is overwritten in its own array, so a pointer handed out for the old seed
  // then reads the new seed's values.
  if (!slot->values) slot->values = std::make_unique<std::array<float, 65536>>();
  slot->seed = seed;
  auto& values = *slot->values;
  for (std::uint32_t r = 0; r < 256; ++r)
    for (std::uint32_t c = 0; c < 256; ++c) {
      std::uint32_t h = r * 668265263u + c * 374761393u + std::uint32_t(seed) * 144665u;
      h ^= h >> 13;
      h *= 1274126177u;
      values[r * 256 + c] = float((h ^ (h >> 16)) & 0xFFFFu) / 65535.f;
    }
  return values.data();
}

// A noise coordinate split into its lattice cell and smoothed fraction.
template <class D>
struct PoolNoiseAxis {
  typename LaneIo<D>::Index cell;
  D s;
};

template <class D>
PoolNoiseAxis<D> poolAxisOf(const D& v) {
  // Floor rather than truncation keeps the fraction in 0 to 1 left of zero: -0.25 gives cell -1
  // and fraction 0.75, smoothed to 0.84375.
  const D fv = lanesFloor(v);
  const D a = v - fv;
  return {lanesTruncate(fv), a * a * (3 - 2 * a)};
}

// Bilinear blend of four lattice values; every path below keeps these operations in this order.
template <class D>
inline D poolBlend(const D& a, const D& b, const D& c, const D& d, const D& sx, double sy) {
  // Another order would round differently, and a cell on a tone boundary could then get different
  // tones from the row path and the single-cell path.
  const D top = a + (b - a) * sx, bottom = c + (d - c) * sx;
  return top + (bottom - top) * sy;
}

double poolNoiseIn(const float* lattice, double x, double y) {
  const PoolNoiseAxis<double> ax = poolAxisOf(x), ay = poolAxisOf(y);
  auto at = [&](int c, int r) {
    return double(lattice[std::size_t(r & 255) * 256 + std::size_t(c & 255)]);
  };
  return poolBlend(at(ax.cell, ay.cell), at(ax.cell + 1, ay.cell), at(ax.cell, ay.cell + 1),
                   at(ax.cell + 1, ay.cell + 1), ax.s, ay.s);
}

// The tone rule (-1 dry); the three noises (shore, grain, band) are asked only when needed.
template <class D, class Shore, class Grain, class Band>
inline D poolToneFor(const D& f, double k, double age, double pulse, Shore shore, Grain grain,
                     Band band) {
  // The surface level rises with k, from 0.3 at 0 to 0.85 at 0.5. Shore noise shifts it by up to
  // 0.11 either way, so above t0 + 0.11 a cell is wet whatever the noise says and the shore need
  // not be sampled.
  const double t0 = 1.1 * k + 0.3;
  auto dry = f < t0 - 0.1;
  if (lanesAll(dry)) return -1;
  D t = t0;
  const auto nearShore = f <= t0 + 0.11;
  if (lanesAny(nearShore & !dry)) t = lanesSelect(nearShore, t0 + (shore() - 0.5) * 0.22, t);
  dry = dry | (f < t);
  if (lanesAll(dry)) return -1;
  const D depth = lanesClamp((f - t) / 0.55, 0.0, 1.0);
  const D g = grain();
  const D b = band();
  // A vein is the thin contour where the band noise lies within 0.535 to 0.585, at depths over
  // 0.35.
  const D vein = lanesSelect((depth > 0.35) & (lanesAbs(b - 0.56) < 0.025), 0.22, 0.0);
  const double fade = std::max(0.0, 1 - age / 1.6);
  // Example: depth 0.5, grain 0.5, no vein, age past 1.6, pulse and k 0 give 0.16 + 0.3 = 0.46,
  // and 8 * 0.46 = 3.68 makes tone 3.
  D w = 0.32 * depth + 0.3 + (g - 0.5) * 0.22 + vein + 0.3 * fade + 0.18 * pulse - 0.6 * k;
  // Caps for the rim: below depth 0.06 the tone is 0 (8 * 0.1 = 0.8), below 0.16 it is at most 2
  // (8 * 0.34 = 2.72).
  w = lanesSelect(depth < 0.06, lanesMin(w, 0.1), lanesSelect(depth < 0.16, lanesMin(w, 0.34), w));
  // Stopping at 0.999 keeps the top tone at 7, as 1.0 would give 8.
  w = lanesClamp(w, 0.0, 0.999);
  return lanesSelect(dry, -1.0, lanesFloor(8 * w));
}

// Shore, grain, band: the index order of the arrays in ToneRowAxes and ToneColumns. baseTone names
// the same seeds itself.
constexpr int kToneSeeds[3] = {3, 5, 8};

// One row's halves of the three noises: the lattice row offsets and the smoothed fraction.
struct ToneRowAxes {
  const float* top[3];
  const float* bottom[3];
  double s[3];
};

ToneRowAxes toneRowAxes(int row, double age) {
  const double yu = row / kToneSquash;
  const PoolNoiseAxis<double> axes[3] = {poolAxisOf(yu / 10), poolAxisOf(yu / 22 - 0.05 * age),
                                         poolAxisOf(yu / 14 + 0.03 * age)};
  ToneRowAxes out{};
  for (int n = 0; n < 3; ++n) {
    const float* lattice = poolLatticeOf(kToneSeeds[n]);
    out.top[n] = lattice + std::size_t(axes[n].cell & 255) * 256;
    out.bottom[n] = lattice + std::size_t((axes[n].cell + 1) & 255) * 256;
    out.s[n] = axes[n].s;
  }
  return out;
}

template <class D>
inline D toneNoiseAt(const ToneRowAxes& y, const poison_pool::ToneColumns& x, int n,
                     std::size_t i) {
  using Io = LaneIo<D>;
  const auto l = Io::loadIndex(&x.left[std::size_t(n)][i]);
  const auto r = Io::loadIndex(&x.right[std::size_t(n)][i]);
  return poolBlend(Io::gather(y.top[n], l), Io::gather(y.top[n], r), Io::gather(y.bottom[n], l),
                   Io::gather(y.bottom[n], r), Io::load(&x.s[std::size_t(n)][i]), y.s[n]);
}

// Cells [c, hi] of the row, lanes at a time while whole ones fit, then one at a time.
template <class D>
void rowBaseTonesFrom(const float* field, int c, int lo, int hi, const ToneRowAxes& y, double k,
                      double age, double pulse, const poison_pool::ToneColumns& x, int* out) {
  using Io = LaneIo<D>;
  // With 4 lanes, cells 0 to 9 go as 0-3 and 4-7, and 8 and 9 are left to the double pass. The
  // columns must cover c to hi, since i counts from x.lo.
  for (; c + Io::width - 1 <= hi; c += Io::width) {
    const std::size_t i = std::size_t(c - x.lo);
    const D tone = poolToneFor(
        Io::load(field + c), k, age, pulse, [&] { return toneNoiseAt<D>(y, x, 0, i); },
        [&] { return toneNoiseAt<D>(y, x, 1, i); }, [&] { return toneNoiseAt<D>(y, x, 2, i); });
    Io::storeIndex(out + (c - lo), lanesTruncate(tone));
  }
  if constexpr (Io::width > 1) rowBaseTonesFrom<double>(field, c, lo, hi, y, k, age, pulse, x, out);
}

// ToneColumns::reset's columns [c, to], lanes at a time while whole ones fit, then one at a time.
template <class D>
void toneColumnsFrom(poison_pool::ToneColumns& columns, int c, int to, double age) {
  using Io = LaneIo<D>;
  for (; c + Io::width - 1 <= to; c += Io::width) {
    const std::size_t i = std::size_t(c - columns.lo);
    const D at = Io::from(c);
    const PoolNoiseAxis<D> axes[3] = {poolAxisOf(at / 10.0 + 0.25 * age),
                                      poolAxisOf(at / 22.0 + 0.1 * age),
                                      poolAxisOf(at / 46.0 - 0.12 * age)};
    for (std::size_t k = 0; k < 3; ++k) {
      Io::storeIndex(&columns.left[k][i], axes[k].cell & 255);
      Io::storeIndex(&columns.right[k][i], (axes[k].cell + 1) & 255);
      Io::store(&columns.s[k][i], axes[k].s);
    }
  }
  if constexpr (Io::width > 1) toneColumnsFrom<double>(columns, c, to, age);
}

}  // namespace

namespace poison_pool {

// The x offsets drift with age, so a new age needs a new reset. An empty range leaves the arrays
// empty.
void ToneColumns::reset(int from, int to, double age) {
  // Set before the fill below, which takes its array index from it.
  lo = from;
  const std::size_t n = std::size_t(std::max(to - from + 1, 0));
  for (int k = 0; k < 3; ++k) {
    left[std::size_t(k)].resize(n);
    right[std::size_t(k)].resize(n);
    s[std::size_t(k)].resize(n);
  }
  withLanes(true, [&]<class D>() { toneColumnsFrom<D>(*this, from, to, age); });
}

void rowBaseTones(const float* field, int lo, int hi, int row, double k, double age, double pulse,
                  const ToneColumns& columns, int* out) {
  if (hi < lo) return;
  // The columns must have been reset with this same age, or the x and y halves of the noises would
  // not belong together.
  const ToneRowAxes y = toneRowAxes(row, age);
  withLanes(true, [&]<class D>() {
    rowBaseTonesFrom<D>(field, lo, lo, hi, y, k, age, pulse, columns, out);
  });
}

}  // namespace poison_pool

void warmPoisonLattices() {
  // The pool's shore, grain and band noises, then the glob's.
  for (int seed : kToneSeeds) poolLatticeOf(seed);
  poolLatticeOf(kVenomGlobNoiseSeed);
}

int poisonLatticesBuilt() {
  const auto& slots = latticeSlots();
  return int(std::count_if(slots.begin(), slots.end(),
                           [](const LatticeSlot& s) { return s.values != nullptr; }));
}

// Frees the arrays, so a PoisonNoiseRow made earlier must not be sampled afterwards: it holds bare
// pointers into them.
void dropPoisonLattices() {
  for (LatticeSlot& s : latticeSlots()) s = LatticeSlot{};
}

float poisonLatticeAt(int seed, int column, int row) {
  return poolLatticeOf(seed)[std::size_t(row & 255) * 256 + std::size_t(column & 255)];
}

double poisonNoise(int seed, double x, double y) {
  return poolNoiseIn(poolLatticeOf(seed), x, y);
}

PoisonNoiseRow::PoisonNoiseRow(int seed, double y) {
  const float* lattice = poolLatticeOf(seed);
  const PoolNoiseAxis<double> ay = poolAxisOf(y);
  top_ = lattice + std::size_t(ay.cell & 255) * 256;
  bottom_ = lattice + std::size_t((ay.cell + 1) & 255) * 256;
  sy_ = ay.s;
}

double PoisonNoiseRow::at(double x) const {
  const PoolNoiseAxis<double> ax = poolAxisOf(x);
  const std::size_t l = std::size_t(ax.cell & 255), r = std::size_t((ax.cell + 1) & 255);
  // The explicit double converts the float lattice values before blending, as poolNoiseIn does.
  return poolBlend<double>(top_[l], top_[r], bottom_[l], bottom_[r], ax.s, sy_);
}

int PoisonPool::baseTone(double f, int c, int i, double k, double age, double pulse) {
  const double yu = i / kToneSquash;
  return int(poolToneFor(
      f, k, age, pulse,
      [&] { return poolNoiseIn(poolLatticeOf(3), c / 10.0 + 0.25 * age, yu / 10); },
      [&] { return poolNoiseIn(poolLatticeOf(5), c / 22.0 + 0.1 * age, yu / 22 - 0.05 * age); },
      [&] { return poolNoiseIn(poolLatticeOf(8), c / 46.0 - 0.12 * age, yu / 14 + 0.03 * age); }));
}

}  // namespace grivvet::fx
