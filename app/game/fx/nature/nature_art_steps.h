#pragma once
// The nature family's steps of the effect art preload: the vine art, the nature motes, the dirt
// clods, the tongue snap and the ascension scroll.

namespace grivvet::game {

void registerNatureArtSteps();

}  // namespace grivvet::game
