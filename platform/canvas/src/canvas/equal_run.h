#pragma once
// How far a stretch of equal values runs along a row of cells (a row of tones that becomes one
// coloured run per stretch).

namespace grivvet {

// The last index of the stretch from `from` whose values all equal values[from], at most `to`.
int equalRunEnd(const int* values, int from, int to);

}  // namespace grivvet
