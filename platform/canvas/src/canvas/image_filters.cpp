/*
 * Shrinks, grows or blurs an image by running a one-dimensional window along its rows and then its
 * columns. Input is first brought to premultiplied ARGB, so the passes can treat the four channels
 * alike. The morphology passes rescan the whole window for each pixel, while the blur keeps
 * running sums and looks its means up in a table, so its cost per pixel does not grow with the
 * radius. The results do not share pixels with the caller's image.
 */
#include "canvas/image_filters.h"

#include <algorithm>
#include <cstdint>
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
  // The line is copied out first, so rows and columns go through the same window loop.
  std::vector<QRgb> line(static_cast<std::size_t>(length));
  for (int l = 0; l < lines; ++l) {
    for (int i = 0; i < length; ++i)
      line[std::size_t(i)] = horizontal ? src.pixel(i, l) : src.pixel(l, i);
    for (int i = 0; i < length; ++i) {
      // Start values that any pixel can replace: 0 for a maximum, 255 for a minimum. The window
      // holds at least pixel i itself.
      int c[4];
      if constexpr (Max)
        c[0] = c[1] = c[2] = c[3] = 0;
      else
        c[0] = c[1] = c[2] = c[3] = 255;
      for (int k = i - radius; k <= i + radius; ++k) {
        // The zero outside the line matters to erode: with radius 1, pixel 0 sees index -1 and
        // becomes transparent. A maximum is not changed by it.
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
  // A row pass followed by a column pass gives the full rectangle's result, for (2 rx + 1) + (2 ry
  // + 1) reads a pixel instead of their product.
  if (rx > 0) img = morphPass<Max>(img, rx, true);
  if (ry > 0) img = morphPass<Max>(img, ry, false);
  // With both radii 0 and the format already right, img still shares the caller's data; detaching
  // gives the result its own.
  if (img.cacheKey() == image.cacheKey()) img.detach();
  return img;
}

// Rounded means of window sums: every sum of one pass lies in [0, 255 * window].
std::vector<std::uint8_t> boxMeanTable(int window) {
  // For window 3 the table has 766 entries: sum 4 gives 5 / 3 = 1, sum 5 gives 6 / 3 = 2, and the
  // largest, 765, gives 255.
  std::vector<std::uint8_t> table(std::size_t(255 * window + 1));
  for (std::size_t sum = 0; sum < table.size(); ++sum)
    table[sum] = std::uint8_t((int(sum) + window / 2) / window);
  return table;
}

// The table never falls as the sum rises, so colour sums no greater than the alpha sum give
// colours no greater than alpha, as premultiplied pixels need.
QRgb boxMeanOf(const int* sum, const std::uint8_t* mean) {
  return qRgba(mean[sum[0]], mean[sum[1]], mean[sum[2]], mean[sum[3]]);
}

// Passing 0u for either pixel makes this a pure add or a pure subtract.
void boxAddPixel(int* sum, QRgb add, QRgb sub) {
  sum[0] += qRed(add) - qRed(sub);
  sum[1] += qGreen(add) - qGreen(sub);
  sum[2] += qBlue(add) - qBlue(sub);
  sum[3] += qAlpha(add) - qAlpha(sub);
}

// Sliding-window mean along a row; out-of-range pixels are transparent.
void boxBlurRow(const QRgb* in, QRgb* out, int length, int radius, const std::uint8_t* mean) {
  int sum[4] = {0, 0, 0, 0};
  const auto at = [&](int i) -> QRgb { return (i < 0 || i >= length) ? 0u : in[i]; };
  for (int k = -radius; k <= radius; ++k) boxAddPixel(sum, at(k), 0u);
  for (int i = 0; i < length; ++i) {
    out[i] = boxMeanOf(sum, mean);
    // Slides the window to i + 1 after pixel i is written: with radius 1 at i = 0, pixel 2 enters
    // and index -1 leaves. The leaving pixel is read after its output was written, so `in` and
    // `out` must be different buffers.
    boxAddPixel(sum, at(i + radius + 1), at(i - radius));
  }
}

// The same mean down every column at once, row by row, so memory is read in order.
void boxBlurColumns(const QImage& in, QImage& out, int radius, const std::uint8_t* mean,
                    std::vector<int>& sums) {
  const int w = in.width(), h = in.height();
  // Four sums a column, zeroed on each call; the caller's vector keeps its storage between passes.
  sums.assign(std::size_t(4 * w), 0);
  const auto row = [&](int y) -> const QRgb* {
    return (y < 0 || y >= h) ? nullptr : reinterpret_cast<const QRgb*>(in.constScanLine(y));
  };
  // Builds the window around row 0. Rows above the image would add nothing, and the limit h - 1
  // covers a radius taller than the image.
  for (int k = 0; k <= std::min(radius, h - 1); ++k) {
    const QRgb* r = row(k);
    for (int x = 0; x < w; ++x) boxAddPixel(&sums[std::size_t(4 * x)], r[x], 0u);
  }
  for (int y = 0; y < h; ++y) {
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) o[x] = boxMeanOf(&sums[std::size_t(4 * x)], mean);
    const QRgb* add = row(y + radius + 1);
    const QRgb* sub = row(y - radius);
    // A null row lies outside the image and counts as transparent, so its loop is skipped.
    if (add)
      for (int x = 0; x < w; ++x) boxAddPixel(&sums[std::size_t(4 * x)], add[x], 0u);
    if (sub)
      for (int x = 0; x < w; ++x) boxAddPixel(&sums[std::size_t(4 * x)], 0u, sub[x]);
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
  // The copy gives `a` its own pixels, since each pass writes its result back into it.
  QImage a = premultiplied(image).copy();
  if (radius <= 0 || a.isNull()) return a;
  // `b` starts with undefined pixels, but the row blur fills every row before the column blur
  // reads it.
  QImage b(a.size(), QImage::Format_ARGB32_Premultiplied);
  const std::vector<std::uint8_t> mean = boxMeanTable(2 * radius + 1);
  std::vector<int> sums;
  for (int p = 0; p < passes; ++p) {
    for (int y = 0; y < a.height(); ++y)
      boxBlurRow(reinterpret_cast<const QRgb*>(a.constScanLine(y)),
                 reinterpret_cast<QRgb*>(b.scanLine(y)), a.width(), radius, mean.data());
    boxBlurColumns(b, a, radius, mean.data(), sums);
  }
  return a;
}

}  // namespace grivvet
