#pragma once
// A premultiplied colour laid over a block of pixels of a premultiplied image, as the raster
// engine's solid fillRect lays it (opaque written, translucent blended with its rounding), for a
// caller that fills many small blocks straight into an image it already knows can take them.

#include <cstddef>
#include <cstdint>

namespace grivvet {

// The premultiplied colour `c` over `height` rows of `width` pixels from (left, top) of the
// pixels at `bits`, `stride` bytes a row; the block must lie inside them.
void fillColourBlock(std::uint8_t* bits, std::ptrdiff_t stride, int left, int top, int width,
                     int height, std::uint32_t c);

}  // namespace grivvet
