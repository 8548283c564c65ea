/*
 * Turns a rotated rectangle into pixel runs, at most one per row. turnedRectRows() rejects
 * unsuitable transforms through noShear(), reduces the rectangle to a centre line and a relative
 * width, and lets walksAsTurnedLine() vet that line before turnedLineRows() steps down its edges.
 * No state outlives a call: turnedRectRows() clears the caller's vector, while turnedLineRows()
 * only appends to it.
 */
#include "canvas/turned_line.h"

#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace grivvet {

namespace {

// Qt's raster fixed point: 16.16 in 64 bits.
using Fixed = std::int64_t;
constexpr double kFixedFactor = 65536.0;

// The shift rounds down for negatives too: -0.5 is -32768 and gives -1, where a cast from double
// would give 0.
int fixedToInt(Fixed f) {
  return int(f >> 16);
}

// Clamps because casting a double outside the integer's range is undefined; the 1e20 from
// safeDivide() ends up here.
Fixed safeToFixed(double x) {
  const double t = x * kFixedFactor;
  if (t > double(std::numeric_limits<Fixed>::max())) return std::numeric_limits<Fixed>::max();
  if (t < double(std::numeric_limits<Fixed>::min())) return std::numeric_limits<Fixed>::min();
  return Fixed(t);
}

double safeDivide(double x, double y) {
  if (y == 0) return x > 0 ? 1e20 : -1e20;
  return x / y;
}

// The cast truncates, so differences under 1/64 count as equal: 10.0 and 10.01 give 0.64, hence 0.
bool same26Dot6(double p1, double p2) {
  return int((p2 - p1) * 64.) == 0;
}

QPointF snapTo26Dot6(const QPointF& p) {
  return QPointF(std::floor(p.x() * 64) * (1 / 64.0), std::floor(p.y() * 64) * (1 / 64.0));
}

}  // namespace

// Tests whichever pair of squared lengths differs more, since one pair alone can mislead: scaling
// by (2, 1) and then turning 45 degrees gives 2.5 and 2.5 in one pair but 4 and 1 in the other.
bool noShear(const QTransform& t) {
  const double xScale1 = t.m11() * t.m11() + t.m21() * t.m21();
  const double yScale1 = t.m12() * t.m12() + t.m22() * t.m22();
  const double xScale2 = t.m11() * t.m11() + t.m12() * t.m12();
  const double yScale2 = t.m21() * t.m21() + t.m22() * t.m22();
  if (std::abs(xScale1 - yScale1) > std::abs(xScale2 - yScale2))
    return qFuzzyCompare(xScale1, yScale1);
  return qFuzzyCompare(xScale2, yScale2);
}

bool walksAsTurnedLine(QPointF a, QPointF b, double width, const QRect& clip) {
  const QPointF offs = QPointF(std::abs(b.y() - a.y()), std::abs(b.x() - a.x())) * width * 0.5;
  // The clip grows by half the line's thickness on each axis, so end points may lie that far
  // outside. QRect's bottomRight() is the last pixel itself, hence the added (1, 1).
  const QRectF reach(QPointF(clip.topLeft()) - offs,
                     QPointF(clip.bottomRight() + QPoint(1, 1)) + offs);
  return reach.contains(a) && reach.contains(b) && !same26Dot6(a.y(), b.y()) &&
         !same26Dot6(a.x(), b.x());
}

void turnedLineRows(QPointF pa, QPointF pb, double width, const QRect& clip, int firstRow,
                    int lastRow, std::vector<RowRun>& rows) {
  // Corner naming below relies on pa being the upper end.
  if (pa.y() > pb.y()) std::swap(pa, pb);
  QPointF delta = pb - pa;
  delta *= 0.5f * width;
  const QPointF perp(delta.y(), -delta.x());
  QPointF top, left, right, bottom;
  if (pa.x() < pb.x()) {
    top = pa + perp;
    left = pa - perp;
    right = pb + perp;
    bottom = pb - perp;
  } else {
    top = pa - perp;
    left = pb - perp;
    right = pa + perp;
    bottom = pb + perp;
  }
  top = snapTo26Dot6(top);
  bottom = snapTo26Dot6(bottom);
  left = snapTo26Dot6(left);
  right = snapTo26Dot6(right);

  const QPointF topLeftEdge = left - top;
  const QPointF topRightEdge = right - top;
  const QPointF bottomLeftEdge = bottom - left;
  const QPointF bottomRightEdge = bottom - right;
  const double topLeftSlope = safeDivide(topLeftEdge.x(), topLeftEdge.y());
  const double bottomLeftSlope = safeDivide(bottomLeftEdge.x(), bottomLeftEdge.y());
  const double topRightSlope = safeDivide(topRightEdge.x(), topRightEdge.y());
  const double bottomRightSlope = safeDivide(bottomRightEdge.x(), bottomRightEdge.y());
  const Fixed topLeftSlopeFP = safeToFixed(topLeftSlope);
  const Fixed topRightSlopeFP = safeToFixed(topRightSlope);
  const Fixed bottomLeftSlopeFP = safeToFixed(bottomLeftSlope);
  const Fixed bottomRightSlopeFP = safeToFixed(bottomRightSlope);

  // Rows count by their centres: a top at 2.75 starts at row 3, and a left corner at 5.25 ends its
  // upper edge at row 4. Below 0.5 the result is -1, as truncation would wrongly yield row 0.
  const int iTop = int(top.y() + 0.5f);
  int iLeft = left.y() < 0.5f ? -1 : int(left.y() - 0.5f);
  int iRight = right.y() < 0.5f ? -1 : int(right.y() - 0.5f);
  int iBottom = bottom.y() < 0.5f ? -1 : int(bottom.y() - 0.5f);
  int iMiddle = std::min(iLeft, iRight);

  // The half-pixel shifts make rounding down pick the first and last pixels whose centres lie
  // between the edges. The lower edges start at the row after their corner, hence 1.5.
  Fixed leftIntersectAf = safeToFixed(top.x() + 0.5f + (iTop + 0.5f - top.y()) * topLeftSlope);
  Fixed leftIntersectBf =
      safeToFixed(left.x() + 0.5f + (iLeft + 1.5f - left.y()) * bottomLeftSlope);
  Fixed rightIntersectAf = safeToFixed(top.x() - 0.5f + (iTop + 0.5f - top.y()) * topRightSlope);
  Fixed rightIntersectBf =
      safeToFixed(right.x() - 0.5f + (iRight + 1.5f - right.y()) * bottomRightSlope);

  // Rows before firstRow draw nothing: the edges are stepped over them at once.
  int y = iTop;
  // Continues from the shared y, so of the two middle calls only the one for the lower side corner
  // finds rows left; the edges passed by reference carry on between calls.
  auto segment = [&](int& next, Fixed& li, Fixed& ri, Fixed ls, Fixed rs) {
    const int ny = std::min(next + 1, firstRow);
    if (y < ny) {
      li += ls * (ny - y);
      ri += rs * (ny - y);
      y = ny;
    }
    if (next > lastRow) next = lastRow;
    for (; y <= next; ++y) {
      const int x1 = std::max(fixedToInt(li), clip.left());
      const int x2 = std::min(fixedToInt(ri), clip.right());
      if (x2 >= x1) rows.push_back({y, x1, x2});
      li += ls;
      ri += rs;
    }
  };
  segment(iMiddle, leftIntersectAf, rightIntersectAf, topLeftSlopeFP, topRightSlopeFP);
  segment(iRight, leftIntersectBf, rightIntersectAf, bottomLeftSlopeFP, topRightSlopeFP);
  segment(iLeft, leftIntersectAf, rightIntersectBf, topLeftSlopeFP, bottomRightSlopeFP);
  segment(iBottom, leftIntersectBf, rightIntersectBf, bottomLeftSlopeFP, bottomRightSlopeFP);
}

bool turnedRectRows(const QRectF& rect, const QTransform& device, const QRect& clip,
                    std::vector<RowRun>& rows) {
  rows.clear();
  if (device.type() != QTransform::TxRotate || !noShear(device)) return false;
  const QRectF r = rect.normalized();
  if (r.isEmpty() || clip.isEmpty()) return true;
  const QPointF a = device.map((r.topLeft() + r.bottomLeft()) * 0.5);
  const QPointF b = device.map((r.topRight() + r.bottomRight()) * 0.5);
  // Thickness relative to length, so it survives uniform scaling: a 40 by 10 rectangle gives 0.25,
  // and at scale 2 an 80 long line is 20 thick.
  const double width = r.height() / r.width();
  if (a == b || !(width > 0.0)) return true;
  // Quarter turns also have type TxRotate; their level or upright lines are turned away here.
  if (!walksAsTurnedLine(a, b, width, clip)) return false;
  turnedLineRows(a, b, width, clip, clip.top(), clip.bottom(), rows);
  return true;
}

}  // namespace grivvet
