#include "canvas/pixels.h"

#include <cstring>

namespace grivvet {

QImage imageFromRgba(const std::uint8_t* pixels, int width, int height, Alpha alpha,
                     int bytesPerLine) {
  if (!pixels || width <= 0 || height <= 0) return {};
  if (bytesPerLine <= 0) bytesPerLine = width * 4;
  const QImage view(
      pixels, width, height, bytesPerLine,
      alpha == Alpha::Straight ? QImage::Format_RGBA8888 : QImage::Format_RGBA8888_Premultiplied);
  // convertToFormat copies, so the result never points into the caller's buffer.
  QImage image = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (image.constBits() == view.constBits()) image.detach();
  return image;
}

QImage imageFromRgba(const QByteArray& pixels, int width, int height, Alpha alpha) {
  if (width <= 0 || height <= 0 || qint64(pixels.size()) < qint64(width) * height * 4) return {};
  return imageFromRgba(reinterpret_cast<const std::uint8_t*>(pixels.constData()), width, height,
                       alpha);
}

QByteArray readRgba(const QImage& image, Alpha alpha) {
  if (image.isNull()) return {};
  const QImage rgba = image.convertToFormat(
      alpha == Alpha::Straight ? QImage::Format_RGBA8888 : QImage::Format_RGBA8888_Premultiplied);
  const int rowBytes = rgba.width() * 4;
  QByteArray out(qsizetype(rowBytes) * rgba.height(), Qt::Uninitialized);
  for (int y = 0; y < rgba.height(); ++y)
    std::memcpy(out.data() + qsizetype(y) * rowBytes, rgba.constScanLine(y), std::size_t(rowBytes));
  return out;
}

}  // namespace grivvet
