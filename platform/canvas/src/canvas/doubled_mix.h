#pragma once
// Two rows of samples taken every other cell, mixed by weights into one row of every cell: a
// sample's own cell takes the mix of the two rows' samples, the cell after it the mix of each
// row's mean of that sample and the next. Where the processor has AVX2, four pairs of cells at a
// time with the same double operations (no fused multiply-add).

namespace grivvet {

// For k in 0..pairs-1 (a and b hold pairs + 1 samples):
//   out[2k]     = wa * a[k] + wb * b[k]
//   out[2k + 1] = wa * ((a[k] + a[k + 1]) * 0.5) + wb * ((b[k] + b[k + 1]) * 0.5)
void mixDoubled(const double* a, const double* b, double wa, double wb, int pairs, double* out);

namespace detail {
// For tests: whether the mix may take its four-lane route where the processor has it.
void setDoubledMixWide(bool allowed);
}  // namespace detail

}  // namespace grivvet
