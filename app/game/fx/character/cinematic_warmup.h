#pragma once
// What a combination's intro and cut-in would otherwise make in their first shown frames, made
// while the battle loads: the intros' pillar art, the burn beds' spark art and flame cell
// buffers, and the card titles' font at the sizes the cards draw them.

#include <QImage>
#include <QSizeF>

#include <vector>

namespace grivvet {
class Fighter;
}

namespace grivvet::game {

// Warms the cinematics for a view of the size when either fighter holds a combination; answers
// whether it did.
bool warmComboCinematics(const Fighter* left, const Fighter* right, QSizeF view);
// The cut-in cards' sheets of every combination either fighter holds, for the battle to hold
// while it plays: a trim (a battle's teardown queues one) drops the pixels of sheets nobody
// holds, and the first card would unpack them again in a shown frame.
std::vector<QImage> cutInCardArt(const Fighter* left, const Fighter* right);

}  // namespace grivvet::game
