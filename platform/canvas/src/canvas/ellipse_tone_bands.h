#pragma once
// A row of tones darkened under an ellipse, band by band from its centre out (a shadow on a pool of
// tone cells), four cells a step where the processor has AVX2.

#include <array>

namespace grivvet {

// The cells whose ellipse sum is at most `upTo` (and over the band before's) take the tone
// clamp(tone - drop, low, high).
struct ToneBand {
  double upTo;
  int drop, low, high;
};

// For the cells c0..c1 of `tones`: each cell whose tone is not negative (a dry cell) and whose sum
// ((c + 0.5 - centre) / halfWidth)² + rowTerm is not over the last band's `upTo` takes the tone of
// the first band whose `upTo` the sum is not over (the last band where the sum is no number). Both
// routes take the same IEEE operations, so they give the same tones.
void shadeToneBands(int* tones, int c0, int c1, double centre, double halfWidth, double rowTerm,
                    const std::array<ToneBand, 3>& bands);

namespace detail {
// For tests: whether the bands may take their four-cell route where the processor has it.
void setToneBandsWide(bool allowed);
}  // namespace detail

}  // namespace grivvet
