#pragma once
// A strip tapering from its root to a point, sampled step by step across its width onto a grid of
// square cells, each cell in the band of the first step to reach it, read back as row runs (the
// anime streaks' rasters). The steps are walked four at a time where the processor has AVX2.

#include <QRectF>

#include <array>
#include <optional>
#include <vector>

namespace grivvet {

// The strip: pointing along `angle` from `innerRadius` out, `length` long, `rootHalfWidth` half
// wide at its root.
struct TaperedStrip {
  double angle, length, rootHalfWidth, innerRadius;
};

// The grid's cell size, the distance between the strip's steps, and where along the strip (0 to
// 1) the second and third bands start.
struct StripGrid {
  double cell, step;
  std::array<double, 2> bandStarts;
};

using StripBands = std::array<std::vector<QRectF>, 3>;

// The strip's cells per band and their row runs; without `keepCells`, the cells may be left out
// (they are when the runs come from a grid of bits). Answers whether the cells were kept. With
// `within`, only the cells that meet it are made (a step wholly outside it is skipped): a cell's
// band is that of the first step to reach it, which no step outside changes.
bool rasteriseTaperedStrip(const TaperedStrip& strip, const StripGrid& grid, StripBands& cells,
                           StripBands& runs, bool keepCells, const std::optional<QRectF>& within);

namespace detail {
// For tests: whether the steps may be walked four at a time where the processor has AVX2.
void setStripStepsWide(bool allowed);
}  // namespace detail

}  // namespace grivvet
