/*
 * Fills polygons by walking the rows of an image from top to bottom. Each added polygon is broken
 * into fixed-point edges, trimmed to the area's rows and sides and gathered in edges_ until
 * clear(). A fill sorts them by top row, keeps a list of the edges crossing the current row and
 * lays pixels wherever the summed winding is not zero. Filling leaves the edges as they were, so
 * one shape can be filled repeatedly.
 */
#include "canvas/aliased_polygon_fill.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstring>

#include "canvas/pixels.h"

namespace grivvet {

namespace {

constexpr std::int64_t kOne = 1 << 16;  // 16.16 fixed point
constexpr std::int64_t kHalf = kOne / 2;

// Qt's rasterizer takes vertices in 26.6 fixed point, rounded.
std::int64_t onFixedGrid(double v) {
  return qRound(v * 64);
}

// The product of two 16.16 numbers has 32 fraction bits; the shift drops 16 of them, rounding down
// for negative values too.
std::int64_t times(std::int64_t a, std::int64_t b) {
  return (a * b) >> 16;
}

}  // namespace

void AliasedPolygonFill::addPolygon(const QPointF* points, int count) {
  if (count < 2) return;
  for (int i = 0; i < count; ++i) {
    // The modulo joins the last point back to the first, so callers need not repeat it.
    const QPointF a = points[i], b = points[(i + 1) % count];
    addEdge(onFixedGrid(a.x()), onFixedGrid(a.y()), onFixedGrid(b.x()), onFixedGrid(b.y()));
  }
}

// A row holds the pixels whose centres an edge crosses between its ends; x is taken at the
// centre of each row, half a pixel right, so that a pixel is in when its centre is.
void AliasedPolygonFill::addEdge(std::int64_t ax, std::int64_t ay, std::int64_t bx,
                                 std::int64_t by) {
  int winding = 1;
  if (ay > by) {
    std::swap(ax, bx);
    std::swap(ay, by);
    winding = -1;
  }
  // A row centre exactly on the upper end is left out and one on the lower end is kept, so edges
  // meeting at a vertex never both count that row. From 0 to 128 (two pixels) gives rows 0 and 1;
  // an end at 32 belongs to the edge above it.
  int top = std::max(0, int((ay + 32) >> 6));
  int bottom = std::min(area_.height() - 1, int((by - 32) >> 6));
  // Horizontal edges also leave here, as their bottom is one less than their unclamped top, so the
  // slope below never divides by zero.
  if (top > bottom) return;
  const std::int64_t left = 0, right = std::int64_t(area_.width()) * kOne;
  const std::int64_t x0 = kHalf + ax * 1024;
  if (ax == bx) {
    // An upright edge outside the area is moved to the nearer side, not dropped, because its
    // winding still counts for the pixels to its right.
    edges_.push_back({std::clamp(x0, left, right), 0, top, bottom, winding});
    return;
  }
  const double slope = double(bx - ax) / double(by - ay);
  const auto step = std::int64_t(slope * double(kOne));
  // Moves x from the upper end to the centre of row top. When top was raised to 0 this also skips
  // the rows above the area: starting 10 pixels above with a slope of 0.5, x moves by 10.5 * 0.5 =
  // 5.25 pixels.
  std::int64_t x = x0 + times(step, std::int64_t(top) * kOne + kHalf - ay * 1024);
  // The right side is tested on what the left one kept, since clipAt changes x, top and bottom in
  // place.
  if (clipAt(x, top, bottom, step, left, winding)) return;
  if (clipAt(x, top, bottom, step, right, winding)) return;
  edges_.push_back({x, step, top, bottom, winding});
}

bool AliasedPolygonFill::clipAt(std::int64_t& x, int& top, int& bottom, std::int64_t step,
                                std::int64_t side, int winding) {
  const bool rightSide = side != 0;
  const auto upright = [&](int from, int to) { edges_.push_back({side, 0, from, to, winding}); };
  // An edge starting exactly on the side is kept if it heads inward; otherwise all its rows go
  // onto the side.
  if (x == side) {
    if ((step > 0) != rightSide) return false;
    upright(top, bottom);
    return true;
  }
  const std::int64_t last = x + step * (bottom - top);
  if (last == side) {
    if ((step < 0) != rightSide) return false;
    upright(top, bottom);
    return true;
  }
  const bool startsBefore = x < side;
  if ((last < side) != startsBefore) {
    // Rows until the side is reached, in 16.16. The step cannot be zero here because the two ends
    // lie on different sides.
    const auto rows = std::int64_t(double(side - x) / (double(step) * (1. / double(kOne))));
    if (startsBefore != rightSide) {
      // The top part lies outside.
      const int height = int((rows + 1) >> 16);
      const int middle = top + height;
      upright(top, middle);
      if (middle == bottom) return true;
      x += step * (height + 1);
      top = middle + 1;
    } else {
      // The upper part is inside, so middle is the last row kept and the rows after it go onto the
      // side.
      const int middle = top + int(rows >> 16);
      if (middle != bottom) {
        upright(middle + 1, bottom);
        bottom = middle;
      }
    }
    return false;
  }
  if (startsBefore != rightSide) {
    upright(top, bottom);
    return true;
  }
  return false;
}

void AliasedPolygonFill::fill(QImage& target, QRgb premultiplied) const {
  fillInto(target, premultiplied, nullptr);
}

void AliasedPolygonFill::fill(QImage& target, QRgb premultiplied, Spans& laid) const {
  laid.runs.clear();
  // Reset before the fill, so that an early return still leaves a valid table in which each row is
  // empty. The extra entry closes the last row.
  laid.rowStart.assign(std::size_t(std::max(0, area_.height())) + 1, 0);
  fillInto(target, premultiplied, &laid);
}

void AliasedPolygonFill::fillInto(QImage& target, QRgb premultiplied, Spans* laid) const {
  if (edges_.empty() || target.format() != QImage::Format_ARGB32_Premultiplied ||
      target.width() < area_.width() || target.height() < area_.height())
    return;
  std::vector<const Edge*> byTop;
  byTop.reserve(edges_.size());
  for (const Edge& e : edges_) byTop.push_back(&e);
  std::ranges::stable_sort(byTop, {}, &Edge::top);

  // Copies of the edges' moving parts, stepped row by row while edges_ stays untouched.
  struct Active {
    std::int64_t x, step;
    int bottom, winding;
  };
  std::vector<Active> active;
  const std::uint32_t colour = premultiplied;
  const std::uint32_t keep = 255 - qAlpha(colour);
  std::size_t next = 0;
  // Rows [0, closed) have their first run recorded; rows no edge reaches lay nothing.
  int closed = 0, runs = 0;
  for (int y = byTop.front()->top; y < area_.height() && (next < byTop.size() || !active.empty());
       ++y) {
    for (; next < byTop.size() && byTop[next]->top == y; ++next) {
      const Edge& e = *byTop[next];
      active.push_back({e.x, e.step, e.bottom, e.winding});
    }
    // Kept in order of x from row to row, so the sort has little to move.
    for (std::size_t i = 1; i < active.size(); ++i) {
      const Active a = active[i];
      std::size_t j = i;
      for (; j > 0 && a.x < active[j - 1].x; --j) active[j] = active[j - 1];
      active[j] = a;
    }
    auto* row = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
    // Skipped rows and row y all start at the current run count. If the first edge is at row 3,
    // entries 0 to 3 become 0.
    if (laid) std::fill(laid->rowStart.begin() + closed, laid->rowStart.begin() + y + 1, runs);
    closed = y + 1;
    const auto lay = [&](int from, int end) {
      if (laid && end > from) {
        laid->runs.push_back({from, end});
        ++runs;
      }
      if (keep == 0) {
        std::fill(row + from, row + end, colour);
      } else {
        blendColourSpan(row + from, end - from, colour);
      }
    };
    // The pixels between two crossings are in while the winding between them is not zero;
    // neighbouring spans are laid as one run.
    int winding = 0, previous = 0, runFrom = 0, runEnd = 0;
    // Crossings at 2 (+1), 5 (-1), 5 (+1) and 9 (-1) give spans 2 to 5 and 5 to 9, laid as the
    // single run [2, 9).
    for (const Active& a : active) {
      const int x = int(a.x >> 16);
      if (winding != 0 && x > previous) {
        if (previous != runEnd) {
          lay(runFrom, runEnd);
          runFrom = previous;
        }
        runEnd = x;
      }
      previous = x;
      winding += a.winding;
    }
    lay(runFrom, runEnd);
    // bottom is included, so an edge is removed only after its last row is laid; the others then
    // move to the next row's centre.
    std::erase_if(active, [y](const Active& a) { return a.bottom == y; });
    for (Active& a : active) a.x += a.step;
  }
  if (laid) std::fill(laid->rowStart.begin() + closed, laid->rowStart.end(), runs);
}

QRgb AliasedPolygonFill::solidColour(const QColor& colour) {
  QImage pixel(2, 2, QImage::Format_ARGB32_Premultiplied);
  pixel.fill(Qt::transparent);
  {
    QPainter p(&pixel);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath corner;
    corner.moveTo(0, 0);
    corner.lineTo(2, 0);
    corner.lineTo(0, 2);
    corner.closeSubpath();
    p.fillPath(corner, colour);
  }
  // The triangle covers the centre of pixel (0, 0), and painting over transparent leaves the
  // brush's own colour there. The painter has ended with its block before the pixel is read.
  return reinterpret_cast<const QRgb*>(pixel.constScanLine(0))[0];
}

}  // namespace grivvet
