#pragma once
// Drawing helpers shared by the particle renderers: squares on the 2-unit pixel grid, colour
// ramps that start white, and size clamps that survive high stage zoom.

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fx/particles/square_fill.h"

namespace grivvet::fx::pixels {

inline double snap(double v)
{
    return std::floor(v / 2) * 2;
}

inline std::vector<std::uint32_t> whiteHeaded(const std::vector<std::uint32_t>& colors)
{
    std::vector<std::uint32_t> ramp{0xFFFFFFFFu};
    ramp.insert(ramp.end(), colors.begin(), colors.end());
    return ramp;
}

inline void square(SquareFill& fill, double x, double y, double side, std::uint32_t color)
{
    fill.fill(QRectF(snap(x), snap(y), side, side), color);
}

// Upper bounds that scale with the zoom never fall below the lower bound.
inline double clampSize(double v, double lo, double hi)
{
    return std::clamp(v, lo, std::max(lo, hi));
}

}  // namespace grivvet::fx::pixels
