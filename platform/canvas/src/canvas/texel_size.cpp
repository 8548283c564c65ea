#include "canvas/texel_size.h"

#include <cstring>
#include <numeric>

namespace grivvet {

namespace {

// The gcd of the lengths of the runs of equal pixels along every row; stops early at 1.
int rowRunFactor(const QImage& image) {
  int g = 0;
  for (int y = 0; y < image.height() && g != 1; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int run = 1;
    for (int x = 1; x < image.width(); ++x) {
      if (row[x] == row[x - 1]) {
        ++run;
        continue;
      }
      g = std::gcd(g, run);
      if (g == 1) return 1;
      run = 1;
    }
    g = std::gcd(g, run);
  }
  return g;
}

// The same down the rows: the gcd of the lengths of the runs of identical whole rows.
int rowRepeatFactor(const QImage& image) {
  const std::size_t rowBytes = std::size_t(image.width()) * sizeof(QRgb);
  int g = 0, run = 1;
  for (int y = 1; y < image.height(); ++y) {
    if (std::memcmp(image.constScanLine(y), image.constScanLine(y - 1), rowBytes) == 0) {
      ++run;
      continue;
    }
    g = std::gcd(g, run);
    if (g == 1) return 1;
    run = 1;
  }
  return std::gcd(g, run);
}

}  // namespace

int texelFactor(const QImage& image) {
  if (image.isNull() || image.depth() != 32) return 1;
  // Runs along rows of a multiple of g, and rows repeated a multiple of g times: every aligned
  // g x g block is one colour.
  const int g = std::gcd(rowRunFactor(image), rowRepeatFactor(image));
  return g > 1 && image.width() % g == 0 && image.height() % g == 0 ? g : 1;
}

QImage atTexelSize(const QImage& image) {
  const int k = texelFactor(image);
  if (k == 1) return image;
  QImage out(image.width() / k, image.height() / k, image.format());
  if (out.isNull()) return image;
  for (int y = 0; y < out.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y * k));
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) row[x] = in[x * k];
  }
  return out;
}

}  // namespace grivvet
