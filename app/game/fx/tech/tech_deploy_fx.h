#pragma once
// Tech pieces of deploys and lock-on shots: the drone's forming and the missile bits
// (tech_missile_bit_fx.h), and the sniper camera of a lock-on shot (moves the open legendary zoom).

#include "fx/tech/sniper_camera.h"
#include "fx/tech/tech_missile_bit_fx.h"

namespace grivvet::game {

using fx::SniperCamera;

}  // namespace grivvet::game
