#pragma once
// Moved to canvas/pixel_image_sink.h; kept while the fire effects still include it here.
#include "canvas/pixel_image_sink.h"

namespace grivvet::fx {
using grivvet::PixelImageSink;
}
