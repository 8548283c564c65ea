#pragma once
// The pool's base tone rule (surface threshold, ragged shore, depth, grain and veins) over whole
// rows of the grid, before domes, rings and shadows; the raster rebuild asks it for every row it
// scans, four cells at a time where the processor allows. Also the noise lattices it and the
// venom glob read.

#include <array>
#include <cstdint>
#include <vector>

namespace grivvet::fx {

// The seed of the venom glob's wet-tone noise.
inline constexpr int kVenomGlobNoiseSeed = 7;
// Builds the lattices of the pool's and the glob's noises (a quarter-megabyte each, in fresh
// pages), which a poison effect's first frame would otherwise build; how many are built so far;
// dropPoisonLattices lets them all go (tests).
void warmPoisonLattices();
int poisonLatticesBuilt();
void dropPoisonLattices();

}  // namespace grivvet::fx

namespace grivvet::fx::poison_pool {

// The column halves of the shore, grain and band noises for one rebuild: each column's lattice
// columns (mod 256) and smoothed fraction.
struct ToneColumns {
  int lo = 0;
  std::array<std::vector<std::int32_t>, 3> left, right;
  std::array<std::vector<double>, 3> s;

  void reset(int lo, int hi, double age);
};

// The tones (-1 dry) of cells lo..hi of grid row `row` into out[0..hi-lo]; `field` is the row.
void rowBaseTones(const float* field, int lo, int hi, int row, double k, double age, double pulse,
                  const ToneColumns& columns, int* out);

}  // namespace grivvet::fx::poison_pool
