#pragma once
// Cuts a mask out of a layer in place, as the raster engine composes destination-out: the
// particle layers erase the fighters of their depth zones this way before they are drawn.

class QImage;

namespace grivvet::fx {

// Each pixel of `layer` kept by how clear `mask` is there (BYTE_MUL by 255 - alpha). Both
// premultiplied and of one size. Blocks where the mask or the layer is clear are passed over.
void eraseUnder(QImage& layer, const QImage& mask);
// Tests: whether the erase may take the processor's wide lanes (the same bytes either way).
void setWideEraseAllowed(bool allowed);

}  // namespace grivvet::fx
