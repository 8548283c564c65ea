#include "fx/fire/aura_column_shade.h"

#include "canvas/avx2_pixels.h"
#include "canvas/double_lanes.h"
#include "canvas/heat_band_lanes.h"

namespace grivvet::game {

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// The noise and catch below are written over their number type D; the walks run on DoubleLanes,
// four texels a step, and are AVX2 functions, as the lanes' values pass between them in AVX2
// registers. The build's texel by texel walk keeps its own route, which reads each column's noise
// rows once for every texel of the column.

// fireLatticeNoise at a texel from its column and row parts (each lattice cell's neighbour the
// next one round the lattice), with the same double operations: each row's l + (r - l) * s, then
// the top row's value + (bottom's - top's) * t.
template <class D, class I = typename LaneIo<D>::Index>
inline D auraLatticeNoiseOf(const float* l, I column, D s, I row, D t) {
  using Io = LaneIo<D>;
  const I right = (column + 1) & 255;
  const I top = row * 256, bottom = ((row + 1) & 255) * 256;
  const D tl = Io::gather(l, top + column), tr = Io::gather(l, top + right);
  const D bl = Io::gather(l, bottom + column), br = Io::gather(l, bottom + right);
  const D upper = tl + (tr - tl) * s, lower = bl + (br - bl) * s;
  return upper + (lower - upper) * t;
}

// The texels' sample, lattice 41's at 0.65 and 42's at 0.35, at window columns `column` and
// noise rows `row`.
template <class D, class I = typename LaneIo<D>::Index>
inline D auraTexelNoiseOf(const AuraColumnShade& c, I column, I row) {
  using Io = LaneIo<D>;
  D v[2] = {0.0, 0.0};
  for (int k = 0; k < 2; ++k)
    v[k] = auraLatticeNoiseOf<D>(c.lattices[k], Io::gatherIndex(c.noiseColumnCells[k], column),
                                 Io::gather(c.noiseColumnFractions[k], column),
                                 Io::gatherIndex(c.noiseRowCells[k], row),
                                 Io::gather(c.noiseRowFractions[k], row));
  return 0.65 * v[0] + 0.35 * v[1];
}

// FireAuraGlow::caught at rows `rows` of the column.
template <class D, class I = typename LaneIo<D>::Index>
inline D auraCaughtAtOf(const AuraColumnShade& c, I rows) {
  using Io = LaneIo<D>;
  const I at = rows - I(c.y0);
  return auraCaughtOf(
      auraLatticeNoiseOf<D>(c.catchLattice, I(std::int32_t(c.catchColumn.i0)), D(c.catchColumn.s),
                            Io::gatherIndex(c.catchRowCells, at),
                            Io::gather(c.catchRowFractions, at)),
      c.reveal);
}

// A texel's heat, as FireAuraGlow's build works it out (with the same double operations), at
// texels of the column from their noise, distance, run, rows and base rows; of the lanes given,
// those hot enough are written in their heat band's colour.
__attribute__((target("avx2"))) inline void auraShade4(const AuraColumnShade& c, DoubleLanes V,
                                                       DoubleLanes distance, DoubleLanes runs,
                                                       IndexLanes rows, IndexLanes baseRows,
                                                       int lanes) {
  using D = DoubleLanes;
  const HeatBands& b = *c.bands;
  const D base = c.partial ? auraCaughtAtOf<D>(c, baseRows) : D(1.0);
  const D N = c.partial ? base * double(c.n) / 256.0 : D(c.N);
  const D heat = auraHeatOf(b, distance, runs, V, N, c.partial, base,
                            [&] { return auraCaughtAtOf<D>(c, rows); });
  const int drawn = lanesBits(!(heat < b.least)) & lanes;
  if (drawn != 0) writeHeatBands4(c.pixels + c.x, rows.v, c.W, heat.v(), drawn, b);
}

// The leaning build's blocks of four rows of the column, from its bottom up (block b: rows
// y1 - 4b - 3 to y1 - 4b): each texel's tests (in the body or beyond the reach, its sample
// outside the window, or the sample cold), noise and shade, with the same double operations as
// the build's texel by texel walk, which takes the rows above the last block.
__attribute__((target("avx2"))) void auraLeanColumnOf(const AuraColumnShade& c, int count) {
  using D = DoubleLanes;
  using Io = LaneIo<D>;
  using I = Io::Index;
  const int wh = c.y1 - c.y0 + 1;
  const float* const column = c.distance + std::size_t(c.x - c.x0) * std::size_t(wh);
  const std::uint16_t* const columnRuns = c.runs + std::size_t(c.x - c.x0) * std::size_t(wh);
  const I x(c.x), x0(c.x0), y0(c.y0), none(0);
  const I belowX(c.x0 - 1), pastX(c.x1 + 1), belowY(c.y0 - 1), pastY(c.y1 + 1);
  const I ownColumn = x - x0;
  for (int b = 0; b < count; ++b) {
    const int top = c.y1 - 4 * b - 3;  // lane 0's row
    const std::size_t at = std::size_t(top - c.y0);
    const D S = Io::load(column + at);
    const auto nearMask = !((S == 0.0) | (S > c.reach));
    if (!lanesAny(nearMask)) continue;
    const I dx = lanesTruncate(fireRoundHalfAwayOf(c.leanX * S));
    const I dy = lanesTruncate(fireRoundHalfAwayOf(c.leanY * S));
    const auto near = lanesIndexMask(nearMask);
    const auto still = (dx == none) & (dy == none);
    const I y = Io::indexFrom(top);
    const I sx = x + dx, sy = y + dy;
    const auto inside = (sx > belowX) & (pastX > sx) & (sy > belowY) & (pastY > sy);
    const auto sampled = (!still) & near & inside;
    const auto looked = sampled | (near & still);
    if (!lanesAny(looked)) continue;
    // The texel's own run, and its sample's distance and run where it leans.
    const I ownRun = Io::loadIndex(columnRuns + at);
    // (A lane that does not lean reads the window's first texel, and keeps its own.)
    const I sample = lanesSelect(sampled, (sx - x0) * I(wh) + (sy - y0), none);
    const I run = lanesSelect(sampled, Io::gatherIndex(c.runs, sample), ownRun);
    const D distance = lanesSelect(sampled, Io::gather(c.distance, sample), S);
    const D runs = lanesDouble(run);
    const auto cold = lanesIndexMask((distance >= c.bands->halo) & (runs >= c.tallest));
    const auto active = looked & !cold;
    if (!lanesAny(active)) continue;
    // The noise: a leaning texel's at its sample; a still one's at its even row, or the mean of
    // the even rows either side of an odd one. Lanes not looked at read the column's own rows.
    const auto leaning = sampled & active;
    const auto odd = (!leaning) & ((y & 1) == I(1));
    const I noiseColumn = lanesSelect(leaning, sx - x0, ownColumn);
    const I noiseRow = lanesSelect(leaning, sy, y & ~1) + 1 - y0;
    D V = auraTexelNoiseOf<D>(c, noiseColumn, noiseRow);
    if (lanesAny(odd & active)) {
      // Even lanes read their own row again: the row after the window's last may not exist.
      const D above = auraTexelNoiseOf<D>(c, ownColumn, noiseRow + lanesSelect(odd, I(2), none));
      V = lanesSelect(odd, (V + above) / 2.0, V);
    }
    // A texel's run counts from its column's last flagged texel at or below it (the window's
    // bottom row when there is none).
    auraShade4(c, V, distance, runs, y, lanesMin(y + ownRun, I(c.y1)), lanesBits(active));
  }
}

// A partial still build's flame texels of the column four at a time, with the same double
// operations as its texel by texel walk: the noise from the column's even rows (row y / 2 at
// even[y / 2], an odd row the mean of the rows either side), the catch at the texel and at its
// run's base row. Answers how many texels it coloured or left, a whole number of fours.
__attribute__((target("avx2"))) std::size_t auraShadePartialColumnOf(const AuraColumnShade& c,
                                                                     const ReachTexel* texels,
                                                                     std::size_t count,
                                                                     const double* even) {
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const ReachTexelLanes t = reachTexelLanes(texels + k, even);
    auraShade4(c, DoubleLanes(t.noise), DoubleLanes(t.distance), lanesDouble(IndexLanes(t.run)),
               t.rows, t.baseRow, 0xF);
  }
  return k;
}

// FireAuraGlow::rimLit at four texels from their catch samples, with the same double operations:
// the lanes of `wanted` lit. The noise, sampled only where the catch leaves a texel a chance, is
// read at grid columns xs and rows ys; `rimLit` answers for texels outside the work window (none
// of a plan's).
__attribute__((target("avx2"))) inline int auraRimLit4(const AuraColumnShade& c,
                                                       const double* seeds, double strength,
                                                       int wanted, const std::int32_t xs[4],
                                                       const std::int32_t ys[4], AuraRimLit rimLit,
                                                       const void* aura) {
  using D = DoubleLanes;
  using Io = LaneIo<D>;
  using I = Io::Index;
  const D lit = strength * auraCaughtOf(Io::load(seeds), c.reveal);
  const int warm = wanted & lanesBits(auraRimMayLight(lit));
  if (warm == 0) return 0;
  const I x = Io::loadIndex(xs), y = Io::loadIndex(ys);
  const auto inside = (x > I(c.x0 - 1)) & (I(c.x1 + 1) > x) & (y > I(c.y0 - 1)) & (I(c.y1 + 1) > y);
  if (lanesBits(inside) != 0xF) {
    int shown = 0;
    for (int lane = 0; lane < 4; ++lane)
      if ((warm >> lane) & 1) shown |= rimLit(aura, xs[lane], ys[lane], strength) ? 1 << lane : 0;
    return shown;
  }
  // The noise rows start one above the window.
  const D V = auraTexelNoiseOf<D>(c, x - I(c.x0), y - I(c.y0 - 1));
  return warm & lanesBits(auraRimLights(lit, V));
}

// A partial build's rim four texels at a time, from the catch samples of its outline and ring
// texels: the outline texels still clear that are lit, then the lit ring texels. `rimLit`
// answers for the last few of each list.
__attribute__((target("avx2"))) void auraLightRimOf(
    const AuraColumnShade& c, const std::vector<std::uint32_t>& outline, const double* outlineCatch,
    const std::vector<EdgeRingTexel>& rings, const double* ringCatch, std::uint32_t outlineColour,
    const std::uint32_t ringColours[2], AuraRimLit rimLit, const void* aura) {
  using D = DoubleLanes;
  using Io = LaneIo<D>;
  using I = Io::Index;
  std::uint32_t* const pixels = c.pixels;
  alignas(16) std::int32_t xs[4], ys[4];
  std::size_t k = 0;
  for (; k + 4 <= outline.size(); k += 4) {
    const std::uint32_t* const t = outline.data() + k;
    int clear = 0;
    for (int lane = 0; lane < 4; ++lane) clear |= pixels[t[lane]] == 0 ? 1 << lane : 0;
    if (clear == 0) continue;
    // A row is the index over the grid's width, rounded down (exact: the quotient is at least
    // 1 / W short of the next whole number, far more than its rounding).
    const I index = Io::loadIndex(reinterpret_cast<const std::int32_t*>(t));
    const I y = lanesTruncate(lanesDouble(index) / double(c.W));
    Io::storeIndex(xs, index - y * c.W);
    Io::storeIndex(ys, y);
    const int lit = auraRimLit4(c, outlineCatch + k, 0.6, clear, xs, ys, rimLit, aura);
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
    for (int lane = 0; lane < 4; ++lane) {
      xs[lane] = r[lane].x;
      ys[lane] = r[lane].y;
    }
    const int lit = auraRimLit4(c, ringCatch + k, 0.8, 0xF, xs, ys, rimLit, aura);
    for (int lane = 0; lane < 4; ++lane)
      if ((lit >> lane) & 1) pixels[r[lane].index] = ringColours[r[lane].ring == 1 ? 0 : 1];
  }
  for (; k < rings.size(); ++k) {
    const EdgeRingTexel& r = rings[k];
    if (rimLit(aura, r.x, r.y, 0.8)) pixels[r.index] = ringColours[r.ring == 1 ? 0 : 1];
  }
}

// Each walk inlined into one AVX2 function.
__attribute__((target("avx2"), flatten)) void auraLeanColumnAvx2(const AuraColumnShade& c,
                                                                 int count) {
  auraLeanColumnOf(c, count);
}
__attribute__((target("avx2"), flatten)) std::size_t auraShadePartialColumnAvx2(
    const AuraColumnShade& c, const ReachTexel* texels, std::size_t count, const double* even) {
  return auraShadePartialColumnOf(c, texels, count, even);
}
__attribute__((target("avx2"), flatten)) void auraLightRimAvx2(
    const AuraColumnShade& c, const std::vector<std::uint32_t>& outline, const double* outlineCatch,
    const std::vector<EdgeRingTexel>& rings, const double* ringCatch, std::uint32_t outlineColour,
    const std::uint32_t ringColours[2], AuraRimLit rimLit, const void* aura) {
  auraLightRimOf(c, outline, outlineCatch, rings, ringCatch, outlineColour, ringColours, rimLit,
                 aura);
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
