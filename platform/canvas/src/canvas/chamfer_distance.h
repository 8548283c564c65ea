#pragma once
// A chamfer distance field over a window of a float grid: how far each texel lies from the
// nearest texel holding 0, in steps of 1 straight across and 1.414 diagonally.

#include "canvas/grid_window.h"

namespace grivvet {

// Over a grid holding 0 on the texels measured from and a large value elsewhere: a pass top
// down, then one bottom up, each texel of the window taking the least of its own value, its
// neighbours' in the row passed plus 1 straight across or 1.414 diagonally, and the one before it
// in its own row plus 1. Texels beside the window are read, never written. Eight texels a step
// where the processor has AVX2, with the same sums.
void chamferWindow(float* distance, const GridWindow& window);
// The same a texel at a time (where AVX2 is missing, and for tests).
void chamferWindowPlain(float* distance, const GridWindow& window);

}  // namespace grivvet
