#pragma once
// Images from pixel buffers and pixel read-back as RGBA bytes (R, G, B, A per pixel, rows
// packed without padding).

#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace grivvet {

enum class Alpha { Straight, Premultiplied };

// A new image (ARGB32_Premultiplied, owning its pixels) from width x height RGBA pixels.
// `bytesPerLine` 0 means width x 4. Null when the sizes are not positive.
QImage imageFromRgba(const std::uint8_t* pixels, int width, int height, Alpha alpha,
                     int bytesPerLine = 0);
// The same from a byte array; null when it is shorter than width x height x 4.
QImage imageFromRgba(const QByteArray& pixels, int width, int height, Alpha alpha);

// The image's pixels as packed RGBA bytes (width x height x 4), straight or premultiplied.
QByteArray readRgba(const QImage& image, Alpha alpha);

// Each channel of the premultiplied pixel `x` times a / 255 (a in 0..255), rounded as Qt's raster
// engine rounds it, so direct blends give its pixels.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xff00ffu) * a;
  t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a;
  x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
  return x | t;
}

// (x * a + y * b) / 255 for each channel of the premultiplied pixels `x` and `y` (a + b = 255),
// rounded as the raster engine's INTERPOLATE_PIXEL_255 rounds it.
inline std::uint32_t interpolate255(std::uint32_t x, std::uint32_t a, std::uint32_t y,
                                    std::uint32_t b) {
  std::uint32_t t = (x & 0xff00ffu) * a + (y & 0xff00ffu) * b;
  t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
  t &= 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a + ((y >> 8) & 0xff00ffu) * b;
  x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
  x &= 0xff00ff00u;
  return x | t;
}

// Each channel's sum, capped at 255 (the Plus composition).
inline std::uint32_t addSaturated(std::uint32_t d, std::uint32_t s) {
  std::uint32_t rb = (d & 0xff00ffu) + (s & 0xff00ffu);
  std::uint32_t ag = ((d >> 8) & 0xff00ffu) + ((s >> 8) & 0xff00ffu);
  rb |= 0x1000100u - ((rb >> 8) & 0x10001u);
  ag |= 0x1000100u - ((ag >> 8) & 0x10001u);
  return (rb & 0xff00ffu) | ((ag & 0xff00ffu) << 8);
}

// Source-over of the premultiplied colour `c` onto `n` premultiplied pixels: c plus each channel
// times 255 - alpha(c), rounded as the raster engine's solid fill and the nearest blit round it.
void blendColourSpan(std::uint32_t* out, int n, std::uint32_t c);

}  // namespace grivvet
