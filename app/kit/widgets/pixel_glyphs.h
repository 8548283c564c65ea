#pragma once
// The small painted pixel glyphs that stand in for missing sheet art (ability type marks, empty
// gear positions, reward kinds, help and error marks) and the loop strip's chevrons. Each glyph is
// a square grid of cells in one colour, drawn without smoothing.

#include "grivvet/ui/basic.h"

#include <QColor>
#include <QStringList>

namespace grivvet::kit {

enum class PixelGlyph {
  lightning,
  upArrow,
  crosshair,
  layers,
  heart,
  error,
  help,
  face,
  hanger,
  pipette,
  openHand,
  chevronLeft,
  chevronRight,
  coin,
  chart,
  star,
  gift,
};

// The rows of a glyph, '#' for a filled cell; every glyph is square.
const QStringList& pixelGlyphRows(PixelGlyph glyph);

// A size × size box with the glyph centred in it.
ui::WidgetPtr PixelGlyphIcon(PixelGlyph glyph, double size, QColor color);

}  // namespace grivvet::kit
