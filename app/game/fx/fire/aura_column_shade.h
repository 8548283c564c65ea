#pragma once
// A fire aura build's shade four texels a step, where the processor has AVX2: a leaning build's
// columns, a partial still build's flame texels and a partial build's rim, each with the same
// double operations as the build's texel by texel walk (the fallback).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/edge_rings.h"
#include "canvas/heat_bands.h"
#include "canvas/reach_texels.h"
#include "fx/fire/fire_texel_toolkit.h"

namespace grivvet::game {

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
  const HeatBands* bands;
  std::uint32_t* pixels;
};

// FireAuraGlow::caught from a texel's catch noise `seed`: how far the flame has caught there.
// Over plain doubles or lanes (canvas/lane_math.h), as are the heat below.
template <class D>
inline D auraCaughtOf(const D& seed, double reveal) {
  const D seedNoise = lanesClamp((seed - 0.3) / 0.4, 0.0, 1.0);
  const D k = lanesClamp((1.5 * reveal - seedNoise) / 0.5, 0.0, 1.0);
  return 1 - (1 - k) * (1 - k);
}

// A flame texel's heat from its distance S, its run, its noise V and the tongues' scale N; a
// partial build's also from the catch at its run's base row (`base`) and at the texel, which
// `caughtHere` answers, asked only where the texel lies inside the halo.
template <class D, class Caught>
inline D auraHeatOf(const HeatBands& b, const D& S, const D& run, const D& V, const D& N,
                    bool partial, const D& base, Caught caughtHere) {
  const D h = 1 - S / b.halo;
  D o = 1.0;
  if (partial) {
    const auto inside = h > 0.0;
    o = lanesAny(inside) ? lanesSelect(inside, caughtHere(), 0.0) : D(0.0);
  }
  const D height = lanesMax(1.0, (b.rise * V * V + b.base) * N);
  D l = 1 - run / height;
  if (partial) l = l * base;
  return lanesMax(h * o, l) * (b.gain * V + b.lift);
}

// FireAuraGlow::rimLit's tests of a rim texel lit `lit` (its strength times its catch): whether
// any noise could light it (the noise's factor is at most 1.45), and whether noise V does.
template <class D>
inline auto auraRimMayLight(const D& lit) {
  return !(lit * 1.4501 < 0.18);
}
template <class D>
inline auto auraRimLights(const D& lit, const D& V) {
  return lit * (0.9 * V + 0.55) >= 0.18;
}

// Whether the four-texel walks below run: the processor has AVX2 and fire rows may use it
// (fireSplatAvx2Allowed). Where they may not, the build walks texel by texel.
bool auraColumnLanes();

// The leaning build's blocks of four rows of column c.x, from its bottom up (block b: rows
// y1 - 4b - 3 to y1 - 4b): each texel's tests (in the body or beyond the reach, its sample
// outside the window, or the sample cold), noise and shade. The build's texel by texel walk takes
// the rows above the last block.
void auraLeanColumn(const AuraColumnShade& c, int blocks);

// A partial still build's flame texels of column c.x: the noise from the column's even rows (row
// y / 2 at even[y / 2], an odd row the mean of the rows either side), the catch at the texel and
// at its run's base row. Answers how many texels it coloured or left, a whole number of fours.
std::size_t auraShadePartialColumn(const AuraColumnShade& c, const ReachTexel* texels,
                                   std::size_t count, const double* even);

// FireAuraGlow::rimLit of the aura `aura` at texel (x, y), for the texels the lanes leave out.
using AuraRimLit = bool (*)(const void* aura, int x, int y, double strength);
// A partial build's rim from the catch samples of its outline and ring texels: the outline
// texels still clear that are lit, then the lit ring texels (ringColours: the outer ring's, then
// the inner one's).
void auraLightRim(const AuraColumnShade& c, const std::vector<std::uint32_t>& outline,
                  const double* outlineCatch, const std::vector<EdgeRingTexel>& rings,
                  const double* ringCatch, std::uint32_t outlineColour,
                  const std::uint32_t ringColours[2], AuraRimLit rimLit, const void* aura);

}  // namespace grivvet::game
