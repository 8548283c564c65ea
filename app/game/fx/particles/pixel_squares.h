#pragma once
// Drawing helpers shared by the particle renderers: squares on the 2-unit pixel grid and size
// clamps that survive high stage zoom (colour ramps that start white: ParticleRenderer).

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fx/particles/square_fill.h"

namespace grivvet::fx::pixels {

inline double snap(double v) {
  return std::floor(v / 2) * 2;
}

inline void square(SquareFill& fill, double x, double y, double side, std::uint32_t color) {
  fill.fill(QRectF(snap(x), snap(y), side, side), color);
}

// Upper bounds that scale with the zoom never fall below the lower bound.
inline double clampSize(double v, double lo, double hi) {
  return std::clamp(v, lo, std::max(lo, hi));
}

}  // namespace grivvet::fx::pixels
