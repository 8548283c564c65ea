#pragma once
// Work that a battle's first frames would otherwise do on first use, done while the battle loads:
// the pre-scaled copies of the backdrop layers and the display font tinted in the colours the
// battle's floating texts can take.

#include <QColor>
#include <QSizeF>

#include <memory>
#include <vector>

namespace grivvet {
class Fighter;
}

namespace grivvet::game {

class BackdropLayer;

// The colours the battle's floating texts are drawn in: the fixed ones of the text language,
// every element's glow (status, damage-over-time and cast-name rows) and the palettes of both
// fighters' abilities.
std::vector<QColor> battleTextColours(const Fighter* left, const Fighter* right);
// Loads the stat icon sheet and tints the display font for each colour into the shared
// filtered-image cache; answers how many tints were made now (the others were there already).
int warmTextTints(const std::vector<QColor>& colours);
// Draws each layer twice, as the stage draws it unmoved, into a scratch image of the view, so
// that its pre-scaled copy exists before the first frame.
void warmLayerCopies(const std::vector<BackdropLayer*>& layers, QSizeF view, double dpr);

}  // namespace grivvet::game
