#pragma once
// Moved to canvas/texel_raster.h; kept while the fire effects still include it here.
#include "canvas/texel_raster.h"

namespace grivvet::fx {
using grivvet::drawTexelRaster;
}
