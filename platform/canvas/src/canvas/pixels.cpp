/*
 * Blends one premultiplied colour over a span of pixels, and moves images to and from RGBA bytes
 * through Qt's format conversions. A span goes first to the AVX2 helper where the processor has
 * it, which answers how many pixels it finished, and a scalar loop does the rest.
 */
#include "canvas/pixels.h"

#include <cstring>

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen pixels a turn, then eight, then the rest under a mask (colourOverAvx2 each).
__attribute__((target("avx2"))) int blendColourAvx2(std::uint32_t* out, int n, std::uint32_t c) {
  const __m256i keep = _mm256_set1_epi16(short(255 - (c >> 24)));
  const __m256i lift = colourLiftAvx2(c);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    auto* at = reinterpret_cast<__m256i*>(out + i);
    const __m256i a = colourOverAvx2(_mm256_loadu_si256(at), keep, lift);
    const __m256i b = colourOverAvx2(_mm256_loadu_si256(at + 1), keep, lift);
    _mm256_storeu_si256(at, a);
    _mm256_storeu_si256(at + 1, b);
  }
  if (i + 8 <= n) {
    auto* at = reinterpret_cast<__m256i*>(out + i);
    _mm256_storeu_si256(at, colourOverAvx2(_mm256_loadu_si256(at), keep, lift));
    i += 8;
  }
  // Two to seven left: one masked turn (short runs are most of a fill's).
  if (n - i >= 2) {
    // Lanes numbered below the count left are on, so three left turns on lanes 0 to 2. The masked
    // load and store leave memory past the span untouched.
    const __m256i mask =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    auto* at = reinterpret_cast<int*>(out + i);
    _mm256_maskstore_epi32(at, mask, colourOverAvx2(_mm256_maskload_epi32(at, mask), keep, lift));
    i = n;
  }
  // Either n or, when a single pixel is left over, n - 1: a span of 17 answers 16.
  return i;
}
#endif

}  // namespace

void blendColourSpan(std::uint32_t* out, int n, std::uint32_t c) {
  int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (n >= 2 && cpuHasAvx2()) i = blendColourAvx2(out, n, c);
#endif
  const std::uint32_t keep = 255 - (c >> 24);
  // The sum can't carry into the next channel while c is premultiplied: at alpha 128 a channel of
  // c is at most 128, and 255 below it scales to 127, making 255.
  for (; i < n; ++i) out[i] = c + byteMul(out[i], keep);
}

QImage imageFromRgba(const std::uint8_t* pixels, int width, int height, Alpha alpha,
                     int bytesPerLine) {
  if (!pixels || width <= 0 || height <= 0) return {};
  if (bytesPerLine <= 0) bytesPerLine = width * 4;
  // The view only borrows the caller's bytes, which must stay valid until the conversion is done.
  const QImage view(
      pixels, width, height, bytesPerLine,
      alpha == Alpha::Straight ? QImage::Format_RGBA8888 : QImage::Format_RGBA8888_Premultiplied);
  // convertToFormat copies, so the result never points into the caller's buffer.
  QImage image = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (image.constBits() == view.constBits()) image.detach();
  return image;
}

QImage imageFromRgba(const QByteArray& pixels, int width, int height, Alpha alpha) {
  // The product is taken in 64 bits, as 40000 x 40000 x 4 overflows an int. Bytes beyond the
  // needed size are ignored.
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
  // An image already in the wanted format keeps its own stride, which can be wider than rowBytes,
  // so rows are copied one at a time to drop the padding.
  for (int y = 0; y < rgba.height(); ++y)
    std::memcpy(out.data() + qsizetype(y) * rowBytes, rgba.constScanLine(y), std::size_t(rowBytes));
  return out;
}

}  // namespace grivvet
