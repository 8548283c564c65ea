#pragma once
// What the scene's hit reactions share: the damage blink's glow and amounts that arrive in
// shares. (The barrier's reaction to a blocked hit is triggerBarrierBlockFor in barrier_wall.h.)

#include <QColor>
#include <QString>
#include "qt_keywords.h"

#include <optional>
#include <vector>

namespace grivvet::game {

// The glow colour a damage blink uses for a hit of the element: the bleed glow, else none.
std::optional<QColor> damageBlinkGlow(const QString& element);

// Splits total over `count` arrivals (integer division, the first `total mod count` carry one
// more).
std::vector<int> splitShares(int total, int count);

}  // namespace grivvet::game
