#pragma once
// What a fire aura's plan finds on its texel grid, once per glow mask: the texels its flame pass
// can colour without leaning (those of the work window that are neither the body, beyond the
// reach, nor beyond the halo and above the tallest tongue), column by column from the bottom up;
// and the colours a still build gives the flame texels of a column.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace grivvet::game {

// A flame texel with what the pass reads of the mask there: its distance, the run above its
// column's last flagged texel and that texel's row. Its column is the one whose texels it is
// among (a plan keeps some hundred thousand of them, so none carries its grid index).
struct AuraFlameTexel {
  std::int32_t y, run, baseRow;
  float distance;
};

// Colours a still, fully caught build's flame texels down one column (texels of one column, any
// order of rows): a texel's heat from its distance, run and noise, written as one of the four
// heat colours (coolest first) to column[y * W], or left as it is when too cool. `even` holds the
// noise of the column's even rows, row y / 2 at even[y / 2]; an odd row takes the mean of the
// even rows either side. N is the mask's cells a side over 256.
void auraShadeColumn(const AuraFlameTexel* texels, std::size_t count, const double* even, double N,
                     const std::uint32_t heat[4], std::uint32_t* column, int W);
// The same one texel at a time (where AVX2 is missing, and for tests).
void auraShadeColumnPlain(const AuraFlameTexel* texels, std::size_t count, const double* even,
                          double N, const std::uint32_t heat[4], std::uint32_t* column, int W);

// The grid (W texels a row), its work window and the flame's reach and tallest tongue.
struct AuraFlameWindow {
  int W = 0, x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  double reach = 0, tallest = 0;
};

// Appends the window's flame texels, each column's bottom up, and per window column the index
// of its first texel, then the end. distance and flags are W texels a row.
void findAuraFlameTexels(const float* distance, const std::uint8_t* flags,
                         const AuraFlameWindow& window, std::vector<AuraFlameTexel>& texels,
                         std::vector<std::uint32_t>& columns);
// The same one texel at a time down each column (where AVX2 is missing, and for tests).
void findAuraFlameTexelsPlain(const float* distance, const std::uint8_t* flags,
                              const AuraFlameWindow& window, std::vector<AuraFlameTexel>& texels,
                              std::vector<std::uint32_t>& columns);

}  // namespace grivvet::game
