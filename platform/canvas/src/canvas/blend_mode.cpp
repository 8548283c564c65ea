/*
 * Blends one image onto another at an offset, in one of two ways. blendInto first brings the
 * target to premultiplied ARGB32, then asks compositionModeOf for a QPainter mode and draws with
 * it; where there is none, it hands over to blendPixelsInPlace. That one walks the overlap of the
 * two images through colorBlendPixel or modulatePixel, and can also be called on its own for a
 * target that must keep its format. The pixel functions work in doubles from 0 to 1 and round once
 * at the end, in toByte.
 */
#include "canvas/blend_mode.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace grivvet {

std::optional<QPainter::CompositionMode> compositionModeOf(BlendMode mode) {
  switch (mode) {
    case BlendMode::SrcOver:
      return QPainter::CompositionMode_SourceOver;
    case BlendMode::Plus:
      return QPainter::CompositionMode_Plus;
    case BlendMode::SrcIn:
      return QPainter::CompositionMode_SourceIn;
    case BlendMode::SrcATop:
      return QPainter::CompositionMode_SourceAtop;
    case BlendMode::DstIn:
      return QPainter::CompositionMode_DestinationIn;
    case BlendMode::DstOut:
      return QPainter::CompositionMode_DestinationOut;
    case BlendMode::Clear:
      return QPainter::CompositionMode_Clear;
    case BlendMode::Src:
      return QPainter::CompositionMode_Source;
    case BlendMode::Screen:
      return QPainter::CompositionMode_Screen;
    case BlendMode::Multiply:
      return QPainter::CompositionMode_Multiply;
    case BlendMode::Overlay:
      return QPainter::CompositionMode_Overlay;
    case BlendMode::Color:
    case BlendMode::Modulate:
      return std::nullopt;
  }
  return std::nullopt;
}

namespace {

struct Rgb {
  double r, g, b;
};

double lum(Rgb c) {
  return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

// Brings channels outside 0..1 back by pulling all three towards the luminosity l in one
// proportion, so l stays the same. Red (1, 0, 0) shifted by 0.2 is (1.2, 0.2, 0.2) with l = 0.5;
// the second step scales by 0.5 / 0.7 and gives about (1, 0.286, 0.286), still 0.5.
Rgb clipColor(Rgb c) {
  const double l = lum(c);
  const double n = std::min({c.r, c.g, c.b});
  const double x = std::max({c.r, c.g, c.b});
  if (n < 0.0) {
    c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
  }
  if (x > 1.0) {
    c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l),
         l + (c.b - l) * (1 - l) / (x - l)};
  }
  return c;
}

// The weights in lum add up to 1, so adding d to every channel moves the luminosity by d;
// clipColor then restores the range.
Rgb setLum(Rgb c, double l) {
  const double d = l - lum(c);
  return clipColor({c.r + d, c.g + d, c.b + d});
}

std::uint8_t toByte(double v) {
  return std::uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

// One premultiplied pixel of the "colour" blend (non-separable, as in the usual compositing
// definition): B = SetLum(source colour, Lum(backdrop colour)).
QRgb colorBlendPixel(QRgb s, QRgb d, double opacity) {
  const double sa = qAlpha(s) / 255.0 * opacity;
  // The divisions by sa below need it above zero.
  if (sa <= 0.0) return d;
  const double da = qAlpha(d) / 255.0;
  const double k = opacity / 255.0;
  const Rgb sp{qRed(s) * k, qGreen(s) * k, qBlue(s) * k};  // premultiplied, with opacity
  const Rgb dp{qRed(d) / 255.0, qGreen(d) / 255.0, qBlue(d) / 255.0};
  Rgb blended{0, 0, 0};
  // A clear backdrop has no colour to take a luminosity from; blended then stays black and counts
  // for nothing, as its weight sa * da is 0.
  if (da > 0.0) {
    const Rgb cs{sp.r / sa, sp.g / sa, sp.b / sa};
    const Rgb cb{dp.r / da, dp.g / da, dp.b / da};
    blended = setLum(cs, lum(cb));
  }
  const double outA = sa + da - sa * da;
  const double r = sp.r * (1 - da) + dp.r * (1 - sa) + sa * da * blended.r;
  const double g = sp.g * (1 - da) + dp.g * (1 - sa) + sa * da * blended.g;
  const double b = sp.b * (1 - da) + dp.b * (1 - sa) + sa * da * blended.b;
  return qRgba(toByte(r), toByte(g), toByte(b), toByte(outA));
}

QRgb modulatePixel(QRgb s, QRgb d, double opacity) {
  // One 255 brings the product of two bytes back to byte scale, the other to the 0..1 that toByte
  // expects: 128 * 255 * k is about 0.502 at full opacity, which becomes 128 again.
  const double k = opacity / (255.0 * 255.0);
  return qRgba(toByte(qRed(s) * qRed(d) * k), toByte(qGreen(s) * qGreen(d) * k),
               toByte(qBlue(s) * qBlue(d) * k), toByte(qAlpha(s) * qAlpha(d) * k));
}

}  // namespace

bool blendPixelsInPlace(QImage& target, const QImage& source, QPoint at, BlendMode mode,
                        double opacity) {
  const bool opaqueTarget = target.format() == QImage::Format_RGB32;
  if (!opaqueTarget && target.format() != QImage::Format_ARGB32_Premultiplied) return false;
  if (mode != BlendMode::Color && mode != BlendMode::Modulate) return false;
  const QImage src = source.format() == QImage::Format_ARGB32_Premultiplied
                         ? source
                         : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Clipping to the target keeps both row indexes in range: with at.x() = -3 the loop starts at
  // column 0 and reads source column 3.
  const QRect area = QRect(at, src.size()).intersected(target.rect());
  if (area.isEmpty()) return true;
  opacity = std::clamp(opacity, 0.0, 1.0);
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* drow = reinterpret_cast<QRgb*>(target.scanLine(y));
    const auto* srow = reinterpret_cast<const QRgb*>(src.constScanLine(y - at.y()));
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb s = srow[x - at.x()];
      QRgb out = mode == BlendMode::Color ? colorBlendPixel(s, drow[x], opacity)
                                          : modulatePixel(s, drow[x], opacity);
      // An opaque surface keeps its alpha byte at 255 (it has no transparency to show).
      if (opaqueTarget) out |= 0xFF000000u;
      drow[x] = out;
    }
  }
  return true;
}

void blendInto(QImage& target, const QImage& source, QPoint at, BlendMode mode, double opacity) {
  if (target.format() != QImage::Format_ARGB32_Premultiplied)
    target.convertTo(QImage::Format_ARGB32_Premultiplied);
  if (const auto composition = compositionModeOf(mode)) {
    QPainter p(&target);
    p.setCompositionMode(*composition);
    p.setOpacity(opacity);
    p.drawImage(at, source);
    return;
  }
  // Only Color and Modulate get here, and the target already has a format the call accepts.
  blendPixelsInPlace(target, source, at, mode, opacity);
}

}  // namespace grivvet
