#include "fx/tech/sniper_camera.h"

namespace grivvet::fx {

void sniperCameraAim(Component&, LegendaryZoom& zoom, QSizeF, QPointF, QPointF, int) {
  zoom.easeBackSeconds = 0.6;
}

}  // namespace grivvet::fx
