#pragma once
// A texel image that is mostly clear and drawn in a few flat colours (speed lines, a dim), cut
// into runs of one colour per row, and its stretched draw straight into the frame: opaque runs
// stored, the others blended as one colour, clear texels never touched.

#include <QRectF>

#include <cstdint>
#include <vector>

class QImage;
class QPainter;

namespace grivvet::fx {

class ColourRuns {
 public:
  struct Run {
    int first, end;  // texel columns [first, end)
    std::uint32_t colour;
  };

  // The runs of `image` (ARGB32_Premultiplied); nothing for another format.
  void cut(const QImage& image);
  // The same for an image equal to the one `same` was cut from outside rows [top, bottom): only
  // those rows are read, the others' runs are taken from `same`.
  void cut(const QImage& image, const ColourRuns& same, int top, int bottom);
  void clear();
  bool empty() const { return runs_.empty(); }
  int runCount() const { return int(runs_.size()); }

  // The image the runs were cut from stretched over `target` at the painter's opacity, as
  // blitImageScaledNearest draws it, pixel for pixel. False (nothing drawn) where that blit
  // would not apply.
  bool draw(QPainter& painter, const QRectF& target, const QImage& image) const;

 private:
  void cutRow(const QImage& image, int y);

  std::vector<Run> runs_;
  std::vector<int> rowStart_;  // row y's runs: runs_[rowStart_[y] .. rowStart_[y + 1])
  int width_ = 0, height_ = 0;
};

}  // namespace grivvet::fx
