#include "canvas/polygon_raster.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace grivvet {

namespace {

// Qt's rasterizer takes vertices in 26.6 fixed point.
double onGrid(double v) {
  return std::round(v * 64) / 64;
}

}  // namespace

void PolygonRaster::addPolygon(const QPointF* points, int count) {
  const double h = area_.height();
  for (int i = 0; i < count; ++i) {
    const QPointF a = points[i], b = points[(i + 1) % count];
    double x0 = onGrid(a.x()) - area_.x(), y0 = onGrid(a.y()) - area_.y();
    double x1 = onGrid(b.x()) - area_.x(), y1 = onGrid(b.y()) - area_.y();
    if (y0 == y1) continue;
    double dir = 1;
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      dir = -1;
    }
    if (y1 <= 0 || y0 >= h) continue;
    edges_.push_back({x0, y0, x1, y1, dir, (x1 - x0) / (y1 - y0)});
  }
}

// One piece of an edge within a row, from xa at its top to xb at its bottom, d its signed height.
// What lies left of the area covers every pixel of the row from its left edge on; what lies
// right of it covers none.
void PolygonRaster::piece(double xa, double xb, double d) {
  const double w = area_.width();
  if (xa > 0 && xb > 0 && xa < w && xb < w) {  // inside: no cut, the common case
    accumulate(xa, xb, d);
    return;
  }
  for (const double cut : {0.0, w}) {
    if ((xa < cut) != (xb < cut) && xa != cut && xb != cut) {
      const double f = (cut - xa) / (xb - xa);
      piece(xa, cut, d * f);
      piece(cut, xb, d * (1 - f));
      return;
    }
  }
  if (std::max(xa, xb) <= 0)
    add(0, d);
  else if (std::min(xa, xb) < w)
    accumulate(xa, xb, d);
}

// The signed area right of the piece, pixel by pixel (a prefix sum along the row gives each
// pixel's coverage).
void PolygonRaster::accumulate(double xa, double xb, double d) {
  const double x0 = std::min(xa, xb), x1 = std::max(xa, xb);
  const double x0floor = std::floor(x0), x1ceil = std::ceil(x1);
  const int x0i = int(x0floor), x1i = int(x1ceil);
  if (x1i <= x0i + 1) {
    const double xmf = 0.5 * (xa + xb) - x0floor;
    add(x0i, d - d * xmf);
    add(x0i + 1, d * xmf);
    return;
  }
  const double s = 1 / (x1 - x0);
  const double x0f = x0 - x0floor;
  const double a0 = 0.5 * s * (1 - x0f) * (1 - x0f);
  const double x1f = x1 - x1ceil + 1;
  const double am = 0.5 * s * x1f * x1f;
  add(x0i, d * a0);
  if (x1i == x0i + 2) {
    add(x0i + 1, d * (1 - a0 - am));
  } else {
    const double a1 = s * (1.5 - x0f);
    add(x0i + 1, d * (a1 - a0));
    for (int xi = x0i + 2; xi < x1i - 1; ++xi) add(xi, d * s);
    const double a2 = a1 + (x1i - x0i - 3) * s;
    add(x1i - 1, d * (1 - a2 - am));
  }
  add(x1i, d * am);
}

void PolygonRaster::fill(QImage& target, const std::array<QRgb, 256>& colours,
                         const std::vector<std::pair<int, int>>* spans) {
  const int w = area_.width(), h = area_.height();
  if (w <= 0 || h <= 0) return;
  acc_.assign(std::size_t(w) + 2, 0.0);
  touched_.assign((std::size_t(w) + 2 + 63) / 64, 0);
  std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  std::vector<const Edge*> active;
  std::size_t next = 0;
  for (int y = 0; y < h; ++y) {
    while (next < edges_.size() && edges_[next].y0 < y + 1) active.push_back(&edges_[next++]);
    std::erase_if(active, [y](const Edge* e) { return e->y1 <= y; });
    const int lo = spans ? std::clamp((*spans)[std::size_t(y)].first, 0, w) : 0;
    const int hi = spans ? std::clamp((*spans)[std::size_t(y)].second, lo, w) : w;
    for (const Edge* e : active) {
      const double ya = std::max<double>(y, e->y0), yb = std::min<double>(y + 1, e->y1);
      if (yb <= ya) continue;
      const double xa = e->x0 + (ya - e->y0) * e->dxdy, xb = e->x0 + (yb - e->y0) * e->dxdy;
      // A piece wholly right of the written columns adds only to columns that are not written.
      if (std::min(xa, xb) >= hi) continue;
      if (xa > 0 && xb > 0 && xa < w && xb < w)
        accumulate(xa, xb, (yb - ya) * e->dir);
      else
        piece(xa, xb, (yb - ya) * e->dir);
    }
    auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
    double sum = 0;
    auto colour = [&] { return colours[std::size_t(std::min(255.0, std::abs(sum) * 256))]; };
    // Columns [max(from, lo), to) in the coverage before the next touched column (to <= hi).
    auto run = [&](int from, int to) {
      from = std::max(from, lo);
      if (from < to) std::fill(out + from, out + to, colour());
    };
    int x = 0;
    // The touched columns left to right: each ends a run of the coverage before it. Those left
    // of the written ones still add to the sum; those right of them only need clearing.
    for (std::size_t word = 0; word < touched_.size(); ++word) {
      for (std::uint64_t bits = touched_[word]; bits; bits &= bits - 1) {
        const int t = int(word * 64) + std::countr_zero(bits);
        if (t < hi) {
          run(x, t);
          sum += acc_[std::size_t(t)];
          if (t >= lo) out[t] = colour();
          x = t + 1;
        }
        acc_[std::size_t(t)] = 0;
      }
      touched_[word] = 0;
    }
    run(x, hi);
  }
  edges_.clear();
}

}  // namespace grivvet
