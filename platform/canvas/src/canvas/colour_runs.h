#pragma once
// A texel image that is mostly clear and drawn in a few flat colours (speed lines, a dim), cut
// into runs of one colour per row, and its stretched draw straight into the frame: opaque runs
// stored, the others blended as one colour, clear texels never touched.

#include <QRectF>

#include <cstdint>
#include <span>
#include <vector>

#include "canvas/aliased_polygon_fill.h"

class QImage;
class QPainter;

namespace grivvet {

class ColourRuns {
 public:
  struct Run {
    int first, end;  // texel columns [first, end)
    std::uint32_t colour;
    bool operator==(const Run&) const = default;
  };

  // The runs of `image` (ARGB32_Premultiplied); nothing for another format.
  void cut(const QImage& image);
  // The same for an image equal to the one `same` was cut from outside rows [top, bottom): only
  // those rows are read, the others' runs are taken from `same`.
  void cut(const QImage& image, const ColourRuns& same, int top, int bottom);
  // What an image of this size holds once it was clear and had each layer's runs laid on it
  // in its colour (premultiplied), in order, by a source-over fill.
  struct Layer {
    const AliasedPolygonFill::Spans* spans;
    std::uint32_t colour;
  };
  // The runs cut() would cut from that image, found from the layers' runs without it; false
  // (nothing set) unless every layer after the first that lays a colour is opaque or clear, so
  // that where layers meet the image holds the last one's colour.
  bool lay(int width, int height, std::span<const Layer> layers);
  void clear();
  bool empty() const { return runs_.empty(); }
  bool operator==(const ColourRuns&) const = default;
  int runCount() const { return int(runs_.size()); }

  // The image the runs were cut from stretched over `target` at the painter's opacity, as
  // blitImageScaledNearest draws it, pixel for pixel. False (nothing drawn) where that blit
  // would not apply.
  bool draw(QPainter& painter, const QRectF& target, const QImage& image) const;

 private:
  void cutRow(const QImage& image, int y);
  // Appends a run, joined to the last one when they touch in one colour.
  void add(int first, int end, std::uint32_t colour);

  std::vector<Run> runs_;
  std::vector<int> rowStart_;  // row y's runs: runs_[rowStart_[y] .. rowStart_[y + 1])
  int width_ = 0, height_ = 0;
};

}  // namespace grivvet
