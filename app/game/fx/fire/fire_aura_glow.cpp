#include "fx/fire/fire_aura_glow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "canvas/avx2_pixels.h"
#include "canvas/cache_registry.h"
#include "canvas/resident_arena.h"
#include "engine/sprite_blit.h"
#include "engine/sprite_component.h"
#include "fx/edge_glow.h"
#include "fx/fire/aura_lanes.h"
#include "fx/fire/aura_plan_texels.h"
#include "fx/fire/fire_texel_toolkit.h"
#include "fx/fx_host.h"
#include "fx/sim_phase_budget.h"

namespace grivvet::game {

namespace {

constexpr std::uint32_t kHeatColours[4] = {0xFFB8341Au, 0xFFEE7622u, 0xFFF5BC4Fu, 0xFFFCEDA1u};

// The leaning auras' fields: a battle whose auras lean maps room for them at its load, so that a
// field made mid-cast finds its pages resident. Beyond it, fields come from the heap.
struct FieldStore {
  std::mutex mutex;
  ResidentArena arena;
  // Let go while fields were still in it: it goes with the last of them.
  bool letGo = false;
};

// Never destroyed, as the kept buffers: a plan freed late at exit still hands its field back.
FieldStore& fieldStore() {
  static auto* store = new FieldStore;
  return *store;
}

// A plan's field: each texel's distance, then each texel's run, in one block. Its texels are
// left unset: the field's copy writes every one.
class AuraField {
 public:
  explicit AuraField(std::size_t cells) : cells_(cells) {
    auto& store = fieldStore();
    {
      std::lock_guard lock(store.mutex);
      block_ = store.arena.take(bytes());
    }
    resident_ = block_ != nullptr;
    if (!block_) block_ = ::operator new(bytes());
  }
  ~AuraField() {
    if (!resident_) {
      ::operator delete(block_);
      return;
    }
    auto& store = fieldStore();
    std::lock_guard lock(store.mutex);
    store.arena.give(block_, bytes());
    if (store.letGo && store.arena.unmapIfUnused()) store.letGo = false;
  }
  AuraField(const AuraField&) = delete;
  AuraField& operator=(const AuraField&) = delete;

  float* distance() const { return static_cast<float*>(block_); }
  std::uint16_t* runs() const { return reinterpret_cast<std::uint16_t*>(distance() + cells_); }
  std::size_t bytes() const { return cells_ * (sizeof(float) + sizeof(std::uint16_t)); }

 private:
  std::size_t cells_;
  void* block_ = nullptr;
  bool resident_ = false;
};

// An aura's frames, clear once handed back. Each cast makes a new aura, and fresh frames of a
// large body cost a whole fill and their first-touch page faults in its first builds. At most
// four kept, the latest.
struct KeptAuraBuffers {
  std::array<std::vector<std::uint32_t>, 2> frames;
  int w = 0;
};
constexpr std::size_t kKeptAuraBuffers = 4;

// Never destroyed: an aura destroyed late at exit can still hand its buffers back.
std::vector<KeptAuraBuffers>& keptAuraBuffers() {
  static auto* kept = new std::vector<KeptAuraBuffers>;
  return *kept;
}

// The plans kept (within FireAuraGlow::kKeptPlanCount and kKeptPlanBytes). Each costs some millions
// of instructions to make, and a battle's auras show a hundred or more masks over and over, more
// than the bound holds: the masks asked for most keep theirs (most recently used would lose every
// plan to a cycle longer than the bound). Masks remembered with their use counts, plan or not.
constexpr std::size_t kPlanHistory = 1024;

// Clears the rows y0..y1, columns x0..x1 of a buffer laid out w wide.
template <typename T>
void clearWindow(std::vector<T>& buffer, int w, int x0, int x1, int y0, int y1, T value) {
  if (x1 < x0) return;
  const std::size_t span = std::size_t(x1 - x0 + 1);
  for (int y = y0; y <= y1; ++y)
    std::fill_n(buffer.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(w)) + x0, span, value);
}

// A flame texel's noise, 0.65 of lattice 41's sample and 0.35 of lattice 42's, down one column:
// the column's part of each lattice sum fixed, the rows' parts from the even rows' fields.
struct AuraNoiseRows {
  const std::int32_t* top[2];
  const std::int32_t* bottom[2];
  const double* fraction[2];
};

void auraColumnNoisePlain(const float* const lattices[2], const FireNoiseAxis columns[2],
                          const AuraNoiseRows& rows, int from, int count, double* out) {
  for (int m = from; m < from + count; ++m) {
    double v[2];
    for (int k = 0; k < 2; ++k) {
      const float* l = lattices[k];
      const double tl = l[rows.top[k][m] + std::int32_t(columns[k].i0)];
      const double tr = l[rows.top[k][m] + std::int32_t(columns[k].i1)];
      const double bl = l[rows.bottom[k][m] + std::int32_t(columns[k].i0)];
      const double br = l[rows.bottom[k][m] + std::int32_t(columns[k].i1)];
      const double t = tl + (tr - tl) * columns[k].s, b = bl + (br - bl) * columns[k].s;
      v[k] = t + (b - t) * rows.fraction[k][m];
    }
    out[m - from] = 0.65 * v[0] + 0.35 * v[1];
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same four rows at a time, with the same double operations (no fused multiply-add).
__attribute__((target("avx2"))) void auraColumnNoiseAvx2(const float* const lattices[2],
                                                         const FireNoiseAxis columns[2],
                                                         const AuraNoiseRows& rows, int from,
                                                         int count, double* out) {
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    __m256d v[2];
    for (int k = 0; k < 2; ++k) {
      const float* l = lattices[k];
      const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.top[k] + from + j));
      const __m128i bottom =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.bottom[k] + from + j));
      const __m128i left = _mm_set1_epi32(std::int32_t(columns[k].i0));
      const __m128i right = _mm_set1_epi32(std::int32_t(columns[k].i1));
      const __m256d tl = _mm256_cvtps_pd(auraLoad4(l, _mm_add_epi32(top, left)));
      const __m256d tr = _mm256_cvtps_pd(auraLoad4(l, _mm_add_epi32(top, right)));
      const __m256d bl = _mm256_cvtps_pd(auraLoad4(l, _mm_add_epi32(bottom, left)));
      const __m256d br = _mm256_cvtps_pd(auraLoad4(l, _mm_add_epi32(bottom, right)));
      const __m256d s = _mm256_set1_pd(columns[k].s);
      const __m256d t = _mm256_add_pd(tl, _mm256_mul_pd(_mm256_sub_pd(tr, tl), s));
      const __m256d b = _mm256_add_pd(bl, _mm256_mul_pd(_mm256_sub_pd(br, bl), s));
      v[k] = _mm256_add_pd(
          t, _mm256_mul_pd(_mm256_sub_pd(b, t), _mm256_loadu_pd(rows.fraction[k] + from + j)));
    }
    _mm256_storeu_pd(out + j, _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.65), v[0]),
                                            _mm256_mul_pd(_mm256_set1_pd(0.35), v[1])));
  }
  auraColumnNoisePlain(lattices, columns, rows, from + j, count - j, out + j);
}
#endif

// What a build's column reads: for a leaning build the field (the window's, column by column), the
// lean and the bounds of a drawn texel; for any the shade's inputs. The noise's and the catch
// noise's column and row parts are split into lattice cells and fractions, one array each, which
// four texels read together; the noise rows start one above the window.
struct AuraColumnShade {
  const float* distance;
  const std::uint16_t* runs;
  int x, x0, x1, y0, y1;
  double leanX, leanY, reach, tallest;
  const float* lattices[2];
  const std::int32_t* noiseColumnCells[2];
  const double* noiseColumnFractions[2];
  const std::int32_t* noiseRowCells[2];
  const double* noiseRowFractions[2];
  // Read while the build is partial: the catch lattice, this column's part and the rows'.
  const float* catchLattice;
  FireNoiseAxis catchColumn;
  const std::int32_t* catchRowCells;
  const double* catchRowFractions;
  bool partial;
  double reveal, N;
  int n, W;
  const std::uint32_t* heat;
  std::uint32_t* pixels;
};

#if defined(__x86_64__) && defined(__GNUC__)
// fireRoundHalfAway four at a time: the truncation, then one up or down from the exact remainder.
__attribute__((target("avx2"))) inline __m256d auraRoundHalfAway(__m256d v) {
  const __m256d t = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d d = _mm256_sub_pd(v, t), one = _mm256_set1_pd(1.0);
  const __m256d up = _mm256_and_pd(_mm256_cmp_pd(d, _mm256_set1_pd(0.5), _CMP_GE_OQ), one);
  const __m256d down = _mm256_and_pd(_mm256_cmp_pd(d, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one);
  return _mm256_sub_pd(_mm256_add_pd(t, up), down);
}

// fireLatticeNoise at four texels from their column and row parts (each lattice cell's
// neighbour the next one round the lattice), with the same double operations.
__attribute__((target("avx2"))) inline __m256d auraLatticeNoise4(const float* l, __m128i column,
                                                                 __m256d s, __m128i row,
                                                                 __m256d t) {
  const __m128i one = _mm_set1_epi32(1), wrap = _mm_set1_epi32(255);
  const __m128i right = _mm_and_si128(_mm_add_epi32(column, one), wrap);
  const __m128i top = _mm_slli_epi32(row, 8);
  const __m128i bottom = _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(row, one), wrap), 8);
  const __m256d tl = _mm256_cvtps_pd(auraLoad4(l, _mm_add_epi32(top, column)));
  const __m256d tr = _mm256_cvtps_pd(auraLoad4(l, _mm_add_epi32(top, right)));
  const __m256d bl = _mm256_cvtps_pd(auraLoad4(l, _mm_add_epi32(bottom, column)));
  const __m256d br = _mm256_cvtps_pd(auraLoad4(l, _mm_add_epi32(bottom, right)));
  const __m256d upper = _mm256_add_pd(tl, _mm256_mul_pd(_mm256_sub_pd(tr, tl), s));
  const __m256d lower = _mm256_add_pd(bl, _mm256_mul_pd(_mm256_sub_pd(br, bl), s));
  return _mm256_add_pd(upper, _mm256_mul_pd(_mm256_sub_pd(lower, upper), t));
}

// std::clamp(v, lo, hi) four at a time (equal bounds give the same values).
__attribute__((target("avx2"))) inline __m256d auraClamp(__m256d v, __m256d lo, __m256d hi) {
  return _mm256_min_pd(_mm256_max_pd(v, lo), hi);
}

// FireAuraGlow::caught from the catch noise at four texels.
__attribute__((target("avx2"))) inline __m256d auraCaught4(__m256d seed, double reveal) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d seedNoise = auraClamp(
      _mm256_div_pd(_mm256_sub_pd(seed, _mm256_set1_pd(0.3)), _mm256_set1_pd(0.4)), zero, one);
  const __m256d k = auraClamp(
      _mm256_div_pd(_mm256_sub_pd(_mm256_set1_pd(1.5 * reveal), seedNoise), _mm256_set1_pd(0.5)),
      zero, one);
  const __m256d rest = _mm256_sub_pd(one, k);
  return _mm256_sub_pd(one, _mm256_mul_pd(rest, rest));
}

// The four lanes' sample, lattice 41's at 0.65 and 42's at 0.35, at window columns `column` and
// noise rows `row`.
__attribute__((target("avx2"))) inline __m256d auraTexelNoise4(const AuraColumnShade& c,
                                                               __m128i column, __m128i row) {
  __m256d v[2];
  for (int k = 0; k < 2; ++k)
    v[k] = auraLatticeNoise4(c.lattices[k], auraLoad4(c.noiseColumnCells[k], column),
                             auraLoad4(c.noiseColumnFractions[k], column),
                             auraLoad4(c.noiseRowCells[k], row),
                             auraLoad4(c.noiseRowFractions[k], row));
  return _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.65), v[0]),
                       _mm256_mul_pd(_mm256_set1_pd(0.35), v[1]));
}

// FireAuraGlow::caught at four rows of the column.
__attribute__((target("avx2"))) inline __m256d auraCaughtAt4(const AuraColumnShade& c,
                                                             __m128i rows) {
  const __m128i at = _mm_sub_epi32(rows, _mm_set1_epi32(c.y0));
  return auraCaught4(
      auraLatticeNoise4(c.catchLattice, _mm_set1_epi32(std::int32_t(c.catchColumn.i0)),
                        _mm256_set1_pd(c.catchColumn.s), auraLoad4(c.catchRowCells, at),
                        auraLoad4(c.catchRowFractions, at)),
      c.reveal);
}

// A texel's heat, as FireAuraGlow's build works it out (with the same double operations), at
// four texels of the column from their noise, distance, run, rows and base rows; of the lanes
// given, those hot enough are written in their heat band's colour.
__attribute__((target("avx2"))) inline void auraShade4(const AuraColumnShade& c, __m256d V,
                                                       __m256d distance, __m256d runs, __m128i rows,
                                                       __m128i baseRows, int lanes) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d h = _mm256_sub_pd(one, _mm256_div_pd(distance, _mm256_set1_pd(5.0)));
  __m256d N = _mm256_set1_pd(c.N), o = one, baseCaught = one;
  if (c.partial) {
    baseCaught = auraCaughtAt4(c, baseRows);
    o = _mm256_and_pd(auraCaughtAt4(c, rows), _mm256_cmp_pd(h, _mm256_setzero_pd(), _CMP_GT_OQ));
    N = _mm256_div_pd(_mm256_mul_pd(baseCaught, _mm256_set1_pd(double(c.n))),
                      _mm256_set1_pd(256.0));
  }
  // max(a, b) here is b unless a is greater, as std::max(b, a).
  const __m256d height = _mm256_max_pd(
      _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(46.0), V), V),
                                  _mm256_set1_pd(8.0)),
                    N),
      one);
  __m256d l = _mm256_sub_pd(one, _mm256_div_pd(runs, height));
  if (c.partial) l = _mm256_mul_pd(l, baseCaught);
  const __m256d heat =
      _mm256_mul_pd(_mm256_max_pd(l, _mm256_mul_pd(h, o)),
                    _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.9), V), _mm256_set1_pd(0.55)));
  const int drawn =
      _mm256_movemask_pd(_mm256_cmp_pd(heat, _mm256_set1_pd(0.18), _CMP_NLT_UQ)) & lanes;
  if (drawn != 0) auraWriteHeat4(c.pixels + c.x, rows, c.W, heat, drawn, c.heat);
}

// The leaning build's blocks of four rows of the column, from its bottom up (block b: rows
// y1 - 4b - 3 to y1 - 4b): each texel's tests (in the body or beyond the reach, its sample
// outside the window, or the sample cold), noise and shade four at a time, with the same double
// operations as the build's texel by texel walk, which takes the rows above the last block.
__attribute__((target("avx2"))) void auraLeanColumnAvx2(const AuraColumnShade& c, int count) {
  const int wh = c.y1 - c.y0 + 1;
  const float* const column = c.distance + std::size_t(c.x - c.x0) * std::size_t(wh);
  const std::uint16_t* const columnRuns = c.runs + std::size_t(c.x - c.x0) * std::size_t(wh);
  const __m256d zero = _mm256_setzero_pd(), two = _mm256_set1_pd(2.0);
  const __m256d reach = _mm256_set1_pd(c.reach);
  const __m256d lx = _mm256_set1_pd(c.leanX), ly = _mm256_set1_pd(c.leanY);
  const __m256d five = _mm256_set1_pd(5.0), tallest = _mm256_set1_pd(c.tallest);
  const __m128i none = _mm_setzero_si128(), oddBit = _mm_set1_epi32(1);
  const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
  auto laneMask = [laneBits](int bits) {
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), laneBits), laneBits);
  };
  const __m128i x = _mm_set1_epi32(c.x), x0 = _mm_set1_epi32(c.x0), y0 = _mm_set1_epi32(c.y0);
  const __m128i belowX = _mm_set1_epi32(c.x0 - 1), pastX = _mm_set1_epi32(c.x1 + 1);
  const __m128i belowY = _mm_set1_epi32(c.y0 - 1), pastY = _mm_set1_epi32(c.y1 + 1);
  const __m128i lastRow = _mm_set1_epi32(c.y1);
  const __m128i rows = _mm_set1_epi32(wh), lanes = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i ownColumn = _mm_sub_epi32(x, x0);
  for (int b = 0; b < count; ++b) {
    const int top = c.y1 - 4 * b - 3;  // lane 0's row
    const std::size_t at = std::size_t(top - c.y0);
    const __m256d S = _mm256_cvtps_pd(_mm_loadu_ps(column + at));
    // Not (S == 0 || S > reach).
    const __m256d nearMask =
        _mm256_and_pd(_mm256_cmp_pd(S, zero, _CMP_NEQ_UQ), _mm256_cmp_pd(S, reach, _CMP_NGT_UQ));
    if (_mm256_movemask_pd(nearMask) == 0) continue;
    const __m128i dx = _mm256_cvtpd_epi32(auraRoundHalfAway(_mm256_mul_pd(lx, S)));
    const __m128i dy = _mm256_cvtpd_epi32(auraRoundHalfAway(_mm256_mul_pd(ly, S)));
    const __m128i near = laneMask(_mm256_movemask_pd(nearMask));
    const __m128i still = _mm_and_si128(_mm_cmpeq_epi32(dx, none), _mm_cmpeq_epi32(dy, none));
    const __m128i y = _mm_add_epi32(_mm_set1_epi32(top), lanes);
    const __m128i sx = _mm_add_epi32(x, dx), sy = _mm_add_epi32(y, dy);
    const __m128i inside =
        _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(sx, belowX), _mm_cmpgt_epi32(pastX, sx)),
                      _mm_and_si128(_mm_cmpgt_epi32(sy, belowY), _mm_cmpgt_epi32(pastY, sy)));
    const __m128i sampled = _mm_andnot_si128(still, _mm_and_si128(near, inside));
    const __m128i looked = _mm_or_si128(sampled, _mm_and_si128(near, still));
    if (_mm_movemask_ps(_mm_castsi128_ps(looked)) == 0) continue;
    // The texel's own run, and its sample's distance and run where it leans.
    const __m128i ownRun =
        _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columnRuns + at)));
    const __m128i sample = _mm_and_si128(
        sampled,
        _mm_add_epi32(_mm_mullo_epi32(_mm_sub_epi32(sx, x0), rows), _mm_sub_epi32(sy, y0)));
    // (A lane that does not lean reads the window's first texel, and keeps its own.)
    const __m128i run = _mm_blendv_epi8(ownRun, auraLoad4(c.runs, sample), sampled);
    const __m256d distance = _mm256_blendv_pd(S, _mm256_cvtps_pd(auraLoad4(c.distance, sample)),
                                              _mm256_castsi256_pd(_mm256_cvtepi32_epi64(sampled)));
    const __m256d runs = _mm256_cvtepi32_pd(run);
    const __m256d coldMask = _mm256_and_pd(_mm256_cmp_pd(distance, five, _CMP_GE_OQ),
                                           _mm256_cmp_pd(runs, tallest, _CMP_GE_OQ));
    const __m128i active = _mm_andnot_si128(laneMask(_mm256_movemask_pd(coldMask)), looked);
    if (_mm_movemask_ps(_mm_castsi128_ps(active)) == 0) continue;
    // The noise: a leaning texel's at its sample; a still one's at its even row, or the mean of
    // the even rows either side of an odd one. Lanes not looked at read the column's own rows.
    const __m128i leaning = _mm_and_si128(sampled, active);
    const __m128i odd =
        _mm_andnot_si128(leaning, _mm_cmpeq_epi32(_mm_and_si128(y, oddBit), oddBit));
    const __m128i noiseColumn = _mm_blendv_epi8(ownColumn, _mm_sub_epi32(sx, x0), leaning);
    const __m128i evenRow = _mm_andnot_si128(oddBit, y);
    const __m128i noiseRow =
        _mm_sub_epi32(_mm_add_epi32(_mm_blendv_epi8(evenRow, sy, leaning), oddBit), y0);
    __m256d V = auraTexelNoise4(c, noiseColumn, noiseRow);
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(odd, active))) != 0) {
      // Even lanes read their own row again: the row after the window's last may not exist.
      const __m128i aboveRow = _mm_add_epi32(noiseRow, _mm_and_si128(odd, _mm_set1_epi32(2)));
      const __m256d above = auraTexelNoise4(c, ownColumn, aboveRow);
      V = _mm256_blendv_pd(V, _mm256_div_pd(_mm256_add_pd(V, above), two),
                           _mm256_castsi256_pd(_mm256_cvtepi32_epi64(odd)));
    }
    // A texel's run counts from its column's last flagged texel at or below it (the window's
    // bottom row when there is none).
    auraShade4(c, V, distance, runs, y, _mm_min_epi32(_mm_add_epi32(y, ownRun), lastRow),
               _mm_movemask_ps(_mm_castsi128_ps(active)));
  }
}

// A partial still build's flame texels of the column four at a time, with the same double
// operations as its texel by texel walk: the noise from the column's even rows (row y / 2 at
// even[y / 2], an odd row the mean of the rows either side), the catch at the texel and at its
// run's base row. Answers how many texels it coloured or left, a whole number of fours.
__attribute__((target("avx2"))) std::size_t auraShadePartialColumnAvx2(const AuraColumnShade& c,
                                                                       const AuraFlameTexel* texels,
                                                                       std::size_t count,
                                                                       const double* even) {
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const AuraTexelLanes t = auraTexelLanes(texels + k, even);
    auraShade4(c, t.noise, t.distance, _mm256_cvtepi32_pd(t.run), t.rows, t.baseRow, 0xF);
  }
  return k;
}

// FireAuraGlow::rimLit at four texels from their catch samples, with the same double operations:
// the lanes of `wanted` lit. The noise, sampled only where the catch leaves a texel a chance, is
// read at grid columns and rows the `at` callable gives (x, y); `rimLit` answers for texels
// outside the work window (none of a plan's).
template <typename At, typename RimLit>
__attribute__((target("avx2"))) inline int auraRimLit4(const AuraColumnShade& c,
                                                       const double* seeds, double strength,
                                                       int wanted, At at, RimLit& rimLit) {
  const __m256d lit =
      _mm256_mul_pd(_mm256_set1_pd(strength), auraCaught4(_mm256_loadu_pd(seeds), c.reveal));
  const __m256d least = _mm256_set1_pd(0.18);
  // Not (lit * 1.4501 < 0.18): only those lanes can be lit, whatever their noise.
  const int warm = wanted & _mm256_movemask_pd(_mm256_cmp_pd(
                                _mm256_mul_pd(lit, _mm256_set1_pd(1.4501)), least, _CMP_NLT_UQ));
  if (warm == 0) return 0;
  __m128i x, y;
  at(x, y);
  const __m128i inside = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(x, _mm_set1_epi32(c.x0 - 1)),
                                                     _mm_cmpgt_epi32(_mm_set1_epi32(c.x1 + 1), x)),
                                       _mm_and_si128(_mm_cmpgt_epi32(y, _mm_set1_epi32(c.y0 - 1)),
                                                     _mm_cmpgt_epi32(_mm_set1_epi32(c.y1 + 1), y)));
  if (_mm_movemask_ps(_mm_castsi128_ps(inside)) != 0xF) {
    alignas(16) std::int32_t xs[4], ys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), x);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), y);
    int shown = 0;
    for (int lane = 0; lane < 4; ++lane)
      if ((warm >> lane) & 1) shown |= rimLit(xs[lane], ys[lane], strength) ? 1 << lane : 0;
    return shown;
  }
  // The noise rows start one above the window.
  const __m256d V = auraTexelNoise4(c, _mm_sub_epi32(x, _mm_set1_epi32(c.x0)),
                                    _mm_sub_epi32(y, _mm_set1_epi32(c.y0 - 1)));
  const __m256d shown = _mm256_mul_pd(
      lit, _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.9), V), _mm256_set1_pd(0.55)));
  return warm & _mm256_movemask_pd(_mm256_cmp_pd(shown, least, _CMP_GE_OQ));
}

// The grid columns and rows of four outline texels from their indices: a row is the index over
// the grid's width, rounded down (exact: the quotient is at least 1 / W short of the next whole
// number, far more than its rounding).
struct AuraOutlineAt {
  const std::uint32_t* t;
  int W;
  __attribute__((target("avx2"))) void operator()(__m128i& x, __m128i& y) const {
    const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    y = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(index), _mm256_set1_pd(double(W))));
    x = _mm_sub_epi32(index, _mm_mullo_epi32(y, _mm_set1_epi32(W)));
  }
};

// The grid columns and rows of four ring texels.
struct AuraRingAt {
  const AuraRingTexel* r;
  __attribute__((target("avx2"))) void operator()(__m128i& x, __m128i& y) const {
    x = _mm_setr_epi32(r[0].x, r[1].x, r[2].x, r[3].x);
    y = _mm_setr_epi32(r[0].y, r[1].y, r[2].y, r[3].y);
  }
};

// A partial build's rim four texels at a time, from the catch samples of its outline and ring
// texels: the outline texels still clear that are lit, then the lit ring texels. `rimLit`
// answers for the last few of each list.
template <typename RimLit>
__attribute__((target("avx2"))) void auraLightRimAvx2(
    const AuraColumnShade& c, const std::vector<std::uint32_t>& outline, const double* outlineCatch,
    const std::vector<AuraRingTexel>& rings, const double* ringCatch, std::uint32_t outlineColour,
    const std::uint32_t ringColours[2], RimLit rimLit) {
  std::uint32_t* const pixels = c.pixels;
  std::size_t k = 0;
  for (; k + 4 <= outline.size(); k += 4) {
    const std::uint32_t* const t = outline.data() + k;
    int clear = 0;
    for (int lane = 0; lane < 4; ++lane) clear |= pixels[t[lane]] == 0 ? 1 << lane : 0;
    if (clear == 0) continue;
    const int lit = auraRimLit4(c, outlineCatch + k, 0.6, clear, AuraOutlineAt{t, c.W}, rimLit);
    for (int lane = 0; lane < 4; ++lane)
      if ((lit >> lane) & 1) pixels[t[lane]] = outlineColour;
  }
  for (; k < outline.size(); ++k) {
    const std::uint32_t t = outline[k];
    if (pixels[t] == 0 && rimLit(int(t) % c.W, int(t) / c.W, 0.6)) pixels[t] = outlineColour;
  }
  k = 0;
  for (; k + 4 <= rings.size(); k += 4) {
    const AuraRingTexel* const r = rings.data() + k;
    const int lit = auraRimLit4(c, ringCatch + k, 0.8, 0xF, AuraRingAt{r}, rimLit);
    for (int lane = 0; lane < 4; ++lane)
      if ((lit >> lane) & 1) pixels[r[lane].index] = ringColours[r[lane].ring == 1 ? 0 : 1];
  }
  for (; k < rings.size(); ++k) {
    const AuraRingTexel& r = rings[k];
    if (rimLit(r.x, r.y, 0.8)) pixels[r.index] = ringColours[r.ring == 1 ? 0 : 1];
  }
}
#endif

}  // namespace

FireAuraGlow::Geometry FireAuraGlow::geometryFor(int n) {
  Geometry g{};
  g.n = n;
  g.b = fireRoundHalfAway(16.0 * n / 256);
  g.c = fireRoundHalfAway(72.0 * n / 256);
  g.W = n + 2 * g.b;
  g.H = n + g.c + 1;
  g.margin = int(std::ceil(54.0 * n / 256 + 8));
  return g;
}

FireAuraGlow::FireAuraGlow(SpriteAnimationGroupBase* body, double duration, Options options)
    : body_(body), duration_(duration), options_(std::move(options)) {
  setPriority(1);
}

struct FireAuraGlow::Plan {
  Geometry geo{};
  // The work window: every texel a build can write lies inside it.
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  // The field, once an aura leant on the plan: over the work window alone, column by column as
  // a leaning build walks it, each texel's distance and its run above its column's last flagged
  // texel (0 on a flagged texel, which is all a leaning build reads of the flags).
  std::unique_ptr<const AuraField> field;
  // The flame texels and rings, which the same mask's plan with the field shares rather than
  // copies.
  struct Flame {
    std::vector<AuraFlameTexel> texels;
    std::vector<std::uint32_t> columns;  // per window column its first flame texel, and the end
    std::vector<std::uint32_t> outline;
    std::vector<AuraRingTexel> rings;
    // The catch noise's sample at each outline and ring texel, which does not move with time:
    // a partial build's rim reads it rather than sampling the lattice.
    std::vector<double> outlineCatch, ringCatch;
  };
  std::shared_ptr<const Flame> flame;

  std::size_t bytes() const {
    return (field ? field->bytes() : 0) + flame->texels.capacity() * sizeof(AuraFlameTexel) +
           (flame->columns.capacity() + flame->outline.capacity()) * sizeof(std::uint32_t) +
           flame->rings.capacity() * sizeof(AuraRingTexel) +
           (flame->outlineCatch.capacity() + flame->ringCatch.capacity()) * sizeof(double);
  }
};

namespace {

// Keyed by the mask's owner, which the weak reference keeps from being reused while the entry
// stays: a new mask never finds an older mask's plan.
struct KeptPlan {
  std::weak_ptr<const fx::GlowMask> mask;
  std::shared_ptr<const void> plan;  // null for a mask only remembered
  std::size_t bytes = 0;
  long uses = 0;
};

// Never destroyed, as the kept buffers.
std::vector<KeptPlan>& keptPlanList() {
  static auto* kept = new std::vector<KeptPlan>;
  return *kept;
}

std::size_t keptAuraBufferBytes() {
  std::size_t total = 0;
  for (const KeptAuraBuffers& k : keptAuraBuffers())
    for (const auto& frame : k.frames) total += frame.capacity() * sizeof(std::uint32_t);
  return total;
}

// Plans of a battle's frames' masks and the frames its auras drew: the next battle warms its own
// (its art, decoded anew, has masks of its own). The field store goes with its fields
// (dropFields), as the last battle closes.
struct KeptAuraEntries {
  CacheRegistry::Handle plans =
      CacheRegistry::add({.name = "aura plans",
                          .limit = FireAuraGlow::kKeptPlanBytes,
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return FireAuraGlow::keptPlanBytes(); },
                          .release = [] { FireAuraGlow::forgetKeptPlans(); }});
  CacheRegistry::Handle frames =
      CacheRegistry::add({.name = "aura frames",
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return keptAuraBufferBytes(); },
                          .release = [] { FireAuraGlow::dropKeptFrames(); }});
  CacheRegistry::Handle fields =
      CacheRegistry::add({.name = "aura field store",
                          .kind = CacheRegistry::Kind::reserve,
                          .limit = FireAuraGlow::kFieldStoreBytes,
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return FireAuraGlow::fieldStoreBytes(); },
                          .release = [] { FireAuraGlow::dropFields(); }});
};
void registerKeptAuraEntries() {
  static const KeptAuraEntries entries;
}

}  // namespace

std::size_t FireAuraGlow::keptPlans() {
  const auto& kept = keptPlanList();
  return std::size_t(
      std::count_if(kept.begin(), kept.end(), [](const KeptPlan& k) { return bool(k.plan); }));
}

std::size_t FireAuraGlow::keptPlanBytes() {
  std::size_t total = 0;
  for (const KeptPlan& k : keptPlanList()) total += k.plan ? k.bytes : 0;
  return total;
}

namespace {
long plansForNewMasks = 0;
long framesMadeFresh = 0;
}  // namespace

long FireAuraGlow::plansMadeForNewMasks() {
  return plansForNewMasks;
}

void FireAuraGlow::forgetKeptPlans() {
  keptPlanList().clear();
}

void FireAuraGlow::reserveFieldStore() {
  registerKeptAuraEntries();
  auto& store = fieldStore();
  std::lock_guard lock(store.mutex);
  store.letGo = false;
  store.arena.map(kFieldStoreBytes);
}

std::size_t FireAuraGlow::fieldStoreBytes() {
  auto& store = fieldStore();
  std::lock_guard lock(store.mutex);
  return store.arena.size();
}

std::size_t FireAuraGlow::fieldStoreFreeBytes() {
  auto& store = fieldStore();
  std::lock_guard lock(store.mutex);
  return store.arena.freeBytes();
}

void FireAuraGlow::dropFields() {
  for (KeptPlan& k : keptPlanList()) {
    if (!k.plan) continue;
    const auto& plan = *std::static_pointer_cast<const Plan>(k.plan);
    if (!plan.field) continue;
    // The same mask's plan as made without the field.
    auto without = std::make_shared<Plan>();
    without->geo = plan.geo;
    without->x0 = plan.x0;
    without->x1 = plan.x1;
    without->y0 = plan.y0;
    without->y1 = plan.y1;
    without->flame = plan.flame;
    k.bytes = without->bytes();
    k.plan = std::move(without);
  }
  auto& store = fieldStore();
  std::lock_guard lock(store.mutex);
  // An aura its battle's close has yet to destroy may still hold one.
  store.letGo = !store.arena.unmapIfUnused();
}

long FireAuraGlow::framesMade() {
  return framesMadeFresh;
}

void FireAuraGlow::dropKeptFrames() {
  keptAuraBuffers().clear();
}

bool FireAuraGlow::warmPlan(const std::shared_ptr<const fx::GlowMask>& mask) {
  if (!mask || mask->cells <= 0) return false;
  registerKeptAuraEntries();
  // Both fighters can burn at once: two auras' frames of the grid, their pages in.
  const Geometry g = geometryFor(mask->cells);
  const std::size_t cells = std::size_t(g.W) * std::size_t(g.H);
  auto& all = keptAuraBuffers();
  for (long have = std::count_if(all.begin(), all.end(),
                                 [&](const KeptAuraBuffers& k) {
                                   return k.w == g.W && k.frames[0].size() == cells &&
                                          k.frames[1].size() == cells;
                                 });
       have < 2 && all.size() < kKeptAuraBuffers; ++have) {
    KeptAuraBuffers kept;
    kept.w = g.W;
    for (auto& frame : kept.frames) frame.assign(cells, 0u);
    all.push_back(std::move(kept));
  }
  std::size_t count = 0, bytes = 0;
  for (const KeptPlan& k : keptPlanList()) {
    if (!k.plan || k.mask.expired()) continue;
    if (!k.mask.owner_before(mask) && !mask.owner_before(k.mask)) return false;
    ++count;
    bytes += k.bytes;
  }
  // A plan the bound would not keep is no use made early.
  if (count + 1 > kKeptPlanCount || bytes >= kKeptPlanBytes) return false;
  planFor(mask, false);
  return true;
}

std::shared_ptr<const FireAuraGlow::Plan> FireAuraGlow::planFor(
    const std::shared_ptr<const fx::GlowMask>& mask, bool withField) {
  registerKeptAuraEntries();
  auto& kept = keptPlanList();
  auto same = [&](const KeptPlan& k) {
    return !k.mask.owner_before(mask) && !mask.owner_before(k.mask) && !k.mask.expired();
  };
  auto entry = std::find_if(kept.begin(), kept.end(), same);
  std::shared_ptr<const Plan> withoutField;
  if (entry != kept.end()) {
    ++entry->uses;
    if (entry->plan) {
      auto found = std::static_pointer_cast<const Plan>(entry->plan);
      if (!withField || found->field) return found;
      // Made without the field: the plan with it takes its place.
      withoutField = std::move(found);
      entry->plan.reset();
      entry->bytes = 0;
    }
  }
  if (!withoutField) ++plansForNewMasks;
  std::shared_ptr<const Plan> plan = buildPlan(*mask, withField, withoutField.get());
  withoutField.reset();
  std::erase_if(kept, [](const KeptPlan& k) { return k.mask.expired(); });
  entry = std::find_if(kept.begin(), kept.end(), same);
  if (entry == kept.end()) {
    if (kept.size() >= kPlanHistory) {
      // The oldest remembered mask without a plan makes room.
      const auto old =
          std::find_if(kept.begin(), kept.end(), [](const KeptPlan& k) { return !k.plan; });
      if (old != kept.end()) kept.erase(old);
    }
    kept.push_back({mask, nullptr, 0, 1});
    entry = std::prev(kept.end());
  }
  // Room for the plan: within both bounds, or by taking the place of the least used plan when
  // that one was asked for less.
  const std::size_t bytes = plan->bytes();
  std::size_t count = 0, total = 0;
  for (const KeptPlan& k : kept)
    if (k.plan) {
      ++count;
      total += k.bytes;
    }
  while (count > 0 && (count + 1 > kKeptPlanCount || total + bytes > kKeptPlanBytes)) {
    KeptPlan* least = nullptr;
    for (KeptPlan& k : kept)
      if (k.plan && (!least || k.uses < least->uses)) least = &k;
    if (!least || least->uses >= entry->uses) return plan;
    least->plan.reset();
    total -= least->bytes;
    --count;
  }
  entry->plan = plan;
  entry->bytes = bytes;
  return plan;
}

FireAuraGlow::~FireAuraGlow() {
  // Nothing may show a frame once it is handed on.
  image_ = QImage();
  const int W = geo_.W;
  const std::size_t cells = std::size_t(std::max(W, 0)) * std::size_t(std::max(geo_.H, 0));
  if (W <= 0) return;
  KeptAuraBuffers kept;
  for (std::size_t k = 0; k < frames_.size(); ++k) {
    Frame& f = frames_[k];
    if (f.w != W || f.pixels.size() != cells) continue;
    clearWindow(f.pixels, W, f.x0, f.x1, f.y0, f.y1, 0u);
    kept.frames[k] = std::move(f.pixels);
  }
  if (kept.frames[0].empty() && kept.frames[1].empty()) return;
  kept.w = W;
  auto& all = keptAuraBuffers();
  all.push_back(std::move(kept));
  if (all.size() > kKeptAuraBuffers) all.erase(all.begin());
}

bool FireAuraGlow::takeKeptBuffers(std::size_t cells, int W) {
  auto& all = keptAuraBuffers();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->w != W || (it->frames[0].size() != cells && it->frames[1].size() != cells)) continue;
    for (std::size_t k = 0; k < frames_.size(); ++k) {
      frames_[k] = Frame{};
      if (it->frames[k].size() != cells) continue;
      frames_[k].pixels = std::move(it->frames[k]);
      frames_[k].w = W;
    }
    all.erase(std::next(it).base());
    return true;
  }
  return false;
}

void FireAuraGlow::update(double dt) {
  age_ += dt;
  if (options_.dynamic) trackMotion(dt);
  if (!stopTime_ && options_.isActive && !options_.isActive())
    stopTime_ = std::min(duration_, age_ + 0.35);
  if (age_ >= end()) {
    removeFromParent();
    return;
  }
  if (stepsThisFrame_ >= fx::simPhaseBudget(fx::fxHostOf(this))) return;
  if (!distanceReady_) {
    buildTimer_ += dt;
    if (buildTimer_ < 1.0 / 30 || sink_.pending()) return;
    buildTimer_ = 0;
    auto* body = body_.get();
    const Sprite* frame = body ? body->currentSprite() : nullptr;
    if (!frame || frame->isNull()) return;
    const int n = fireRoundHalfAway(frame->source().width());
    auto mask = fx::GlowMask::cached(*frame, n);
    if (!mask) {
      // Masks of the whole animation, so that its later frames are found at once.
      if (const auto* ticker = body->ticker(); ticker && ticker->animation())
        for (const auto& f : ticker->animation()->frames()) fx::GlowMask::forSprite(f.sprite, n);
      mask = fx::GlowMask::forSprite(*frame, n);
    }
    if (!mask || mask->cells <= 0) return;
    mask_ = std::move(mask);
    ++stepsThisFrame_;
    buildDistance();
    distanceReady_ = true;
  } else if (!sink_.pending()) {
    distanceReady_ = false;
    ++stepsThisFrame_;
    buildFlame();
  }
}

void FireAuraGlow::trackMotion(double dt) {
  auto* body = body_.get();
  if (!body) return;
  const QTransform t = body->absoluteTransform();
  const double x = t.dx(), y = t.dy();
  if (!hasPosition_) {
    hasPosition_ = true;
    lastX_ = x;
    lastY_ = y;
    return;
  }
  if (!(dt > 0)) return;
  const double velX = (x - lastX_) / dt, velY = (y - lastY_) / dt;
  lastX_ = x;
  lastY_ = y;
  const double det = t.m11() * t.m22() - t.m12() * t.m21();
  const double w = body->size().width();
  if (det != 0 && w > 0) {
    // QTransform maps row vectors: (x, y) -> (x m11 + y m21, x m12 + y m22).
    const double localX = (velX * t.m22() - velY * t.m21()) / det / w;
    const double localY = (-velX * t.m12() + velY * t.m11()) / det / w;
    const double k = 1 - std::exp(-10 * dt);
    vx_ += (localX - vx_) * k;
    vy_ += (localY - vy_) * k;
  }
  leanX_ = std::clamp(0.15 * vx_, -0.7, 0.7);
  leanY_ = std::clamp(0.1 * vy_, -0.4, 0.4);
  if (std::abs(leanX_) < 0.01) leanX_ = 0;
  if (std::abs(leanY_) < 0.01) leanY_ = 0;
}

double FireAuraGlow::noise(int x, int y) const {
  static const float* const lattice41 = fireLattice(41).data();
  static const float* const lattice42 = fireLattice(42).data();
  const std::size_t column = std::size_t(x - windowX0_), row = std::size_t(y - windowY0_ + 1);
  if (column < noiseColumns_.size() && row < noiseRows_.size()) {
    const auto& c = noiseColumns_[column];
    const auto& r = noiseRows_[row];
    return 0.65 * fireLatticeNoise(lattice41, c[0], r[0]) +
           0.35 * fireLatticeNoise(lattice42, c[1], r[1]);
  }
  return 0.65 * fireLatticeNoise(lattice41, x / 9.0, y / 11.0 + phaseA_) +
         0.35 * fireLatticeNoise(lattice42, x / 4.0, y / 5.0 + phaseB_);
}

double FireAuraGlow::caught(int x, int y) const {
  static const float* const lattice43 = fireLattice(43).data();
  const std::size_t column = std::size_t(x - windowX0_), row = std::size_t(y - windowY0_);
  const double seed = column < catchColumns_.size() && row < catchRows_.size()
                          ? fireLatticeNoise(lattice43, catchColumns_[column], catchRows_[row])
                          : fireLatticeNoise(lattice43, x / 7.0, y / 7.0);
  const double seedNoise = std::clamp((seed - 0.3) / 0.4, 0.0, 1.0);
  const double k = std::clamp((1.5 * reveal_ - seedNoise) / 0.5, 0.0, 1.0);
  return 1 - (1 - k) * (1 - k);
}

bool FireAuraGlow::rimLit(int x, int y, double strength) const {
  if (!partial_) return true;
  const double lit = strength * caught(x, y);
  // The noise's factor is at most 1.45 (the noise is at most 1): a texel that has not caught
  // enough stays unlit whatever its noise, which is then not sampled.
  if (lit * 1.4501 < 0.18) return false;
  return lit * (0.9 * noise(x, y) + 0.55) >= 0.18;
}

void FireAuraGlow::buildDistance() {
  if (!ignitionStart_) ignitionStart_ = age_;
  // A body holding its frame keeps its plan.
  if (plan_ && mask_ == distanceMask_) return;
  // A leaning aura's flame build would ask for the field at once: one plan made, not two.
  plan_ = planFor(mask_, options_.dynamic && (leanX_ != 0 || leanY_ != 0));
  distanceMask_ = mask_;
  const Geometry g = plan_->geo;
  const bool firstBuild = frames_[0].pixels.empty() && frames_[1].pixels.empty();
  geo_ = g;
  if (firstBuild) takeKeptBuffers(std::size_t(g.W) * std::size_t(g.H), g.W);
}

std::unique_ptr<FireAuraGlow::Plan> FireAuraGlow::buildPlan(const fx::GlowMask& mask,
                                                            bool withField, const Plan* flameOf) {
  auto plan = std::make_unique<Plan>();
  Plan& p = *plan;
  const Geometry g = geometryFor(mask.cells);
  p.geo = g;
  const std::size_t cells = std::size_t(g.W) * std::size_t(g.H);
  // The whole grid's field while the plan is made, in buffers kept from one plan to the next: a
  // plan made in a frame would otherwise fault in fresh pages of both.
  thread_local std::vector<float> distance;
  thread_local std::vector<std::uint8_t> flags;
  distance.assign(cells, 10000.f);
  flags.assign(cells, 0);

  // Two columns out, so that tongues stand beside thin limbs as well as on them.
  const AuraBodyBounds body =
      auraBodyOnGrid(mask, {g.n, g.b, g.c, g.W, g.H}, distance.data(), flags.data());
  const int minX = body.x0, maxX = body.x1, minY = body.y0, maxY = body.y1;
  if (maxX >= 0) {
    p.x0 = std::max(minX - g.margin, 0);
    p.x1 = std::min(g.W - 1, maxX + g.margin);
    p.y0 = std::max(minY - g.margin, 0);
    p.y1 = std::min(g.H - 1, maxY + g.margin);
    auraChamferWindow(distance.data(), {g.W, g.H, p.x0, p.x1, p.y0, p.y1});
  }
  if (flameOf) {
    p.flame = flameOf->flame;
  } else {
    planFlame(p, mask, distance.data(), flags.data());
  }
  // Only a leaning build reads the field once the flame is planned.
  if (withField) {
    const int wh = p.y1 - p.y0 + 1;
    const std::size_t window =
        std::size_t(std::max(p.x1 - p.x0 + 1, 0)) * std::size_t(std::max(wh, 0));
    auto field = std::make_unique<AuraField>(window);
    auraWindowColumns(distance.data(), flags.data(), {g.W, g.H, p.x0, p.x1, p.y0, p.y1},
                      field->distance(), field->runs());
    p.field = std::move(field);
  }
  return plan;
}

void FireAuraGlow::planFlame(Plan& p, const fx::GlowMask& mask, const float* distance,
                             const std::uint8_t* flags) {
  const int W = p.geo.W, n = p.geo.n;

  const AuraFlameWindow window{
      W, p.x0, p.x1, p.y0, p.y1, 54.0 * n / 256 + 6, std::max(1.0, 54.0 * n / 256) + 1};
  auto flame = std::make_shared<Plan::Flame>();
  findAuraFlameTexels(distance, flags, window, flame->texels, flame->columns);

  // The outline just outside the body, and the two rings of the body's own edge.
  findAuraRingTexels(mask, {n, p.geo.b, p.geo.c, W, p.geo.H}, flame->outline, flame->rings);
  // As FireAuraGlow::caught samples it.
  const float* const lattice43 = fireLattice(43).data();
  auto catchAt = [lattice43](int x, int y) {
    return fireLatticeNoise(lattice43, fireNoiseAxis(x / 7.0), fireNoiseAxis(y / 7.0));
  };
  flame->outlineCatch.reserve(flame->outline.size());
  for (const std::uint32_t t : flame->outline)
    flame->outlineCatch.push_back(catchAt(int(t) % W, int(t) / W));
  flame->ringCatch.reserve(flame->rings.size());
  for (const AuraRingTexel& r : flame->rings) flame->ringCatch.push_back(catchAt(r.x, r.y));
  flame->texels.shrink_to_fit();
  flame->columns.shrink_to_fit();
  flame->outline.shrink_to_fit();
  flame->rings.shrink_to_fit();
  p.flame = std::move(flame);
}

void FireAuraGlow::buildFlame() {
  const fx::GlowMask& mask = *mask_;
  const Geometry g = geometryFor(mask.cells);
  if (!ignitionStart_) ignitionStart_ = age_;
  if (!plan_ || plan_->geo.W != g.W || plan_->geo.H != g.H) return;  // built for another n
  // A leaning build reads the distance field, which a plan carries only once an aura leant on it.
  const bool leaning = options_.dynamic && (leanX_ != 0 || leanY_ != 0);
  if (leaning && !plan_->field) plan_ = planFor(mask_, true);
  const Plan& p = *plan_;
  const int W = g.W, n = g.n;
  phaseA_ = 2.6 * age_;
  phaseB_ = 4.2 * age_;
  const double ignite = std::clamp((age_ - *ignitionStart_) / 0.45, 0.0, 1.0);
  const double fade = std::clamp((end() - age_) / 0.35, 0.0, 1.0);
  reveal_ = std::min(ignite, fade);
  partial_ = reveal_ < 1;

  // The frame the image does not show. Its last build's window holds all it wrote.
  Frame& frame = frames_[std::size_t(back_)];
  const std::size_t cells = std::size_t(W) * std::size_t(g.H);
  if (frame.pixels.size() != cells || frame.w != W) {
    framesMadeFresh += frame.pixels.capacity() < cells;
    frame.pixels.assign(cells, 0);
    frame.w = W;
  } else if (frame.x1 >= frame.x0) {
    const std::size_t span = std::size_t(frame.x1 - frame.x0 + 1);
    for (int y = frame.y0; y <= frame.y1; ++y)
      std::fill_n(frame.pixels.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(W)) + frame.x0,
                  span, 0u);
  }
  frame.x0 = p.x0;
  frame.x1 = p.x1;
  frame.y0 = p.y0;
  frame.y1 = p.y1;
  std::uint32_t* const pixels = frame.pixels.data();
  // Premultiplied as the raster engine's conversion of the straight colour would be.
  // The seven colours a build writes, recoloured and premultiplied once a build rather than once a
  // texel (the recolouring maps each colour to the same colour every time).
  auto shown = [&](std::uint32_t argb) {
    if (options_.recolor) argb = options_.recolor(argb);
    return qPremultiply(argb);
  };
  const std::uint32_t heatShown[4] = {shown(kHeatColours[0]), shown(kHeatColours[1]),
                                      shown(kHeatColours[2]), shown(kHeatColours[3])};
  const std::uint32_t outlineShown = shown(kFireOutline);
  const std::uint32_t ringShown[2] = {shown(kOuterRing), shown(kInnerRing)};

  // The noise of one texel, on lattices looked up once a build rather than once a sample, and
  // with each column's and each row's part of the lattice sums worked out once.
  const float* const lattice41 = fireLattice(41).data();
  const float* const lattice42 = fireLattice(42).data();
  noiseColumns_.resize(std::size_t(std::max(p.x1 - p.x0 + 1, 0)));
  // Odd rows average the rows either side, one beyond the window at its ends.
  noiseRows_.resize(std::size_t(std::max(p.y1 - p.y0 + 3, 0)));
  for (int x = p.x0; x <= p.x1; ++x)
    noiseColumns_[std::size_t(x - p.x0)] = {fireNoiseAxis(x / 9.0), fireNoiseAxis(x / 4.0)};
  for (int y = p.y0 - 1; y <= p.y1 + 1; ++y)
    noiseRows_[std::size_t(y - p.y0 + 1)] = {fireNoiseAxis(y / 11.0 + phaseA_),
                                             fireNoiseAxis(y / 5.0 + phaseB_)};
  windowX0_ = p.x0;
  windowY0_ = p.y0;
  // Only a partial build asks what has caught.
  catchColumns_.clear();
  catchRows_.clear();
  if (partial_) {
    for (int x = p.x0; x <= p.x1; ++x) catchColumns_.push_back(fireNoiseAxis(x / 7.0));
    for (int y = p.y0; y <= p.y1; ++y) catchRows_.push_back(fireNoiseAxis(y / 7.0));
    catchRowCells_.resize(catchRows_.size());
    catchRowFractions_.resize(catchRows_.size());
    for (std::size_t r = 0; r < catchRows_.size(); ++r) {
      catchRowCells_[r] = std::int32_t(catchRows_[r].i0);
      catchRowFractions_[r] = catchRows_[r].s;
    }
  }
  // The shade's inputs for the four-at-a-time column walks.
  AuraColumnShade columnShade{};
  columnShade.x0 = p.x0;
  columnShade.x1 = p.x1;
  columnShade.y0 = p.y0;
  columnShade.y1 = p.y1;
  columnShade.catchLattice = fireLattice(43).data();
  columnShade.catchRowCells = catchRowCells_.data();
  columnShade.catchRowFractions = catchRowFractions_.data();
  columnShade.partial = partial_;
  columnShade.reveal = reveal_;
  columnShade.N = n / 256.0;
  columnShade.n = n;
  columnShade.W = W;
  columnShade.heat = heatShown;
  columnShade.pixels = pixels;
  // The noise's columns and rows as lattice cells and fractions, for the four-lane reads of a
  // leaning build and of a partial build's rim.
#if defined(__x86_64__) && defined(__GNUC__)
  const bool laneNoise = (leaning || partial_) && cpuHasAvx2();
#else
  const bool laneNoise = false;
#endif
  if (laneNoise) {
    for (std::size_t k = 0; k < 2; ++k) {
      noiseColumnCells_[k].resize(noiseColumns_.size());
      noiseColumnFractions_[k].resize(noiseColumns_.size());
      for (std::size_t c = 0; c < noiseColumns_.size(); ++c) {
        noiseColumnCells_[k][c] = std::int32_t(noiseColumns_[c][k].i0);
        noiseColumnFractions_[k][c] = noiseColumns_[c][k].s;
      }
      noiseRowCells_[k].resize(noiseRows_.size());
      noiseRowFractions_[k].resize(noiseRows_.size());
      for (std::size_t r = 0; r < noiseRows_.size(); ++r) {
        noiseRowCells_[k][r] = std::int32_t(noiseRows_[r][k].i0);
        noiseRowFractions_[k][r] = noiseRows_[r][k].s;
      }
      columnShade.lattices[k] = k == 0 ? lattice41 : lattice42;
      columnShade.noiseColumnCells[k] = noiseColumnCells_[k].data();
      columnShade.noiseColumnFractions[k] = noiseColumnFractions_[k].data();
      columnShade.noiseRowCells[k] = noiseRowCells_[k].data();
      columnShade.noiseRowFractions[k] = noiseRowFractions_[k].data();
    }
  }
  auto texelNoise = [&](int x, int y) {
    const auto& c = noiseColumns_[std::size_t(x - p.x0)];
    const auto& r = noiseRows_[std::size_t(y - p.y0 + 1)];
    return 0.65 * fireLatticeNoise(lattice41, c[0], r[0]) +
           0.35 * fireLatticeNoise(lattice42, c[1], r[1]);
  };
  // One column's noise rows: an odd row averages the even rows on either side, and each even
  // row serves the odd rows above and below it, so every even row is sampled once.
  struct ColumnNoise {
    int row[2] = {-1, -1};
    double value[2] = {0, 0};
    int next = 0;
  };
  auto rowNoise = [&](ColumnNoise& memo, int x, int y) {
    if (memo.row[0] == y) return memo.value[0];
    if (memo.row[1] == y) return memo.value[1];
    const double v = texelNoise(x, y);
    memo.row[memo.next] = y;
    memo.value[memo.next] = v;
    memo.next ^= 1;
    return v;
  };
  auto pairNoise = [&](ColumnNoise& memo, int x, int y) {
    return (y % 2 == 0) ? rowNoise(memo, x, y)
                        : (rowNoise(memo, x, y - 1) + rowNoise(memo, x, y + 1)) / 2;
  };
  // A column's base catch, recomputed only when its base row changes.
  struct ColumnCatch {
    int row = -1;
    double value = 0;
  };
  auto shade = [&](std::size_t i, int x, int y, double S, int run, int baseRow, double V,
                   ColumnCatch& base) {
    const double h = 1 - S / 5;
    double o = 1, N = n / 256.0;
    if (partial_) {
      if (base.row != baseRow) {
        base.value = caught(x, baseRow);
        base.row = baseRow;
      }
      o = h > 0 ? caught(x, y) : 0;
      N = base.value * n / 256;
    }
    const double height = std::max(1.0, (46 * V * V + 8) * N);
    double l = 1 - run / height;
    if (partial_) l *= base.value;
    const double heat = std::max(h * o, l) * (0.9 * V + 0.55);
    if (heat < 0.18) return;
    pixels[i] = heat < 0.35   ? heatShown[0]
                : heat < 0.6  ? heatShown[1]
                : heat < 0.95 ? heatShown[2]
                              : heatShown[3];
  };

  if (!leaning) {
    // Each column's even noise rows from the one below its lowest flame texel to the one above
    // its highest, four at a time; an odd row is the mean of the even rows either side.
    const int evenFrom = p.y0 & ~1, evenTo = (p.y1 + 1) & ~1;
    const int evenRows = std::max((evenTo - evenFrom) / 2 + 1, 0);
    for (int k = 0; k < 2; ++k) {
      evenRowTop_[std::size_t(k)].resize(std::size_t(evenRows));
      evenRowBottom_[std::size_t(k)].resize(std::size_t(evenRows));
      evenRowFraction_[std::size_t(k)].resize(std::size_t(evenRows));
      for (int m = 0; m < evenRows; ++m) {
        const FireNoiseAxis& r =
            noiseRows_[std::size_t(evenFrom + 2 * m - p.y0 + 1)][std::size_t(k)];
        evenRowTop_[std::size_t(k)][std::size_t(m)] = std::int32_t(r.i0 * 256);
        evenRowBottom_[std::size_t(k)][std::size_t(m)] = std::int32_t(r.i1 * 256);
        evenRowFraction_[std::size_t(k)][std::size_t(m)] = r.s;
      }
    }
    const AuraNoiseRows rows{{evenRowTop_[0].data(), evenRowTop_[1].data()},
                             {evenRowBottom_[0].data(), evenRowBottom_[1].data()},
                             {evenRowFraction_[0].data(), evenRowFraction_[1].data()}};
    const float* const lattices[2] = {lattice41, lattice42};
#if defined(__x86_64__) && defined(__GNUC__)
    auto* const columnNoise = cpuHasAvx2() ? auraColumnNoiseAvx2 : auraColumnNoisePlain;
#else
    auto* const columnNoise = auraColumnNoisePlain;
#endif
#if defined(__x86_64__) && defined(__GNUC__)
    const bool partialShaded = partial_ && cpuHasAvx2();
#endif
    columnNoise_.resize(std::size_t(evenRows));
    for (int x = p.x0; x <= p.x1; ++x) {
      ColumnCatch base;
      const std::size_t column = std::size_t(x - p.x0);
      const std::uint32_t k0 = p.flame->columns[column], k1 = p.flame->columns[column + 1];
      if (k0 == k1) continue;
      // Bottom up: the first texel is the lowest.
      const int lowest = p.flame->texels[k1 - 1].y, highest = p.flame->texels[k0].y;
      const int from = (lowest & ~1) - evenFrom, to = ((highest + 1) & ~1) - evenFrom;
      const FireNoiseAxis axes[2] = {noiseColumns_[column][0], noiseColumns_[column][1]};
      columnNoise(lattices, axes, rows, from / 2, (to - from) / 2 + 1, columnNoise_.data());
      const double* const even = columnNoise_.data() - (from + evenFrom) / 2;
      if (!partial_) {
        auraShadeColumn(p.flame->texels.data() + k0, k1 - k0, even, n / 256.0, heatShown,
                        pixels + x, W);
        continue;
      }
      std::uint32_t k = k0;
#if defined(__x86_64__) && defined(__GNUC__)
      if (partialShaded) {
        columnShade.x = x;
        columnShade.catchColumn = catchColumns_[column];
        k += std::uint32_t(
            auraShadePartialColumnAvx2(columnShade, p.flame->texels.data() + k0, k1 - k0, even));
      }
#endif
      for (; k < k1; ++k) {
        const AuraFlameTexel& t = p.flame->texels[k];
        // Rows are not negative: halved by a shift, an odd row between its halves.
        const double* const pair = even + (std::uint32_t(t.y) >> 1);
        const double V = (t.y & 1) == 0 ? pair[0] : (pair[0] + pair[1]) / 2;
        shade(std::size_t(t.y) * std::size_t(W) + std::size_t(x), x, t.y, t.distance, t.run,
              t.baseRow, V, base);
      }
    }
  } else {
    const double reach = 54.0 * n / 256 + 6;
    // A texel whose sample lies beyond the halo and at least the tallest tongue above its base
    // stays clear (its heat is not above 0), so neither its noise nor its shade is worked out.
    const double tallest = std::max(1.0, (46.0 + 8) * (n / 256.0));
    auto cold = [tallest](double S, int run) { return S >= 5 && run >= tallest; };
    // The field is the window's alone, column by column; its bounds and columns held in locals,
    // which the texels written cannot alias.
    const int x0 = p.x0, x1 = p.x1, y0 = p.y0, y1 = p.y1;
    const std::size_t wh = std::size_t(std::max(y1 - y0 + 1, 0));
    const float* const distance = p.field->distance();
    const std::uint16_t* const runs = p.field->runs();
    // Each column's whole blocks of four rows from the bottom up are worked four texels at a time
    // where AVX2 is present; the rest texel by texel.
    const int blockCount = int(wh / 4);
#if defined(__x86_64__) && defined(__GNUC__)
    const bool blocksShaded = cpuHasAvx2();
#else
    const bool blocksShaded = false;
#endif
    AuraColumnShade lean = columnShade;
    if (blocksShaded) {
      lean.distance = distance;
      lean.runs = runs;
      lean.leanX = leanX_;
      lean.leanY = leanY_;
      lean.reach = reach;
      lean.tallest = tallest;
    }
    for (int x = x0; x <= x1; ++x) {
      ColumnNoise memo;
      ColumnCatch base;
      const float* const columnDistance = distance + std::size_t(x - x0) * wh;
      const std::uint16_t* const columnRuns = runs + std::size_t(x - x0) * wh;
      int y = y1;
#if defined(__x86_64__) && defined(__GNUC__)
      if (blocksShaded) {
        lean.x = x;
        if (partial_) lean.catchColumn = catchColumns_[std::size_t(x - x0)];
        auraLeanColumnAvx2(lean, blockCount);
        y = y1 - 4 * blockCount;
      }
#endif
      for (; y >= y0; --y) {
        const int run = columnRuns[y - y0];
        // The column's last flagged texel at or below this one, which its run counts up from
        // (the window's bottom row when there is none: the run then started far above it).
        const int baseRow = y + run <= y1 ? y + run : y1;
        double S = columnDistance[y - y0];
        if (S == 0 || S > reach) continue;
        double V;
        int useRun = run;
        const int dx = fireRoundHalfAway(leanX_ * S), dy = fireRoundHalfAway(leanY_ * S);
        if (dx != 0 || dy != 0) {
          const int sx = x + dx, sy = y + dy;
          if (sx < x0 || sx > x1 || sy < y0 || sy > y1) continue;
          const std::size_t s = std::size_t(sx - x0) * wh + std::size_t(sy - y0);
          S = distance[s];
          useRun = runs[s];
          if (cold(S, useRun)) continue;
          V = texelNoise(sx, sy);
        } else {
          if (cold(S, useRun)) continue;
          V = pairNoise(memo, x, y);
        }
        shade(std::size_t(y * W + x), x, y, S, useRun, baseRow, V, base);
      }
    }
  }

  // The outline just outside the body where no flame took the texel, then the two rings of the
  // body's own edge. Every rim texel of a fully caught build is lit.
  if (!partial_) {
    for (const std::uint32_t t : p.flame->outline)
      if (pixels[t] == 0) pixels[t] = outlineShown;
    for (const AuraRingTexel& r : p.flame->rings) pixels[r.index] = ringShown[r.ring == 1 ? 0 : 1];
  } else if (laneNoise) {
#if defined(__x86_64__) && defined(__GNUC__)
    auraLightRimAvx2(columnShade, p.flame->outline, p.flame->outlineCatch.data(), p.flame->rings,
                     p.flame->ringCatch.data(), outlineShown, ringShown,
                     [this](int x, int y, double strength) { return rimLit(x, y, strength); });
#endif
  } else {
    for (const std::uint32_t t : p.flame->outline)
      if (pixels[t] == 0 && rimLit(int(t) % W, int(t) / W, 0.6)) pixels[t] = outlineShown;
    for (const AuraRingTexel& r : p.flame->rings)
      if (rimLit(r.x, r.y, 0.8)) pixels[r.index] = ringShown[r.ring == 1 ? 0 : 1];
  }

  // Read-only over the frame: nothing that holds the image can write into it.
  const QImage made(reinterpret_cast<const uchar*>(pixels), W, g.H, qsizetype(W) * 4,
                    QImage::Format_ARGB32_Premultiplied);
  sink_.deliver(made, [this, g](std::optional<QImage> image) {
    // A failed delivery keeps the last image, and the next build writes the same frame again.
    if (!image) return;
    image_ = std::move(*image);
    back_ ^= 1;
    imageN_ = g.n;
    imageB_ = g.b;
    imageC_ = g.c;
    imageW_ = g.W;
    imageH_ = g.H;
  });
}

void FireAuraGlow::render(QPainter& painter) {
  stepsThisFrame_ = 0;
  auto* body = body_.get();
  if (image_.isNull() || imageN_ == 0 || !body) return;
  const double w = body->size().width(), h = body->size().height();
  const double cw = w / imageN_, ch = h / imageN_;
  const QRectF target(QPointF(-imageB_ * cw, -imageC_ * ch),
                      QPointF((imageN_ + imageB_) * cw, (imageN_ + 1) * ch));
  // The image is mostly clear texels, which the sprite fast path skips.
  if (blitSpriteFast(painter, image_, QRectF(image_.rect()), target,
                     body->transform() * painter.deviceTransform()))
    return;
  painter.save();
  painter.setTransform(body->transform(), true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.drawImage(target, image_);
  painter.restore();
}

void FireAuraGlow::onRemove() {
  image_ = QImage();
  imageN_ = 0;
}

}  // namespace grivvet::game
