#pragma once
// Samples of a float lattice down a line between two of its columns, each the bilinear mix (in
// doubles) of the four lattice cells around it: value noise read down a column of texels. Where
// the processor has AVX2, four samples at a time with the same double operations (no fused
// multiply-add).

#include <cstdint>

namespace grivvet {

// Sample m lies between the lattice rows that start at top[m] and bottom[m] (offsets into
// `lattice`), fraction[m] of the way down, and columnFraction of the way from column `left` to
// column `right`: out[m] = t + (b - t) * fraction[m] of each row's l + (r - l) * columnFraction.
// Samples 0..count-1.
void bilinearColumnSamples(const float* lattice, std::int32_t left, std::int32_t right,
                           double columnFraction, const std::int32_t* top,
                           const std::int32_t* bottom, const double* fraction, int count,
                           double* out);
// The same a sample at a time (where AVX2 is missing, and for tests).
void bilinearColumnSamplesPlain(const float* lattice, std::int32_t left, std::int32_t right,
                                double columnFraction, const std::int32_t* top,
                                const std::int32_t* bottom, const double* fraction, int count,
                                double* out);

}  // namespace grivvet
