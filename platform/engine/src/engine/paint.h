#pragma once
// Paint: how a sprite or shape is drawn (opacity, colour filter, blend mode, sampling), and
// HasPaint, the interface opacity and colour effects act through.

#include <QColor>

#include <optional>

#include "canvas/blend_mode.h"
#include "canvas/color_filter.h"

namespace grivvet {

struct Paint {
  // Multiplies the painter's opacity; effects may push it outside 0..1, drawing clamps it.
  double opacity = 1.0;
  BlendMode blendMode = BlendMode::SrcOver;
  std::optional<ColorFilter> colorFilter;
  // Fill colour of shapes (RectangleComponent); sprites ignore it.
  QColor color = Qt::white;
  // Nearest-neighbour sampling (pixel art); false smooths scaled images.
  bool nearest = true;

  double clampedOpacity() const { return opacity < 0 ? 0 : (opacity > 1 ? 1 : opacity); }
};

class HasPaint {
 public:
  virtual ~HasPaint() = default;
  virtual Paint& paint() = 0;
};

}  // namespace grivvet
