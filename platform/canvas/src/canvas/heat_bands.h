#pragma once
// Texels coloured by their heat in bands, as a flame or glow around a shape shows it: a texel's
// heat from its distance to the shape, its height up a tongue and a noise value, written as the
// colour of its band, or left as it is when too cool.

#include <cstddef>
#include <cstdint>

#include "canvas/reach_texels.h"

namespace grivvet {

// A texel's heat is the greater of its nearness, 1 - S / halo for its distance S, and its height
// up a tongue, 1 - run / height with height max(1, (rise V V + base) scale) for noise V, times
// gain V + lift. Below `least` it is left as it is; else it takes colours[b], b the number of
// `bounds` (ascending) at or below the heat.
struct HeatBands {
  double halo = 0, rise = 0, base = 0, scale = 0, gain = 0, lift = 0, least = 0;
  double bounds[3] = {};
  std::uint32_t colours[4] = {};
};

// The texels of one column (any order of rows; rows not negative) coloured at column[y * W].
// `even` holds the noise of the column's even rows, row y / 2 at even[y / 2]; an odd row takes the
// mean of the even rows either side. Four texels a step where the processor has AVX2, with the
// same double operations.
void shadeHeatColumn(const ReachTexel* texels, std::size_t count, const double* even,
                     const HeatBands& bands, std::uint32_t* column, int W);
// The same a texel at a time (where AVX2 is missing, and for tests).
void shadeHeatColumnPlain(const ReachTexel* texels, std::size_t count, const double* even,
                          const HeatBands& bands, std::uint32_t* column, int W);

}  // namespace grivvet
