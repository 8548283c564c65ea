#pragma once
// The rows of a block of premultiplied pixels cut into runs that are all opaque or all
// translucent, clear pixels left out: drawing the block then copies opaque runs, blends
// translucent ones (blendOver) and skips the clear ones without looking at them.

#include <QRgb>

#include <cstddef>
#include <vector>

namespace grivvet {

struct PixelRun {
  int begin = 0;  // columns from the block's left edge
  int end = 0;
  bool opaque = false;
};

struct PixelRuns {
  std::vector<int> rowStart;  // runs of row r: [rowStart[r], rowStart[r + 1])
  std::vector<PixelRun> runs;

  // `height` rows of `width` pixels from `first`, `stride` pixels apart.
  static PixelRuns of(const QRgb* first, int width, int height, std::ptrdiff_t stride);
};

// A premultiplied pixel over another, each channel rounded as Qt's source-over rounds it.
inline QRgb blendOver(QRgb src, QRgb dst) {
  const uint inv = 255u - qAlpha(src);
  // Two channels at a time, rounded division by 255.
  uint rb = (dst & 0x00ff00ffu) * inv;
  rb = (rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8 & 0x00ff00ffu;
  uint ag = ((dst >> 8) & 0x00ff00ffu) * inv;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
  return src + (rb | ag);
}

// The same with the source first scaled by `alpha` (0..255), as Qt blends a draw made at an
// opacity.
inline QRgb blendOver(QRgb src, QRgb dst, uint alpha) {
  uint rb = (src & 0x00ff00ffu) * alpha;
  rb = (rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8 & 0x00ff00ffu;
  uint ag = ((src >> 8) & 0x00ff00ffu) * alpha;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
  return blendOver(rb | ag, dst);
}

}  // namespace grivvet
