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

}  // namespace grivvet::kit
