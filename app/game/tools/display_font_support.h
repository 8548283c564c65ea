#pragma once
// Tests, tools and benchmarks draw scene text in the display font, loaded as the app loads it.

#include "scene_visuals.h"

namespace grivvet::game::testing {

// Loads the display font when it is absent (a synchronous read of the atlas); the font, or null
// when the atlas is missing.
inline const BitmapFont* useDisplayFont() {
  if (!BitmapFont::shared()) {
    auto load = BitmapFont::load();  // completes at once; a missing atlas leaves no font
    (void)load;
  }
  return BitmapFont::shared().get();
}

}  // namespace grivvet::game::testing
