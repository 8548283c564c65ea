#pragma once
// Small pixel helpers for the canvas tests.

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>

namespace grivvet::test {

// A w x h premultiplied image filled with one premultiplied pixel value.
inline QImage solid(int w, int h, QRgb premultiplied) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(premultiplied);
  return image;
}

// A premultiplied image of every kind of pixel, clear to opaque.
inline QImage noise(QSize size, std::mt19937& rng) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int a = int(rng() % 256);
      line[x] = qRgba(int(rng() % std::uint32_t(a + 1)), int(rng() % std::uint32_t(a + 1)),
                      int(rng() % std::uint32_t(a + 1)), a);
    }
  }
  return image;
}

inline QRgb px(const QImage& image, int x, int y) {
  return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// Premultiplied channels equal within `tolerance`.
inline bool near(QRgb a, QRgb b, int tolerance = 1) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

struct Argb {
  QRgb v;
};
inline std::ostream& operator<<(std::ostream& os, Argb c) {
  return os << "(r " << qRed(c.v) << ", g " << qGreen(c.v) << ", b " << qBlue(c.v) << ", a "
            << qAlpha(c.v) << ")";
}

}  // namespace grivvet::test
