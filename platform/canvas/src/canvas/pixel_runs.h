#pragma once
// The rows of a block of premultiplied pixels cut into runs that are all opaque or all
// translucent, clear pixels left out: drawing the block then copies opaque runs, blends
// translucent ones and skips the clear ones without looking at them.

#include <QRgb>

#include <cstddef>
#include <vector>

namespace grivvet {

struct PixelRun {
    int begin = 0;  // columns from the block's left edge
    int end = 0;
    bool opaque = false;
};

struct PixelRuns {
    std::vector<int> rowStart;  // runs of row r: [rowStart[r], rowStart[r + 1])
    std::vector<PixelRun> runs;

    // `height` rows of `width` pixels from `first`, `stride` pixels apart.
    static PixelRuns of(const QRgb* first, int width, int height, std::ptrdiff_t stride);
};

}  // namespace grivvet
