#pragma once

#include <QImage>

namespace grivvet::kit {

// An opaque image whose every pixel differs from its neighbours, so a draw one pixel off shows.
inline QImage patternedBackdrop(QSize size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      img.setPixel(x, y, qRgba((x * 11) % 256, (y * 17) % 256, ((x + y) * 5) % 256, 255));
  return img;
}

// A straight-alpha sheet whose every pixel differs, with clear, soft and hard alpha, so a sample
// from a neighbouring texel or a blend done twice shows.
inline QImage patternSheet(QSize size, int seed = 0) {
  QImage img(size, QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      const int v = (x * 37 + y * 91 + seed * 13) % 256;
      const int a = (x + y + seed) % 5 == 0 ? 0 : (x * 7 + y * 3) % 3 == 0 ? 255 : 60 + v / 2;
      img.setPixel(x, y, qRgba(v, 255 - v, (v * 5) % 256, a));
    }
  return img;
}

}  // namespace grivvet::kit
