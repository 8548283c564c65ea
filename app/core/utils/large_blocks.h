#pragma once
// Where the allocator puts large blocks. The game's large blocks are pixels (decoded art, layer
// copies, masks) that come and go with each battle.

namespace grivvet::app {

// Large blocks get mappings of their own, given back to the system when freed. Left to itself,
// glibc raises that threshold to the largest block freed so far, after which images come from
// the heap, where what a closed battle freed stays resident. Call once, first thing in main.
void keepLargeBlocksMapped();

}  // namespace grivvet::app
