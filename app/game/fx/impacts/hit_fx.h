#pragma once
// The glow of the damage blink the scene's hit reactions show. (Amounts that arrive in shares are
// amount_shares; the barrier's reaction to a blocked hit is triggerBarrierBlockFor in
// barrier_wall.h.)

#include <QColor>
#include <QString>
#include "qt_keywords.h"

#include <optional>

namespace grivvet::game {

// The glow colour a damage blink uses for a hit of the element: the bleed glow, else none.
std::optional<QColor> damageBlinkGlow(const QString& element);

}  // namespace grivvet::game
