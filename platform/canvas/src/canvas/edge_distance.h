#pragma once
// Each filled cell's distance to the nearest empty cell of a byte grid, in thirds of a cell: 3 a
// step across, 4 diagonally, at most 255 (a chamfer of the cells' box, whose edge cells are 3
// whatever their neighbours). An outline or a colour ramp then reads how deep a cell lies.

#include <cstddef>
#include <cstdint>

namespace grivvet {

// The pass top down over rows 0..rows - 1 of `cells` (0 empty), each row's cells rowLo[j]..rowHi[j]
// (all filled cells of the row lie there), into `dist`, laid out as cells `stride` a row and
// holding 0 at every empty cell: a filled cell's least of its left neighbour + 3, the cell above
// + 3 and the upper corners + 4. Sixteen cells a step where the processor has AVX2.
void edgeDistancesDown(const std::uint8_t* cells, std::uint8_t* dist, std::size_t stride, int cols,
                       int rows, const std::int32_t* rowLo, const std::int32_t* rowHi);
void edgeDistancesDownPlain(const std::uint8_t* cells, std::uint8_t* dist, std::size_t stride,
                            int cols, int rows, const std::int32_t* rowLo,
                            const std::int32_t* rowHi);

// The pass bottom up, row j's share (cells lo..hi) once the rows below have theirs: a filled
// cell's least of its own distance, its right neighbour + 3, the cell below + 3 and the lower
// corners + 4. Its distances are final then, for a caller that colours the row next.
void edgeDistancesUpRow(const std::uint8_t* cells, std::uint8_t* dist, std::size_t stride, int cols,
                        int rows, int j, int lo, int hi);
void edgeDistancesUpRowPlain(const std::uint8_t* cells, std::uint8_t* dist, std::size_t stride,
                             int cols, int rows, int j, int lo, int hi);

}  // namespace grivvet
