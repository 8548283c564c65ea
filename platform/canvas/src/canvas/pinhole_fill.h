#pragma once
// Pinholes of a byte grid filled: an empty cell (0) walled in on three or four sides takes the
// largest of its filled neighbours, so a speckled shape reads as one body.

#include <cstddef>
#include <cstdint>

namespace grivvet {

// In place over rows 1..rows - 2 of a grid `stride` bytes a row, top down and each row left to
// right, so a cell filled counts for the cells after it: the cells max(rowLo[j], 1)..min(rowHi[j],
// cols - 2) of row j (the grid's edge cells stay as they are). An empty cell fills when at least
// three of its left, right, upper and lower neighbours are filled. Sixteen cells a look where
// the processor has AVX2.
void fillPinholes(std::uint8_t* cells, std::size_t stride, int cols, int rows,
                  const std::int32_t* rowLo, const std::int32_t* rowHi);
// The same a cell at a time (where AVX2 is missing, and for tests).
void fillPinholesPlain(std::uint8_t* cells, std::size_t stride, int cols, int rows,
                       const std::int32_t* rowLo, const std::int32_t* rowHi);

}  // namespace grivvet
