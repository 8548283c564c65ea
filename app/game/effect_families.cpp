#include "effect_families.h"

#include "fx/fire/fire_clip_models.h"

namespace grivvet::game {

void registerEffectFamilies() {
  // One call per family that has clip models, in the order the timeline player asks them.
  fx::registerFireClipModels();
}

}  // namespace grivvet::game
