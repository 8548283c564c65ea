#pragma once
// The particle layers' cut-outs: a mask cut out of a layer in place, as the raster engine composes
// destination-out, and the layer then laid over the frame; both leave what they read clear, so
// that the kept buffers need no clearing before their next frame.

#include <utility>

class QImage;
class QPainter;
class QPoint;

namespace grivvet {

// `rowSpans`, when given, holds one [first, last) column range per row outside which that row of
// the layer is clear (first >= last: a clear row); the layer is not read there.

// Each pixel of `layer` kept by how clear `mask` is there (BYTE_MUL by 255 - alpha); every pixel
// of `mask` is clear afterwards. Both premultiplied and of one size. Blocks where the mask or the
// layer is clear are passed over.
void cutOut(QImage& layer, QImage& mask, const std::pair<int, int>* rowSpans = nullptr);
// `layer` drawn at `at` (device pixels) exactly as painter.drawImage(at, layer) draws it with no
// transform, and every pixel of `layer` left clear; answers true. False, with nothing drawn or
// cleared, unless the painter is an active raster painter on a QImage in ARGB32_Premultiplied,
// without a clip, at opacity 1, in source-over, and `layer` lies inside its image.
bool composeAndClear(QPainter& painter, QPoint at, QImage& layer,
                     const std::pair<int, int>* rowSpans = nullptr);
// Tests: whether the two may take the processor's wide lanes (the same bytes either way).
void setWideCutOutAllowed(bool allowed);

}  // namespace grivvet
