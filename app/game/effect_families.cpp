#include "effect_families.h"

#include "fx/character/character_fx_entries.h"
#include "fx/character/theme_pieces.h"
#include "fx/fire/fire_clip_models.h"
#include "fx/impacts/barrier_art.h"
#include "fx/impacts/impact_burst.h"
#include "fx/nature/nature_art_steps.h"
#include "fx/shadow/spiral_smoke.h"

namespace grivvet::game {

void registerEffectFamilies() {
  // One call per family that has clip models, in the order the timeline player asks them.
  fx::registerFireClipModels();
  // Art steps of the effect preload, by their names in its fixed order.
  registerBarrierArtSteps();
  registerImpactArtSteps();
  registerNatureArtSteps();
  registerThemePieceArtSteps();
  // The named character effects that effect clips fire.
  installCharacterFxEntries();
  fx::registerFireArtSteps();
  fx::registerSpiralSmokeArtStep();
}

}  // namespace grivvet::game
