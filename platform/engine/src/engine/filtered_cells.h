#pragma once
// The filtered copies of single sprite cells that Sprite::render keeps for tinted and flashed
// frames (bounded by count and bytes).

#include <cstddef>

namespace grivvet {

// Bytes of pixels the copies hold now.
std::size_t filteredCellBytes();
// How many copies were made since the last drop (each a cell filtered anew).
std::size_t filteredCellCopies();
// Drops every copy: a scene that goes takes the copies of its art with it.
void dropFilteredCells();

}  // namespace grivvet
