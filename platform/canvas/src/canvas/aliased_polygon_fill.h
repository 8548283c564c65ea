#pragma once
// Aliased polygon fills written straight into an image, pixel for pixel as Qt's raster engine
// fills the same polygons as one path with the winding rule and no antialiasing (vertices on its
// 1/64 px grid, the same fixed-point edge walk), then a solid colour laid over the covered pixels
// as its source-over of a solid brush does. Qt's engine hands a fill of many spans to its worker
// threads in bands, hand-offs that cost more than the fill on one core.

#include <QPointF>
#include <QRgb>
#include <QSize>

#include <cstdint>
#include <vector>

class QColor;
class QImage;

namespace grivvet {

class AliasedPolygonFill {
 public:
  // Pixels (0, 0) to (width - 1, height - 1) of the target are the area filled.
  explicit AliasedPolygonFill(QSize area) : area_(area) {}

  // A closed polygon in device pixels; its edges join the shape's others.
  void addPolygon(const QPointF* points, int count);
  void clear() { edges_.clear(); }
  bool empty() const { return edges_.empty(); }

  // Row by row, the pixels a fill laid: runs[rowStart[y]] to runs[rowStart[y + 1]] for each row
  // y of the area, in order of x, none touching another.
  struct Spans {
    struct Run {
      int first, end;  // columns [first, end)
    };
    std::vector<Run> runs;
    std::vector<int> rowStart;
  };

  // Source-over of `premultiplied` onto every pixel the shape covers; `target` is
  // ARGB32_Premultiplied and at least the area's size.
  void fill(QImage& target, QRgb premultiplied) const;
  // The same, and `laid` holds the pixels laid (none where the target does not qualify).
  void fill(QImage& target, QRgb premultiplied, Spans& laid) const;

  // The premultiplied colour Qt's engine lays down for a solid brush of `colour`.
  static QRgb solidColour(const QColor& colour);

 private:
  struct Edge {
    std::int64_t x, step;  // 16.16 fixed point: x at the top row, change per row
    int top, bottom;       // rows, both included
    int winding;
  };
  void addEdge(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by);
  // Moves the part of the edge beyond `side` (the 16.16 x of the area's left or right end) onto
  // that side as an upright edge; true when nothing of it is left inside.
  bool clipAt(std::int64_t& x, int& top, int& bottom, std::int64_t step, std::int64_t side,
              int winding);
  void fillInto(QImage& target, QRgb premultiplied, Spans* laid) const;

  QSize area_;
  std::vector<Edge> edges_;
};

}  // namespace grivvet
