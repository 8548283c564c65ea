#pragma once
// The fixed flame spots of a burning floor bed: 30 points in bed widths around the bed's anchor,
// spread on a golden-angle spiral over a flat ellipse, the same for every bed (fixed seed).

#include <QPointF>

#include <vector>

namespace grivvet::game {

const std::vector<QPointF>& burnFlameSpots();

}  // namespace grivvet::game
