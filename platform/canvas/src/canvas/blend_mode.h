#pragma once
// Blend modes of the effects, and the per-pixel blends that QPainter lacks.
//
// Every mode except Color and Modulate maps onto a QPainter composition mode (raster engine,
// ARGB32_Premultiplied targets). Color (hue and saturation of the source, luminosity of the
// destination) and Modulate (source x destination, alpha too) are done per pixel by blendInto()
// or, on a painter, by drawImageBlended() (canvas/painting.h).

#include <QPainter>

#include <optional>

class QImage;
class QPoint;

namespace grivvet {

enum class BlendMode {
  SrcOver,
  Plus,  // additive
  SrcIn,
  SrcATop,
  DstIn,
  DstOut,
  Clear,
  Src,
  Screen,
  Multiply,
  Overlay,
  Color,     // per pixel: hue and saturation of the source, luminosity of the destination
  Modulate,  // per pixel: every premultiplied channel multiplied, alpha included
};

// The QPainter mode for a blend, or nothing for Color and Modulate.
std::optional<QPainter::CompositionMode> compositionModeOf(BlendMode mode);

// Blends `source` onto `target` with its top-left at `at` (device pixels, both images
// ARGB32_Premultiplied; other formats are converted), scaling the source by `opacity` first.
// Handles every mode: QPainter ones through a painter, Color and Modulate per pixel.
void blendInto(QImage& target, const QImage& source, QPoint at, BlendMode mode,
               double opacity = 1.0);

// Color or Modulate only, straight into a target's pixels without converting it (so it is safe
// on the device of an active painter): false, doing nothing, unless the target is
// ARGB32_Premultiplied or RGB32 (kept opaque).
bool blendPixelsInPlace(QImage& target, const QImage& source, QPoint at, BlendMode mode,
                        double opacity = 1.0);

}  // namespace grivvet
