#pragma once
// A square byte mask laid on a larger grid: its set cells become a distance field's seeds (0)
// and flag the texels of their row two columns either side too, so that runs counted from the
// flags (canvas/column_runs) start beside thin parts of the mask as well as on them.

#include <cstddef>
#include <cstdint>

#include "canvas/grid_window.h"

namespace grivvet {

// An n x n byte mask (nonzero cells set) with the indices of its set cells, ascending.
struct SquareMask {
  const std::uint8_t* cells = nullptr;
  const std::uint32_t* set = nullptr;
  std::size_t setCount = 0;
};

// Where a mask lies: its n x n cells from column b and row c of a grid W x H (inside it).
struct MaskPlacement {
  int n = 0, b = 0, c = 0, W = 0, H = 0;
};

// The row of a mask cell and the index its row starts at, carried from the cell before: set
// cells come row by row, so this mostly avoids a division per cell.
inline void maskRowOf(int index, int n, int& row, int& rowStart) {
  if (index >= rowStart && index < rowStart + n) return;
  if (index >= rowStart + n && index < rowStart + 2 * n) {
    ++row;
    rowStart += n;
    return;
  }
  row = index / n;
  rowStart = row * n;
}

// Writes 0 to `distance` at each set cell's texel and 1 to `flags` there and two columns to
// either side (inside the grid); the rest of both grids (W texels a row) is left as it was.
// Answers the window the set cells cover (W and H of the grid; empty, x1 < x0, for none). Eight
// and thirty-two cells a step where the processor has AVX2.
GridWindow layMaskOnGrid(const SquareMask& mask, const MaskPlacement& at, float* distance,
                         std::uint8_t* flags);
// The same a set cell at a time (where AVX2 is missing, and for tests).
GridWindow layMaskOnGridPlain(const SquareMask& mask, const MaskPlacement& at, float* distance,
                              std::uint8_t* flags);

}  // namespace grivvet
