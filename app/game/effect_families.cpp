#include "effect_families.h"

#include "fx/fire/fire_clip_models.h"
#include "fx/impacts/barrier_art.h"
#include "fx/impacts/impact_burst.h"

namespace grivvet::game {

void registerEffectFamilies() {
  // One call per family that has clip models, in the order the timeline player asks them.
  fx::registerFireClipModels();
  // Art steps of the effect preload, by their names in its fixed order.
  registerBarrierArtSteps();
  registerImpactArtSteps();
  fx::registerFireArtSteps();
}

}  // namespace grivvet::game
