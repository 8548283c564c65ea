#pragma once
// Image filters on premultiplied images: morphology (erode/dilate) and box blur. Each returns a
// new image of the same size (ARGB32_Premultiplied); pixels beyond the edges count as
// transparent.

#include <QImage>

namespace grivvet {

// Rectangular minimum (erode) or maximum (dilate) over (2 rx + 1) x (2 ry + 1) pixels, taken per
// premultiplied channel, alpha included - so shapes shrink or grow and colours stay valid.
// A radius of 0 leaves that axis alone.
QImage erode(const QImage& image, int radiusX, int radiusY);
QImage dilate(const QImage& image, int radiusX, int radiusY);

// Box blur of the given radius (window 2 r + 1), horizontal then vertical, repeated `passes`
// times (three passes come close to a Gaussian of sigma ~ r). Shadows and glows.
QImage boxBlur(const QImage& image, int radius, int passes = 3);

}  // namespace grivvet
