#include "kit/widgets/axis_path_fill.h"

#include "canvas/pixel_runs.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRgba64>
#include <QTransform>

#include <algorithm>
#include <cstdint>

namespace grivvet::kit {

namespace {

// The raster painter's units: points rounded to 1/64 pixel, then worked in 1/256.
constexpr int kOne = 256;

struct Edge {
  int x, y0, y1;  // 1/256 pixel; y0 -> y1 in the path's direction
};

int fixed26(double v) {
  return qRound(v * 64);
}

// Coverage 0..255 from twice the signed area under the winding, as the painter clamps it.
int coverageOf(std::int64_t twiceArea, bool evenOdd) {
  int c = int(twiceArea >> 9);
  if (c < 0) c = -c;
  if (evenOdd) {
    c &= 511;
    if (c > 256)
      c = 512 - c;
    else if (c == 256)
      c = 255;
  } else if (c >= 256) {
    c = 255;
  }
  return c;
}

void blendSpan(QRgb* row, int x, int length, QRgb color, int coverage) {
  if (coverage == 255 && qAlpha(color) == 255) {
    std::fill(row + x, row + x + length, color);
    return;
  }
  // The brush scaled by the coverage once for the span (Qt does the same per span), then laid
  // over each pixel; a layer's clear pixels just take it.
  const QRgb scaled = coverage == 255 ? color : blendOver(color, 0, uint(coverage));
  for (QRgb* p = row + x; p != row + x + length; ++p) *p = *p ? blendOver(scaled, *p) : scaled;
}

// Calls visit(row, signed height) for each pixel row the edge crosses.
template <typename Visit>
void eachRow(const Edge& e, Visit&& visit) {
  const int lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
  const int sign = e.y1 > e.y0 ? 1 : -1;
  for (int r = lo / kOne; r * kOne < hi; ++r)
    visit(r, sign * (std::min(hi, (r + 1) * kOne) - std::max(lo, r * kOne)));
}

}  // namespace

std::optional<AxisPathFill> AxisPathFill::of(const QPainterPath& path, const QTransform& toImage,
                                             QSize size) {
  if (toImage.type() > QTransform::TxScale) return std::nullopt;
  const int n = path.elementCount();
  const double m11 = toImage.m11(), m22 = toImage.m22(), dx = toImage.dx(), dy = toImage.dy();

  // Subpaths close on their first point, as the rasterizer closes them.
  std::vector<Edge> edges;
  edges.reserve(std::size_t(n) + 4);
  int startX = 0, startY = 0, lastX = 0, lastY = 0;
  const auto addEdge = [&](int x0, int y0, int x1, int y1) {
    if (y0 == y1) return true;  // a level edge covers no height
    if (x0 != x1) return false;
    edges.push_back({x0 * 4, y0 * 4, y1 * 4});
    return true;
  };
  for (int i = 0; i < n; ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    if (!e.isMoveTo() && !e.isLineTo()) return std::nullopt;
    const int x = fixed26(m11 * e.x + dx), y = fixed26(m22 * e.y + dy);
    if (x < 0 || y < 0 || x >= size.width() * 64 || y >= size.height() * 64) return std::nullopt;
    if (e.isMoveTo()) {
      if (i > 0 && !addEdge(lastX, lastY, startX, startY)) return std::nullopt;
      startX = x, startY = y;
    } else if (!addEdge(lastX, lastY, x, y)) {
      return std::nullopt;
    }
    lastX = x, lastY = y;
  }
  if (n > 0 && !addEdge(lastX, lastY, startX, startY)) return std::nullopt;

  AxisPathFill fill;
  fill.size_ = size;
  fill.evenOdd_ = path.fillRule() == Qt::OddEvenFill;
  if (edges.empty()) return fill;
  // Cells by row: each edge adds the height it crosses in each row it passes.
  int top = size.height(), bottom = 0;
  for (const Edge& e : edges) {
    top = std::min(top, std::min(e.y0, e.y1) / kOne);
    bottom = std::max(bottom, (std::max(e.y0, e.y1) - 1) / kOne + 1);
  }
  const int rows = bottom - top;
  fill.top_ = top;
  std::vector<int>& start = fill.rowStart_;
  start.assign(std::size_t(rows) + 1, 0);
  for (const Edge& e : edges) eachRow(e, [&](int r, int) { ++start[std::size_t(r - top) + 1]; });
  for (int r = 0; r < rows; ++r) start[std::size_t(r) + 1] += start[std::size_t(r)];
  fill.cells_.resize(std::size_t(start[std::size_t(rows)]));
  std::vector<int> next(start.begin(), start.end() - 1);
  for (const Edge& e : edges) {
    const int ex = e.x / kOne, twoFx = (e.x % kOne) * 2;
    eachRow(e, [&](int r, int h) {
      fill.cells_[std::size_t(next[std::size_t(r - top)]++)] = {ex, h, twoFx * h};
    });
  }
  for (int r = 0; r < rows; ++r)
    std::sort(fill.cells_.begin() + start[std::size_t(r)],
              fill.cells_.begin() + start[std::size_t(r) + 1],
              [](const Cell& a, const Cell& b) { return a.x < b.x; });
  return fill;
}

bool AxisPathFill::draw(QImage& image, const QColor& color) const {
  if (image.format() != QImage::Format_ARGB32_Premultiplied || image.size() != size_) return false;
  // The painter premultiplies its brush in 16 bits per channel.
  const QRgb premultiplied = color.rgba64().premultiplied().toArgb32();
  if (qAlpha(premultiplied) == 0) return true;  // the painter skips a clear brush
  const int rows = rowStart_.empty() ? 0 : int(rowStart_.size()) - 1;
  for (int r = 0; r < rows; ++r) {
    const Cell* c = cells_.data() + rowStart_[std::size_t(r)];
    const Cell* end = cells_.data() + rowStart_[std::size_t(r) + 1];
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(top_ + r));
    std::int64_t cover = 0;
    while (c != end) {
      const int x = c->x;
      std::int64_t cellCover = 0, cellArea = 0;
      for (; c != end && c->x == x; ++c) cellCover += c->cover, cellArea += c->area;
      cover += cellCover;
      if (const int k = coverageOf(cover * 2 * kOne - cellArea, evenOdd_))
        blendSpan(row, x, 1, premultiplied, k);
      const int next = c != end ? c->x : size_.width();
      if (cover != 0 && next > x + 1) {
        if (const int k = coverageOf(cover * 2 * kOne, evenOdd_))
          blendSpan(row, x + 1, next - x - 1, premultiplied, k);
      }
    }
  }
  return true;
}

bool fillAxisAlignedPath(QImage& image, const QPainterPath& path, const QTransform& toImage,
                         const QColor& color) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
  const std::optional<AxisPathFill> fill = AxisPathFill::of(path, toImage, image.size());
  return fill && fill->draw(image, color);
}

}  // namespace grivvet::kit
