#pragma once
// Antialiased polygon fills written straight into an image: exact area coverage per pixel, as
// Qt's raster engine computes it (vertices on its 1/64 px grid), mapped through a colour per
// coverage level. Long runs of one coverage are filled as runs, so a large shape costs about
// a memset of its rows; Qt's engine pays per span and hands large fills to worker threads.
// The polygons' coverages add up (clamped at full), which equals Qt's fill of one path when
// the polygons do not overlap.

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace grivvet {

class PolygonRaster {
 public:
  // Collects polygons in device pixels; only `area` will be written.
  explicit PolygonRaster(QRect area) : area_(area) {}

  void addPolygon(const QPointF* points, int count);

  // Writes the pixels of the area into `target` (32 bits per pixel, pixel (0, 0) of the target
  // at the area's top left): colours[coverage], coverage 0 to 255. With `spans` (one per row of
  // the area, [first, end) in area columns) only those columns of each row are written.
  void fill(QImage& target, const std::array<QRgb, 256>& colours,
            const std::vector<std::pair<int, int>>* spans = nullptr);

 private:
  struct Edge {
    double x0, y0, x1, y1, dir;  // y0 < y1, in area pixels
    double dxdy;
  };
  void piece(double xa, double xb, double d);
  void accumulate(double xa, double xb, double d);
  void add(int x, double v) {
    acc_[std::size_t(x)] += v;
    touched_[std::size_t(x) >> 6] |= std::uint64_t(1) << (x & 63);
  }

  QRect area_;
  std::vector<Edge> edges_;
  std::vector<double> acc_;
  std::vector<std::uint64_t> touched_;  // a bit per column of acc_ added to in this row
};

}  // namespace grivvet
