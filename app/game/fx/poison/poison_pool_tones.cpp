#include "fx/poison/poison_pool_tones.h"

#include <algorithm>
#include <cmath>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "fx/poison/poison_pool.h"

namespace grivvet::fx {

namespace {

constexpr double kToneSquash = 0.27;

struct LatticeSlot {
  int seed = 0;
  std::unique_ptr<std::array<float, 65536>> values;
};

std::array<LatticeSlot, 16>& latticeSlots() {
  static std::array<LatticeSlot, 16> slots;
  return slots;
}

long latticesBuilt = 0;

// The seeds the pool's tones (3, 5, 8) and the venom glob's wet tones (7) read.
constexpr int kLatticeSeeds[] = {3, 5, 7, 8};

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
  if (!slot->values) slot->values = std::make_unique<std::array<float, 65536>>();
  slot->seed = seed;
  ++latticesBuilt;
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
struct PoolNoiseAxis {
  int cell;
  double s;
};

PoolNoiseAxis poolAxisOf(double v) {
  const double fv = std::floor(v);
  const double a = v - fv;
  return {int(fv), a * a * (3 - 2 * a)};
}

// Bilinear blend of four lattice values; every path below keeps these operations in this order.
inline double poolBlend(double a, double b, double c, double d, double sx, double sy) {
  const double top = a + (b - a) * sx, bottom = c + (d - c) * sx;
  return top + (bottom - top) * sy;
}

double poolNoiseIn(const float* lattice, double x, double y) {
  const PoolNoiseAxis ax = poolAxisOf(x), ay = poolAxisOf(y);
  auto at = [&](int c, int r) {
    return lattice[std::size_t(r & 255) * 256 + std::size_t(c & 255)];
  };
  return poolBlend(at(ax.cell, ay.cell), at(ax.cell + 1, ay.cell), at(ax.cell, ay.cell + 1),
                   at(ax.cell + 1, ay.cell + 1), ax.s, ay.s);
}

// The tone rule; the three noises (shore, grain, band) are asked only when needed.
template <class Shore, class Grain, class Band>
inline int poolToneFor(double f, double k, double age, double pulse, Shore shore, Grain grain,
                       Band band) {
  double t = 1.1 * k + 0.3;
  if (f < t - 0.1) return -1;
  if (f <= t + 0.11) t += (shore() - 0.5) * 0.22;
  if (f < t) return -1;
  const double depth = std::clamp((f - t) / 0.55, 0.0, 1.0);
  const double g = grain();
  const double b = band();
  const double vein = (depth > 0.35 && std::abs(b - 0.56) < 0.025) ? 0.22 : 0;
  const double fade = std::max(0.0, 1 - age / 1.6);
  double w = 0.32 * depth + 0.3 + (g - 0.5) * 0.22 + vein + 0.3 * fade + 0.18 * pulse - 0.6 * k;
  if (depth < 0.06)
    w = std::min(w, 0.1);
  else if (depth < 0.16)
    w = std::min(w, 0.34);
  w = std::clamp(w, 0.0, 0.999);
  return int(std::floor(8 * w));
}

constexpr int kToneSeeds[3] = {3, 5, 8};

// One row's halves of the three noises: the lattice row offsets and the smoothed fraction.
struct ToneRowAxes {
  const float* top[3];
  const float* bottom[3];
  double s[3];
};

ToneRowAxes toneRowAxes(int row, double age) {
  const double yu = row / kToneSquash;
  const PoolNoiseAxis axes[3] = {poolAxisOf(yu / 10), poolAxisOf(yu / 22 - 0.05 * age),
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

inline double toneNoiseAt(const ToneRowAxes& y, const poison_pool::ToneColumns& x, int n,
                          std::size_t i) {
  const std::int32_t l = x.left[std::size_t(n)][i], r = x.right[std::size_t(n)][i];
  return poolBlend(y.top[n][l], y.top[n][r], y.bottom[n][l], y.bottom[n][r], x.s[std::size_t(n)][i],
                   y.s[n]);
}

void rowBaseTonesPlain(const float* field, int lo, int hi, const ToneRowAxes& y, double k,
                       double age, double pulse, const poison_pool::ToneColumns& x, int* out) {
  for (int c = lo; c <= hi; ++c) {
    const std::size_t i = std::size_t(c - x.lo);
    out[c - lo] = poolToneFor(
        field[c], k, age, pulse, [&] { return toneNoiseAt(y, x, 0, i); },
        [&] { return toneNoiseAt(y, x, 1, i); }, [&] { return toneNoiseAt(y, x, 2, i); });
  }
}

#if defined(__x86_64__)
// The same rule four cells at a time with the same IEEE operations in the same order (no fused
// multiply-add), so both paths give the same tones.
__attribute__((target("avx2"))) inline __m256d toneNoiseWide(const ToneRowAxes& y,
                                                             const poison_pool::ToneColumns& x,
                                                             int n, std::size_t i) {
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&x.left[std::size_t(n)][i]));
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&x.right[std::size_t(n)][i]));
  const __m256d a = _mm256_cvtps_pd(_mm_i32gather_ps(y.top[n], l, 4));
  const __m256d b = _mm256_cvtps_pd(_mm_i32gather_ps(y.top[n], r, 4));
  const __m256d c = _mm256_cvtps_pd(_mm_i32gather_ps(y.bottom[n], l, 4));
  const __m256d d = _mm256_cvtps_pd(_mm_i32gather_ps(y.bottom[n], r, 4));
  const __m256d sx = _mm256_loadu_pd(&x.s[std::size_t(n)][i]), sy = _mm256_set1_pd(y.s[n]);
  const __m256d top = _mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), sx));
  const __m256d bottom = _mm256_add_pd(c, _mm256_mul_pd(_mm256_sub_pd(d, c), sx));
  return _mm256_add_pd(top, _mm256_mul_pd(_mm256_sub_pd(bottom, top), sy));
}

__attribute__((target("avx2"))) void rowBaseTonesWide(const float* field, int lo, int hi,
                                                      const ToneRowAxes& y, double k, double age,
                                                      double pulse,
                                                      const poison_pool::ToneColumns& x, int* out) {
  const double t0 = 1.1 * k + 0.3;
  const __m256d base = _mm256_set1_pd(t0), lowCut = _mm256_set1_pd(t0 - 0.1),
                shoreTop = _mm256_set1_pd(t0 + 0.11);
  const __m256d half = _mm256_set1_pd(0.5), shoreGain = _mm256_set1_pd(0.22);
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d depthSpan = _mm256_set1_pd(0.55), veinDepth = _mm256_set1_pd(0.35);
  const __m256d bandMid = _mm256_set1_pd(0.56), bandHalf = _mm256_set1_pd(0.025);
  const __m256d veinGain = _mm256_set1_pd(0.22), signBit = _mm256_set1_pd(-0.0);
  const double fade = std::max(0.0, 1 - age / 1.6);
  const __m256d fadeTerm = _mm256_set1_pd(0.3 * fade), pulseTerm = _mm256_set1_pd(0.18 * pulse);
  const __m256d exitTerm = _mm256_set1_pd(0.6 * k);
  const __m256d depthGain = _mm256_set1_pd(0.32), floorLift = _mm256_set1_pd(0.3);
  const __m256d shallow = _mm256_set1_pd(0.06), shelf = _mm256_set1_pd(0.16);
  const __m256d shallowCap = _mm256_set1_pd(0.1), shelfCap = _mm256_set1_pd(0.34);
  const __m256d top = _mm256_set1_pd(0.999), eight = _mm256_set1_pd(8.0);
  int c = lo;
  for (; c + 3 <= hi; c += 4) {
    const __m256d f = _mm256_cvtps_pd(_mm_loadu_ps(field + c));
    __m256d dry = _mm256_cmp_pd(f, lowCut, _CMP_LT_OQ);
    if (_mm256_movemask_pd(dry) == 0xF) {
      std::fill(out + (c - lo), out + (c - lo) + 4, -1);
      continue;
    }
    const std::size_t i = std::size_t(c - x.lo);
    __m256d t = base;
    const __m256d nearShore = _mm256_cmp_pd(f, shoreTop, _CMP_LE_OQ);
    if (_mm256_movemask_pd(_mm256_andnot_pd(dry, nearShore)) != 0) {
      const __m256d shore = toneNoiseWide(y, x, 0, i);
      const __m256d moved =
          _mm256_add_pd(base, _mm256_mul_pd(_mm256_sub_pd(shore, half), shoreGain));
      t = _mm256_blendv_pd(base, moved, nearShore);
    }
    dry = _mm256_or_pd(dry, _mm256_cmp_pd(f, t, _CMP_LT_OQ));
    const int dryBits = _mm256_movemask_pd(dry);
    if (dryBits == 0xF) {
      std::fill(out + (c - lo), out + (c - lo) + 4, -1);
      continue;
    }
    const __m256d depth =
        _mm256_min_pd(_mm256_max_pd(_mm256_div_pd(_mm256_sub_pd(f, t), depthSpan), zero), one);
    const __m256d g = toneNoiseWide(y, x, 1, i);
    const __m256d b = toneNoiseWide(y, x, 2, i);
    const __m256d inBand =
        _mm256_cmp_pd(_mm256_andnot_pd(signBit, _mm256_sub_pd(b, bandMid)), bandHalf, _CMP_LT_OQ);
    const __m256d vein =
        _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(depth, veinDepth, _CMP_GT_OQ), inBand), veinGain);
    __m256d w = _mm256_add_pd(_mm256_mul_pd(depthGain, depth), floorLift);
    w = _mm256_add_pd(w, _mm256_mul_pd(_mm256_sub_pd(g, half), shoreGain));
    w = _mm256_add_pd(w, vein);
    w = _mm256_add_pd(w, fadeTerm);
    w = _mm256_add_pd(w, pulseTerm);
    w = _mm256_sub_pd(w, exitTerm);
    const __m256d isShallow = _mm256_cmp_pd(depth, shallow, _CMP_LT_OQ);
    const __m256d isShelf = _mm256_andnot_pd(isShallow, _mm256_cmp_pd(depth, shelf, _CMP_LT_OQ));
    w = _mm256_blendv_pd(w, _mm256_min_pd(w, shallowCap), isShallow);
    w = _mm256_blendv_pd(w, _mm256_min_pd(w, shelfCap), isShelf);
    w = _mm256_min_pd(_mm256_max_pd(w, zero), top);
    // Dry lanes become -1: every bit set.
    const __m128i dryLanes = _mm_castps_si128(_mm256_cvtpd_ps(dry));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (c - lo)),
                     _mm_or_si128(_mm256_cvttpd_epi32(_mm256_mul_pd(eight, w)), dryLanes));
  }
  rowBaseTonesPlain(field, c, hi, y, k, age, pulse, x, out + (c - lo));
}

// ToneColumns::reset's columns four at a time from `from`, with the same IEEE operations (the
// floor is exact, and so is the conversion of a whole number): answers the first column left.
__attribute__((target("avx2"))) int toneColumnsWide(poison_pool::ToneColumns& columns, int from,
                                                    int to, double age) {
  const __m256d divisors[3] = {_mm256_set1_pd(10.0), _mm256_set1_pd(22.0), _mm256_set1_pd(46.0)};
  const __m256d drifts[3] = {_mm256_set1_pd(0.25 * age), _mm256_set1_pd(0.1 * age),
                             _mm256_set1_pd(0.12 * age)};
  const __m256d two = _mm256_set1_pd(2.0), three = _mm256_set1_pd(3.0);
  const __m128i one = _mm_set1_epi32(1), wrap = _mm_set1_epi32(255);
  const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
  int c = from;
  for (; c + 3 <= to; c += 4) {
    const std::size_t i = std::size_t(c - from);
    const __m256d at = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(c), steps));
    for (std::size_t k = 0; k < 3; ++k) {
      const __m256d scaled = _mm256_div_pd(at, divisors[k]);
      // The third noise drifts the other way: subtracted, as the plain rule does.
      const __m256d v =
          k == 2 ? _mm256_sub_pd(scaled, drifts[k]) : _mm256_add_pd(scaled, drifts[k]);
      const __m256d floor = _mm256_floor_pd(v);
      const __m256d a = _mm256_sub_pd(v, floor);
      const __m256d smooth =
          _mm256_mul_pd(_mm256_mul_pd(a, a), _mm256_sub_pd(three, _mm256_mul_pd(two, a)));
      const __m128i cell = _mm256_cvttpd_epi32(floor);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&columns.left[k][i]), _mm_and_si128(cell, wrap));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&columns.right[k][i]),
                       _mm_and_si128(_mm_add_epi32(cell, one), wrap));
      _mm256_storeu_pd(&columns.s[k][i], smooth);
    }
  }
  return c;
}
#endif

}  // namespace

namespace poison_pool {

void ToneColumns::reset(int from, int to, double age) {
  lo = from;
  const std::size_t n = std::size_t(std::max(to - from + 1, 0));
  for (int k = 0; k < 3; ++k) {
    left[std::size_t(k)].resize(n);
    right[std::size_t(k)].resize(n);
    s[std::size_t(k)].resize(n);
  }
  int c = from;
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) c = toneColumnsWide(*this, from, to, age);
#endif
  for (; c <= to; ++c) {
    const std::size_t i = std::size_t(c - from);
    const PoolNoiseAxis axes[3] = {poolAxisOf(c / 10.0 + 0.25 * age),
                                   poolAxisOf(c / 22.0 + 0.1 * age),
                                   poolAxisOf(c / 46.0 - 0.12 * age)};
    for (int k = 0; k < 3; ++k) {
      left[std::size_t(k)][i] = axes[k].cell & 255;
      right[std::size_t(k)][i] = (axes[k].cell + 1) & 255;
      s[std::size_t(k)][i] = axes[k].s;
    }
  }
}

void rowBaseTones(const float* field, int lo, int hi, int row, double k, double age, double pulse,
                  const ToneColumns& columns, int* out) {
  if (hi < lo) return;
  const ToneRowAxes y = toneRowAxes(row, age);
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return rowBaseTonesWide(field, lo, hi, y, k, age, pulse, columns, out);
#endif
  rowBaseTonesPlain(field, lo, hi, y, k, age, pulse, columns, out);
}

}  // namespace poison_pool

int warmPoisonLattices() {
  const long before = latticesBuilt;
  for (const int seed : kLatticeSeeds) poolLatticeOf(seed);
  return int(latticesBuilt - before);
}

long poisonLatticesBuilt() {
  return latticesBuilt;
}

void dropPoisonLattices() {
  latticeSlots() = {};
}

float poisonLatticeAt(int seed, int column, int row) {
  return poolLatticeOf(seed)[std::size_t(row & 255) * 256 + std::size_t(column & 255)];
}

double poisonNoise(int seed, double x, double y) {
  return poolNoiseIn(poolLatticeOf(seed), x, y);
}

PoisonNoiseRow::PoisonNoiseRow(int seed, double y) {
  const float* lattice = poolLatticeOf(seed);
  const PoolNoiseAxis ay = poolAxisOf(y);
  top_ = lattice + std::size_t(ay.cell & 255) * 256;
  bottom_ = lattice + std::size_t((ay.cell + 1) & 255) * 256;
  sy_ = ay.s;
}

double PoisonNoiseRow::at(double x) const {
  const PoolNoiseAxis ax = poolAxisOf(x);
  const std::size_t l = std::size_t(ax.cell & 255), r = std::size_t((ax.cell + 1) & 255);
  return poolBlend(top_[l], top_[r], bottom_[l], bottom_[r], ax.s, sy_);
}

int PoisonPool::baseTone(double f, int c, int i, double k, double age, double pulse) {
  const double yu = i / kToneSquash;
  return poolToneFor(
      f, k, age, pulse,
      [&] { return poolNoiseIn(poolLatticeOf(3), c / 10.0 + 0.25 * age, yu / 10); },
      [&] { return poolNoiseIn(poolLatticeOf(5), c / 22.0 + 0.1 * age, yu / 22 - 0.05 * age); },
      [&] { return poolNoiseIn(poolLatticeOf(8), c / 46.0 - 0.12 * age, yu / 14 + 0.03 * age); });
}

}  // namespace grivvet::fx
