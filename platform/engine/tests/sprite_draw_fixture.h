#pragma once
// Small images the sprite drawing tests draw from and onto.

#include <QColor>
#include <QImage>

namespace grivvet::test {

// A 6x5 cell with transparent, opaque and translucent texels, all distinct.
inline QImage patternCell() {
  QImage img(6, 5, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      if ((x + y) % 4 == 3) continue;
      const int a = (x == 2 && y == 1) ? 128 : 255;
      img.setPixelColor(x, y, QColor(40 * x + 10, 50 * y + 5, 200, a));
    }
  return img;
}

inline QImage canvas() {
  QImage img(40, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(qRgba(30, 60, 90, 255));
  return img;
}

}  // namespace grivvet::test
