#include "kit/widgets/axis_path_fill.h"

#include "canvas/pixel_runs.h"
#include "canvas/vector_state.h"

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

// The height an edge crosses in row r, signed by its direction.
int heightInRow(const Edge& e, int r) {
  const int lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
  const int h = std::min(hi, (r + 1) * kOne) - std::max(lo, r * kOne);
  return h <= 0 ? 0 : e.y1 > e.y0 ? h : -h;
}

}  // namespace

std::optional<AxisPathFill> AxisPathFill::of(const QPainterPath& path, const QTransform& toImage,
                                             QSize size) {
  if (toImage.type() > QTransform::TxScale) return std::nullopt;
  clearWideVectorState();  // the layer was just cleared by Qt's wide fill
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
  const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
  // Rows between an edge's first and last are crossed whole; rows where any edge starts or ends
  // get bands of their own, so every band's rows share one coverage.
  std::vector<int> breaks;
  breaks.reserve(edges.size() * 4);
  for (const Edge& e : edges) {
    const int first = std::min(e.y0, e.y1) / kOne, last = (std::max(e.y0, e.y1) - 1) / kOne;
    breaks.insert(breaks.end(), {first, first + 1, last, last + 1});
  }
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  struct Cell {
    int x, cover, area;  // height crossed in the cell (1/256), times twice its offset in it
  };
  // Edges from the topmost down; those a band reaches are the active ones.
  const auto firstRow = [](const Edge& e) { return std::min(e.y0, e.y1) / kOne; };
  const auto lastRow = [](const Edge& e) { return (std::max(e.y0, e.y1) - 1) / kOne; };
  std::sort(edges.begin(), edges.end(),
            [&](const Edge& l, const Edge& r) { return firstRow(l) < firstRow(r); });
  std::vector<const Edge*> active;
  std::size_t nextEdge = 0;
  std::vector<Cell> cells;
  for (std::size_t b = 0; b + 1 < breaks.size(); ++b) {
    const int top = breaks[b];
    for (; nextEdge < edges.size() && firstRow(edges[nextEdge]) <= top; ++nextEdge)
      active.push_back(&edges[nextEdge]);
    std::erase_if(active, [&](const Edge* e) { return lastRow(*e) < top; });
    cells.clear();
    for (const Edge* e : active) {
      if (const int h = heightInRow(*e, top))
        cells.push_back({e->x / kOne, h, (e->x % kOne) * 2 * h});
    }
    if (cells.empty()) continue;
    std::sort(cells.begin(), cells.end(), [](const Cell& l, const Cell& r) { return l.x < r.x; });
    Band band{top, breaks[b + 1], int(fill.spans_.size()), 0};
    // The painter's sweep: a cell's own coverage, then the winding carried to the next cell.
    std::int64_t cover = 0;
    for (auto c = cells.begin(); c != cells.end();) {
      const int x = c->x;
      std::int64_t cellCover = 0, cellArea = 0;
      for (; c != cells.end() && c->x == x; ++c) cellCover += c->cover, cellArea += c->area;
      cover += cellCover;
      if (const int k = coverageOf(cover * 2 * kOne - cellArea, evenOdd))
        fill.spans_.push_back({x, 1, k});
      const int next = c != cells.end() ? c->x : size.width();
      if (cover != 0 && next > x + 1) {
        if (const int k = coverageOf(cover * 2 * kOne, evenOdd))
          fill.spans_.push_back({x + 1, next - x - 1, k});
      }
    }
    band.endSpan = int(fill.spans_.size());
    fill.bands_.push_back(band);
  }
  return fill;
}

bool AxisPathFill::draw(QImage& image, const QColor& color) const {
  if (image.format() != QImage::Format_ARGB32_Premultiplied || image.size() != size_) return false;
  // The painter premultiplies its brush in 16 bits per channel.
  const QRgb premultiplied = color.rgba64().premultiplied().toArgb32();
  if (qAlpha(premultiplied) == 0) return true;  // the painter skips a clear brush
  clearWideVectorState();
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (const Band& band : bands_) {
    for (int y = band.top; y < band.bottom; ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
      for (int i = band.firstSpan; i < band.endSpan; ++i) {
        const Span& s = spans_[std::size_t(i)];
        blendSpan(row, s.x, s.length, premultiplied, s.coverage);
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
