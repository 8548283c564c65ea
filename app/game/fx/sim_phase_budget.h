#pragma once
// How many heavy phases a texel simulation may run before the next frame is drawn: more while
// playback is sped up, at least one while the scene is slowed.

namespace grivvet::fx {

class FxHost;

int simPhaseBudget(const FxHost* scene);

}  // namespace grivvet::fx
