#pragma once
// The texels of a distance field (0 on a shape, growing away from it) within a reach of the shape,
// column by column from the bottom up, each with its run above its column's last flagged texel:
// what a glow or a flame around a shape colours. Beyond a halo only texels at most a tallest run
// above a flagged texel count, so that tongues rise from the flags and not from the whole edge.

#include <cstdint>
#include <vector>

namespace grivvet {

// A texel found, with its distance, its run (0 on a flagged texel, one more a row up; 10000 on an
// unflagged bottom row of the window) and the row its run counts from (the window's bottom row
// before any flag). Its column is the one whose texels it is among, so a kept list of many
// thousands carries no grid index.
struct ReachTexel {
  std::int32_t y, run, baseRow;
  float distance;
};

// Rows y0..y1 (those below 0 left out) and columns x0..x1 of a grid W wide; a texel counts when
// its distance S is neither 0 nor over `reach`, nor both at least `halo` and with a run over
// `tallest`.
struct ReachWindow {
  int W = 0, x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  double reach = 0, halo = 0, tallest = 0;
};

// Appends the window's texels, each column's bottom up, and per window column the index of its
// first texel, then the end. distance and flags are W texels a row. Eight columns a step where
// the processor has AVX2.
void findReachTexels(const float* distance, const std::uint8_t* flags, const ReachWindow& window,
                     std::vector<ReachTexel>& texels, std::vector<std::uint32_t>& columns);
// The same a texel at a time down each column (where AVX2 is missing, and for tests).
void findReachTexelsPlain(const float* distance, const std::uint8_t* flags,
                          const ReachWindow& window, std::vector<ReachTexel>& texels,
                          std::vector<std::uint32_t>& columns);

}  // namespace grivvet
