#pragma once
// Pixel art scaled up by a whole factor, brought back to one pixel a texel. Drawn without
// smoothing, the small image shows the same picture as the large one at a fraction of its bytes
// (an icon sheet of 32-pixel designs in 256-pixel cells takes a sixty-fourth).

#include <QImage>

namespace grivvet {

// The largest whole factor by which every square block of `image` (aligned to its top left) is
// one colour and which divides both sides; 1 for an image that is not scaled-up pixel art.
int texelFactor(const QImage& image);

// `image` at one pixel a texel: itself when its factor is 1, else one pixel of each block.
QImage atTexelSize(const QImage& image);

}  // namespace grivvet
