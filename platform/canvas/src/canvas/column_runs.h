#pragma once
// A window of a float grid copied column by column, with each texel's run: how many texels lie
// between it and its column's last flagged texel at or below it. A walk up or down a column then
// reads one stretch of memory rather than one texel a row.

#include <cstdint>

#include "canvas/grid_window.h"

namespace grivvet {

// Each window column's rows top down, column after column (column x - x0 from (x - x0) times the
// window's height): the texel's value to columnValue and its run to columnRuns, 0 on a flagged
// texel (flags nonzero), 10001 on an unflagged bottom row of the window, one more a row up, held
// at 65535. Eight columns a step where the processor has AVX2.
void windowColumns(const float* values, const std::uint8_t* flags, const GridWindow& window,
                   float* columnValue, std::uint16_t* columnRuns);
// The same a texel at a time up each column (where AVX2 is missing, and for tests).
void windowColumnsPlain(const float* values, const std::uint8_t* flags, const GridWindow& window,
                        float* columnValue, std::uint16_t* columnRuns);

}  // namespace grivvet
