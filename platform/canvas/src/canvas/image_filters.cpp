#include "canvas/image_filters.h"

#include <algorithm>
#include <vector>

namespace grivvet {

namespace {

QImage premultiplied(const QImage& image) {
  return image.format() == QImage::Format_ARGB32_Premultiplied
             ? image
             : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// One pass of a per-channel min or max along rows (horizontal) or columns.
template <bool Max>
QImage morphPass(const QImage& src, int radius, bool horizontal) {
  const int w = src.width(), h = src.height();
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const int lines = horizontal ? h : w;
  const int length = horizontal ? w : h;
  std::vector<QRgb> line(static_cast<std::size_t>(length));
  for (int l = 0; l < lines; ++l) {
    for (int i = 0; i < length; ++i)
      line[std::size_t(i)] = horizontal ? src.pixel(i, l) : src.pixel(l, i);
    for (int i = 0; i < length; ++i) {
      int c[4];
      if constexpr (Max)
        c[0] = c[1] = c[2] = c[3] = 0;
      else
        c[0] = c[1] = c[2] = c[3] = 255;
      for (int k = i - radius; k <= i + radius; ++k) {
        const QRgb p = (k < 0 || k >= length) ? 0u : line[std::size_t(k)];
        const int v[4] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
        for (int j = 0; j < 4; ++j) c[j] = Max ? std::max(c[j], v[j]) : std::min(c[j], v[j]);
      }
      const QRgb r = qRgba(c[0], c[1], c[2], c[3]);
      if (horizontal)
        reinterpret_cast<QRgb*>(out.scanLine(l))[i] = r;
      else
        reinterpret_cast<QRgb*>(out.scanLine(i))[l] = r;
    }
  }
  return out;
}

template <bool Max>
QImage morph(const QImage& image, int rx, int ry) {
  QImage img = premultiplied(image);
  if (rx > 0) img = morphPass<Max>(img, rx, true);
  if (ry > 0) img = morphPass<Max>(img, ry, false);
  if (img.cacheKey() == image.cacheKey()) img.detach();
  return img;
}

// Sliding-window mean along one axis; out-of-range pixels are transparent.
void blurLine(const QRgb* in, QRgb* out, int length, int stride, int radius) {
  const int window = 2 * radius + 1;
  int sum[4] = {0, 0, 0, 0};
  const auto at = [&](int i) -> QRgb { return (i < 0 || i >= length) ? 0u : in[i * stride]; };
  for (int k = -radius; k <= radius; ++k) {
    const QRgb p = at(k);
    sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
  }
  for (int i = 0; i < length; ++i) {
    out[i * stride] = qRgba((sum[0] + window / 2) / window, (sum[1] + window / 2) / window,
                            (sum[2] + window / 2) / window, (sum[3] + window / 2) / window);
    const QRgb add = at(i + radius + 1), sub = at(i - radius);
    sum[0] += qRed(add) - qRed(sub);
    sum[1] += qGreen(add) - qGreen(sub);
    sum[2] += qBlue(add) - qBlue(sub);
    sum[3] += qAlpha(add) - qAlpha(sub);
  }
}

}  // namespace

QImage erode(const QImage& image, int radiusX, int radiusY) {
  return morph<false>(image, std::max(0, radiusX), std::max(0, radiusY));
}

QImage dilate(const QImage& image, int radiusX, int radiusY) {
  return morph<true>(image, std::max(0, radiusX), std::max(0, radiusY));
}

QImage boxBlur(const QImage& image, int radius, int passes) {
  QImage a = premultiplied(image).copy();
  if (radius <= 0 || a.isNull()) return a;
  QImage b(a.size(), QImage::Format_ARGB32_Premultiplied);
  const int w = a.width(), h = a.height();
  const int stride = int(a.bytesPerLine() / 4);
  for (int p = 0; p < passes; ++p) {
    for (int y = 0; y < h; ++y)
      blurLine(reinterpret_cast<const QRgb*>(a.constScanLine(y)),
               reinterpret_cast<QRgb*>(b.scanLine(y)), w, 1, radius);
    const auto* bb = reinterpret_cast<const QRgb*>(b.constBits());
    auto* ab = reinterpret_cast<QRgb*>(a.bits());
    for (int x = 0; x < w; ++x) blurLine(bb + x, ab + x, h, stride, radius);
  }
  return a;
}

}  // namespace grivvet
