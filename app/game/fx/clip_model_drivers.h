#pragma once
// The procedural clip models the timeline player hands clips to. The engine holds none of its
// own: each effect family adds its drivers at start-up through one call from one list (the
// scene's app/game/effect_families.cpp), never by static self-registration, which a static library
// would drop.

#include "fx/timeline/clip_model.h"

namespace grivvet::fx {

// Adds a driver after those already added; adding the same driver again changes nothing.
void registerClipModelDriver(ClipModelDriver& driver);

}  // namespace grivvet::fx
