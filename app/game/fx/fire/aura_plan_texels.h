#pragma once
// The colours a still fire aura build gives the flame texels of a column (those its plan found
// with canvas's findReachTexels: the texels its flame pass can colour without leaning).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/reach_texels.h"

namespace grivvet::game {

// Colours a still, fully caught build's flame texels down one column (texels of one column, any
// order of rows): a texel's heat from its distance, run and noise, written as one of the four
// heat colours (coolest first) to column[y * W], or left as it is when too cool. `even` holds the
// noise of the column's even rows, row y / 2 at even[y / 2]; an odd row takes the mean of the
// even rows either side. N is the mask's cells a side over 256.
void auraShadeColumn(const ReachTexel* texels, std::size_t count, const double* even, double N,
                     const std::uint32_t heat[4], std::uint32_t* column, int W);
// The same one texel at a time (where AVX2 is missing, and for tests).
void auraShadeColumnPlain(const ReachTexel* texels, std::size_t count, const double* even, double N,
                          const std::uint32_t heat[4], std::uint32_t* column, int W);

}  // namespace grivvet::game
