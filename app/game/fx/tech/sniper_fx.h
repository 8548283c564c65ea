#pragma once
// The sniper's lock-on dressing, as the weapon-prop strike adds it: the reticle around the target
// and the rifle with its muzzle blast and scope glint.

#include "fx/tech/sniper_reticle.h"
#include "fx/tech/sniper_rifle.h"

namespace grivvet::game {

using fx::SniperReticleFx;
using fx::SniperRifleFx;

}  // namespace grivvet::game
