#include "canvas/texel_raster.h"

#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "canvas/scaled_blit.h"

namespace grivvet {

void drawTexelRaster(QPainter& painter, const QImage& raster, int originX, int originY,
                     double texel, const std::pair<int, int>* rowSpans) {
  if (raster.isNull() || texel <= 0) return;
  const QRectF source(0, 0, raster.width(), raster.height());
  const QRectF target(originX * texel, originY * texel, raster.width() * texel,
                      raster.height() * texel);
  // Straight into the frame's pixels where that gives the painter's own result.
  if (blitImageScaledNearest(painter, target, raster, rowSpans)) return;
  const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, raster, source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

namespace {

// The recorded windows' texels, kept from draw to draw: a fresh image a frame faulted its pages in
// (a forming urn's window is a few hundred kilobytes). Windows past kKeptTexels, and a window
// recorded inside another's draw, take texels of their own.
constexpr std::size_t kKeptTexels = std::size_t(1) << 20;
std::vector<std::uint32_t>& keptTexels() {
  static std::vector<std::uint32_t> texels;
  return texels;
}
bool recording = false;

}  // namespace

void drawTexelRaster(QPainter& painter, const std::function<void(QPainter&)>& draw, int width,
                     int height, int originX, int originY, double texel) {
  if (width <= 0 || height <= 0 || !draw) return;
  const std::size_t n = std::size_t(width) * std::size_t(height);
  std::vector<std::uint32_t> own;
  std::vector<std::uint32_t>& texels = recording || n > kKeptTexels ? own : keptTexels();
  if (texels.size() < n) texels.resize(n);
  std::fill_n(texels.begin(), n, 0u);  // transparent
  QImage raster(reinterpret_cast<uchar*>(texels.data()), width, height, qsizetype(width) * 4,
                QImage::Format_ARGB32_Premultiplied);
  {
    const bool outer = !recording;
    recording = true;
    QPainter p(&raster);
    p.translate(-originX, -originY);
    draw(p);
    if (outer) recording = false;
  }
  drawTexelRaster(painter, raster, originX, originY, texel);
}

}  // namespace grivvet
