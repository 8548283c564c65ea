#pragma once
// Tests, tools and benchmarks draw scene text in the widget kit's display font, handed to the
// scene the way the app hands it over.

#include "kit/bitmapfont/bitmap_text.h"
#include "scene_neighbours.h"

namespace grivvet::game::testing {

// Loads the kit's font when needed (a synchronous read of the atlas) and gives it to the scene.
inline const BitmapFont* useKitFont() {
  if (!visuals::BitmapFont::shared()) {
    auto load = visuals::BitmapFont::load();  // completes at once; a missing atlas leaves no font
    (void)load;
  }
  if (auto font = visuals::BitmapFont::shared())
    if (!BitmapFont::app() || BitmapFont::app()->atlas().cacheKey() != font->image().cacheKey())
      BitmapFont::setApp(BitmapFont::adapt(*font));
  return BitmapFont::app();
}

}  // namespace grivvet::game::testing
