#pragma once
// The edge of a square mask laid on a grid (canvas/mask_on_grid): the outline, the grid texels
// just outside the set cells, and the two rings of set cells along their own edge, which an
// outlined or rimmed shape colours.

#include <cstdint>
#include <vector>

#include "canvas/mask_on_grid.h"

namespace grivvet {

// A set cell on one of the edge rings, by its grid texel: ring 1 the outer (a set cell with a
// cell outside the set, or outside the mask, among its eight neighbours), 2 the one inside it
// (a set cell of no outer ring next to one of it).
struct EdgeRingTexel {
  std::uint32_t index;  // y * W + x
  std::int32_t x, y;
  std::uint8_t ring;
};

// Appends the outline's grid texels (each once, ascending; neighbours off the grid left out) and
// the ring texels (in the mask's row-major order). Thirty-two cells a step where the processor
// has AVX2.
void findEdgeRings(const SquareMask& mask, const MaskPlacement& at,
                   std::vector<std::uint32_t>& outline, std::vector<EdgeRingTexel>& rings);
// The same a set cell at a time (where AVX2 is missing, and for tests).
void findEdgeRingsPlain(const SquareMask& mask, const MaskPlacement& at,
                        std::vector<std::uint32_t>& outline, std::vector<EdgeRingTexel>& rings);

}  // namespace grivvet
