#pragma once
// The display font, its scene text and the species visual configuration that the scene shares
// with the widget kit (grivvet_visuals), under the names the scene's code uses.

#include "visuals/bitmap_font.h"
#include "visuals/bitmap_text_component.h"
#include "visuals/species_visual_config.h"

namespace grivvet::game {

using visuals::BitmapFont;
using visuals::BitmapTextComponent;
using visuals::bitmapTintFilter;
using visuals::getBattleAnimConfig;
using visuals::speciesFxAnchor;
using visuals::SpriteGlyph;
using visuals::SpritePositionConfig;

}  // namespace grivvet::game
