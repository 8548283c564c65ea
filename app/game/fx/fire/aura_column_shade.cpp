#include "fx/fire/aura_column_shade.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "canvas/avx2_pixels.h"
#include "canvas/bilinear_lanes.h"
#include "canvas/double_lanes.h"
#include "canvas/heat_band_lanes.h"
#include "canvas/indexed_lanes.h"

namespace grivvet::game {

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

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
  return bilinearLanes4(l, top, bottom, column, right, s, t);
}

// FireAuraGlow::caught from the catch noise at four texels.
__attribute__((target("avx2"))) inline DoubleLanes auraCaught4(__m256d seed, double reveal) {
  return auraCaughtOf(DoubleLanes(seed), reveal);
}

// The four lanes' sample, lattice 41's at 0.65 and 42's at 0.35, at window columns `column` and
// noise rows `row`.
__attribute__((target("avx2"))) inline __m256d auraTexelNoise4(const AuraColumnShade& c,
                                                               __m128i column, __m128i row) {
  __m256d v[2];
  for (int k = 0; k < 2; ++k)
    v[k] = auraLatticeNoise4(c.lattices[k], loadIndexed4(c.noiseColumnCells[k], column),
                             loadIndexed4(c.noiseColumnFractions[k], column),
                             loadIndexed4(c.noiseRowCells[k], row),
                             loadIndexed4(c.noiseRowFractions[k], row));
  return _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.65), v[0]),
                       _mm256_mul_pd(_mm256_set1_pd(0.35), v[1]));
}

// FireAuraGlow::caught at four rows of the column.
__attribute__((target("avx2"))) inline DoubleLanes auraCaughtAt4(const AuraColumnShade& c,
                                                                 __m128i rows) {
  const __m128i at = _mm_sub_epi32(rows, _mm_set1_epi32(c.y0));
  return auraCaught4(
      auraLatticeNoise4(c.catchLattice, _mm_set1_epi32(std::int32_t(c.catchColumn.i0)),
                        _mm256_set1_pd(c.catchColumn.s), loadIndexed4(c.catchRowCells, at),
                        loadIndexed4(c.catchRowFractions, at)),
      c.reveal);
}

// A texel's heat, as FireAuraGlow's build works it out (with the same double operations), at
// four texels of the column from their noise, distance, run, rows and base rows; of the lanes
// given, those hot enough are written in their heat band's colour.
__attribute__((target("avx2"))) inline void auraShade4(const AuraColumnShade& c, __m256d V,
                                                       __m256d distance, __m256d runs, __m128i rows,
                                                       __m128i baseRows, int lanes) {
  const HeatBands& b = *c.bands;
  const DoubleLanes base = c.partial ? auraCaughtAt4(c, baseRows) : DoubleLanes(1.0);
  const DoubleLanes N = c.partial ? base * double(c.n) / 256.0 : DoubleLanes(c.N);
  const DoubleLanes heat = auraHeatOf(b, DoubleLanes(distance), DoubleLanes(runs), DoubleLanes(V),
                                      N, c.partial, base, [&] { return auraCaughtAt4(c, rows); });
  const int drawn = lanesBits(!(heat < b.least)) & lanes;
  if (drawn != 0) writeHeatBands4(c.pixels + c.x, rows, c.W, heat.v(), drawn, b);
}

// The leaning build's blocks of four rows of the column, from its bottom up (block b: rows
// y1 - 4b - 3 to y1 - 4b): each texel's tests (in the body or beyond the reach, its sample
// outside the window, or the sample cold), noise and shade four at a time, with the same double
// operations as the build's texel by texel walk, which takes the rows above the last block.
__attribute__((target("avx2"), flatten)) void auraLeanColumnAvx2(const AuraColumnShade& c,
                                                                 int count) {
  const int wh = c.y1 - c.y0 + 1;
  const float* const column = c.distance + std::size_t(c.x - c.x0) * std::size_t(wh);
  const std::uint16_t* const columnRuns = c.runs + std::size_t(c.x - c.x0) * std::size_t(wh);
  const __m256d zero = _mm256_setzero_pd(), two = _mm256_set1_pd(2.0);
  const __m256d reach = _mm256_set1_pd(c.reach);
  const __m256d lx = _mm256_set1_pd(c.leanX), ly = _mm256_set1_pd(c.leanY);
  const __m256d halo = _mm256_set1_pd(c.bands->halo), tallest = _mm256_set1_pd(c.tallest);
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
    const __m128i run = _mm_blendv_epi8(ownRun, loadIndexed4(c.runs, sample), sampled);
    const __m256d distance = _mm256_blendv_pd(S, _mm256_cvtps_pd(loadIndexed4(c.distance, sample)),
                                              _mm256_castsi256_pd(_mm256_cvtepi32_epi64(sampled)));
    const __m256d runs = _mm256_cvtepi32_pd(run);
    const __m256d coldMask = _mm256_and_pd(_mm256_cmp_pd(distance, halo, _CMP_GE_OQ),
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
__attribute__((target("avx2"), flatten)) std::size_t auraShadePartialColumnAvx2(
    const AuraColumnShade& c, const ReachTexel* texels, std::size_t count, const double* even) {
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const ReachTexelLanes t = reachTexelLanes(texels + k, even);
    auraShade4(c, t.noise, t.distance, _mm256_cvtepi32_pd(t.run), t.rows, t.baseRow, 0xF);
  }
  return k;
}

// FireAuraGlow::rimLit at four texels from their catch samples, with the same double operations:
// the lanes of `wanted` lit. The noise, sampled only where the catch leaves a texel a chance, is
// read at grid columns and rows the `at` callable gives (x, y); `rimLit` answers for texels
// outside the work window (none of a plan's).
template <typename At>
__attribute__((target("avx2"))) inline int auraRimLit4(const AuraColumnShade& c,
                                                       const double* seeds, double strength,
                                                       int wanted, At at, AuraRimLit rimLit,
                                                       const void* aura) {
  const DoubleLanes lit = strength * auraCaught4(_mm256_loadu_pd(seeds), c.reveal);
  const int warm = wanted & lanesBits(auraRimMayLight(lit));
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
      if ((warm >> lane) & 1) shown |= rimLit(aura, xs[lane], ys[lane], strength) ? 1 << lane : 0;
    return shown;
  }
  // The noise rows start one above the window.
  const __m256d V = auraTexelNoise4(c, _mm_sub_epi32(x, _mm_set1_epi32(c.x0)),
                                    _mm_sub_epi32(y, _mm_set1_epi32(c.y0 - 1)));
  return warm & lanesBits(auraRimLights(lit, DoubleLanes(V)));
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
  const EdgeRingTexel* r;
  __attribute__((target("avx2"))) void operator()(__m128i& x, __m128i& y) const {
    x = _mm_setr_epi32(r[0].x, r[1].x, r[2].x, r[3].x);
    y = _mm_setr_epi32(r[0].y, r[1].y, r[2].y, r[3].y);
  }
};

// A partial build's rim four texels at a time, from the catch samples of its outline and ring
// texels: the outline texels still clear that are lit, then the lit ring texels. `rimLit`
// answers for the last few of each list.
__attribute__((target("avx2"), flatten)) void auraLightRimAvx2(
    const AuraColumnShade& c, const std::vector<std::uint32_t>& outline, const double* outlineCatch,
    const std::vector<EdgeRingTexel>& rings, const double* ringCatch, std::uint32_t outlineColour,
    const std::uint32_t ringColours[2], AuraRimLit rimLit, const void* aura) {
  std::uint32_t* const pixels = c.pixels;
  std::size_t k = 0;
  for (; k + 4 <= outline.size(); k += 4) {
    const std::uint32_t* const t = outline.data() + k;
    int clear = 0;
    for (int lane = 0; lane < 4; ++lane) clear |= pixels[t[lane]] == 0 ? 1 << lane : 0;
    if (clear == 0) continue;
    const int lit =
        auraRimLit4(c, outlineCatch + k, 0.6, clear, AuraOutlineAt{t, c.W}, rimLit, aura);
    for (int lane = 0; lane < 4; ++lane)
      if ((lit >> lane) & 1) pixels[t[lane]] = outlineColour;
  }
  for (; k < outline.size(); ++k) {
    const std::uint32_t t = outline[k];
    if (pixels[t] == 0 && rimLit(aura, int(t) % c.W, int(t) / c.W, 0.6)) pixels[t] = outlineColour;
  }
  k = 0;
  for (; k + 4 <= rings.size(); k += 4) {
    const EdgeRingTexel* const r = rings.data() + k;
    const int lit = auraRimLit4(c, ringCatch + k, 0.8, 0xF, AuraRingAt{r}, rimLit, aura);
    for (int lane = 0; lane < 4; ++lane)
      if ((lit >> lane) & 1) pixels[r[lane].index] = ringColours[r[lane].ring == 1 ? 0 : 1];
  }
  for (; k < rings.size(); ++k) {
    const EdgeRingTexel& r = rings[k];
    if (rimLit(aura, r.x, r.y, 0.8)) pixels[r.index] = ringColours[r.ring == 1 ? 0 : 1];
  }
}

}  // namespace
#endif

bool auraColumnLanes() {
#if defined(__x86_64__) && defined(__GNUC__)
  return fireSplatAvx2Allowed() && cpuHasAvx2();
#else
  return false;
#endif
}

void auraLeanColumn(const AuraColumnShade& c, int blocks) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) auraLeanColumnAvx2(c, blocks);
#endif
}

std::size_t auraShadePartialColumn(const AuraColumnShade& c, const ReachTexel* texels,
                                   std::size_t count, const double* even) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) return auraShadePartialColumnAvx2(c, texels, count, even);
#endif
  return 0;
}

void auraLightRim(const AuraColumnShade& c, const std::vector<std::uint32_t>& outline,
                  const double* outlineCatch, const std::vector<EdgeRingTexel>& rings,
                  const double* ringCatch, std::uint32_t outlineColour,
                  const std::uint32_t ringColours[2], AuraRimLit rimLit, const void* aura) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2())
    auraLightRimAvx2(c, outline, outlineCatch, rings, ringCatch, outlineColour, ringColours, rimLit,
                     aura);
#endif
}

}  // namespace grivvet::game
