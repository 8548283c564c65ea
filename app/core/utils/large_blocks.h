#pragma once
// How the allocator keeps memory. The game's large blocks are pixels (decoded art, layer copies,
// masks) that come and go with each battle; its small ones are the screens' widget and render
// trees, text and caches.

#include <cstddef>

namespace grivvet::app {

// Large blocks get mappings of their own, given back to the system when freed. Left to itself,
// glibc raises that threshold to the largest block freed so far, after which images come from
// the heap, where what a closed battle freed stays resident. Call once, first thing in main.
void keepLargeBlocksMapped();

// Touches `bytes` of heap for small blocks (trees, text, caches) now, kept free for them alone.
// Otherwise a screen's first frame faults in the pages of its new trees one by one, several
// microseconds each. A closed battle's malloc_trim gives these pages back with the rest. Call
// once at start-up, after keepLargeBlocksMapped.
void reserveSmallBlockHeap(std::size_t bytes);

// What the app reserves: the dashboard's first frame, the largest tree it builds at once, takes
// a few megabytes.
inline constexpr std::size_t kSmallBlockHeapReserve = std::size_t(16) << 20;

// Makes the reserve at least `bytes` and touches its free room again: a battle's load, after the
// last battle's trim gave those pages back. Nothing before reserveSmallBlockHeap. A battle's frames
// fill caches of small blocks (filtered cells, runs, halos, effect state) by some tens of
// megabytes, whose pages would otherwise fault in one by one mid-frame.
void warmSmallBlockHeap(std::size_t bytes);

// What a battle's load warms: a battle of every ability takes about 34 MB of it. Any more stays
// resident unused through the battle; less and its frames fault pages in again.
inline constexpr std::size_t kBattleSmallBlockHeap = std::size_t(40) << 20;

// What the app maps for layers once it starts loading (LayerBuffers::reserve): the hub's first
// frame makes about 12 MB of layers, and a battle's text rows and masks take theirs from the rest.
// The frame benches map the same, or their layers would fault in pages the player's do not.
inline constexpr std::size_t kLayerReserveBytes = std::size_t(32) << 20;

// The program's heap set-up (both of the above, with the program's reserve), first thing in
// main. The frame benches and tools make the same call: without it glibc serves their images
// from the heap and their buffers fault in no pages, so their frames would not be the player's.
void setUpProgramHeap();

}  // namespace grivvet::app
