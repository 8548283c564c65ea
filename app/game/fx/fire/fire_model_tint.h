#pragma once
// Recolouring of fire art into another element's palette.

#include <QColor>

#include <functional>

namespace grivvet::fx {
struct AbilityPalette;
}

namespace grivvet::game {

// Fire tone recolouring of a palette; none for no palette or the fire palette.
std::function<QRgb(QRgb)> fireToneRecolor(const fx::AbilityPalette* palette);

}  // namespace grivvet::game
