#pragma once
// Anti-aliased fills of paths made only of horizontal and vertical lines, straight into a
// premultiplied image with the pixels the raster painter gives them, for a fraction of its cost:
// such an edge's coverage is exact in the painter's own fixed point, so it is summed here cell by
// cell in the same units and rounded as the painter rounds it.

#include <QSize>

#include <optional>
#include <vector>

class QColor;
class QImage;
class QPainterPath;
class QTransform;

namespace grivvet::kit {

// A path's coverage, worked out once: `of` declines (nothing) where the painter's pixels cannot
// be promised: a curve or slanted edge, a transform that is more than scale and translation, or
// a shape that reaches beyond an image of `size`.
class AxisPathFill {
 public:
  static std::optional<AxisPathFill> of(const QPainterPath& path, const QTransform& toImage,
                                        QSize size);
  // Source-over in `color`, as an anti-aliased QPainter fill of the path would draw; false,
  // drawing nothing, unless `image` is premultiplied ARGB32 of the size given.
  bool draw(QImage& image, const QColor& color) const;

  // Rows [top, bottom) that share their coverage: spans[firstSpan, endSpan).
  struct Band {
    int top = 0, bottom = 0;
    int firstSpan = 0, endSpan = 0;
  };
  struct Span {
    int x = 0, length = 0;
    int coverage = 0;  // 1..255
  };

 private:
  QSize size_;
  std::vector<Band> bands_;
  std::vector<Span> spans_;
};

// Both at once: false, drawing nothing, where either declines.
bool fillAxisAlignedPath(QImage& image, const QPainterPath& path, const QTransform& toImage,
                         const QColor& color);

}  // namespace grivvet::kit
