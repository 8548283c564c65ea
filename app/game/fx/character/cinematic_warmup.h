#pragma once
// What a combination's intro and cut-in would otherwise make in their first shown frames, made
// while the battle loads: the intros' pillar art, the burn beds' spark art and the card titles'
// font at the sizes the cards draw them.

#include <QSizeF>

namespace grivvet {
class Fighter;
}

namespace grivvet::game {

// Warms the cinematics for a view of the size when either fighter holds a combination; answers
// whether it did.
bool warmComboCinematics(const Fighter* left, const Fighter* right, QSizeF view);

}  // namespace grivvet::game
