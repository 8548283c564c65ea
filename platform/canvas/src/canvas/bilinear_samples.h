#pragma once
// Samples of a float lattice along a line between two of its rows, each the bilinear mix (in
// doubles) of the four lattice cells around it. Where the processor has AVX2, four samples at a
// time with the same double operations (no fused multiply-add).

#include <cstdint>

namespace grivvet {

// Sample k lies between columns left[k] and right[k], fraction[k] of the way from left to
// right, and rowFraction of the way from row `top` to row `bottom`: out[k] = t + (b - t) *
// rowFraction of each row's l + (r - l) * fraction[k]. Samples 0..count-1.
void bilinearRowSamples(const float* top, const float* bottom, double rowFraction,
                        const std::int32_t* left, const std::int32_t* right, const double* fraction,
                        int count, double* out);

namespace detail {
// For tests: whether the samples may take their four-lane route where the processor has it.
void setBilinearSamplesWide(bool allowed);
}  // namespace detail

}  // namespace grivvet
