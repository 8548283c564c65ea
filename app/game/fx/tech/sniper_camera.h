#pragma once
// Camera moves of a lock-on shot.

#include <QPointF>
#include <QSizeF>

#include "fx/character/cinema_letterbox.h"

namespace grivvet::fx {

// Sets the zoom's ease-back time to 0.6 s and moves it to the first sniper camera frame.
void sniperCameraAim(Component& scene, LegendaryZoom& zoom, QSizeF casterSize, QPointF casterPoint,
                     QPointF targetPoint, int facing);

}  // namespace grivvet::fx
