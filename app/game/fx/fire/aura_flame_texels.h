#pragma once
// The texels a fire aura's flame pass can colour without leaning: those of its work window that
// are neither the body, beyond the reach, nor beyond the halo and above the tallest tongue. Found
// once per glow mask when its plan is made, column by column from the bottom up.

#include <cstdint>
#include <vector>

namespace grivvet::game {

// A flame texel with what the pass reads of the mask there: its distance, the run above its
// column's last flagged texel and that texel's row.
struct AuraFlameTexel {
  std::uint32_t index;
  std::int32_t y, run, baseRow;
  float distance;
};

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
