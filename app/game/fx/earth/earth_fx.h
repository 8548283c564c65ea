#pragma once
// Earth pieces of the strikes: the dirt kicked up by a punch launch (punch_launch_fx.h); the
// element floor bursts (floor_burst_fx.h).

#include "fx/earth/floor_burst_fx.h"
#include "fx/earth/punch_launch_fx.h"
