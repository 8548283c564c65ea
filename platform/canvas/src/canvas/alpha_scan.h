#pragma once
// Scans of a row's alpha, sixteen pixels a step: whether any pixel shows, whether all are opaque
// (a backdrop layer's copy around the view is over a million pixels, read twice per copy, and
// most of a layer's is clear sky).

#include <QRgb>

namespace grivvet {

// Whether any of the `n` pixels from `line` has an alpha that is not 0.
bool anyLit(const QRgb* line, int n);

// Whether all of the `n` pixels from `line` have alpha 255.
bool allOpaque(const QRgb* line, int n);

}  // namespace grivvet
