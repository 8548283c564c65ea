#pragma once
// Text forms of the timeline enumerations for logs: the type name, a point and the value name
// ("FxClipKind.particle").

#include <string>

#include "fx/timeline/floor_burst.h"
#include "fx/timeline/fx_timeline.h"
#include "fx/timeline/transition_overlay.h"

namespace grivvet::fx {

std::string fxEnumText(FxClipKind kind);
std::string fxEnumText(FxSheetFormat format);
std::string fxEnumText(FxTransitionPreset preset);
std::string fxEnumText(DissolveDir dir);
std::string fxEnumText(FloorBurstLayer layer);

}  // namespace grivvet::fx
