#pragma once
// Hit reactions the scene starts on a fighter: the damage and block impacts, the barrier's
// reaction to a blocked hit, the damage blink's glow, and amounts that arrive in shares.

#include <QColor>
#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <optional>
#include <vector>

namespace grivvet::game {

class BattleGame;
class FighterComponent;

void spawnDamageImpact(BattleGame& scene, QPointF point, bool flipX, double targetHeight,
                       const QString& element, int damage);
// Completes once started (the block impact timeline).
void spawnBlockImpact(BattleGame& scene, QPointF point, double targetHeight, bool flipX,
                      const QString& element);
void triggerBarrierBlockFor(BattleGame& scene, FighterComponent* fighter);

// The glow colour a damage blink uses for a hit of the element: the bleed glow, else none.
std::optional<QColor> damageBlinkGlow(const QString& element);

// Splits total over `count` arrivals (integer division, the first `total mod count` carry one
// more) and calls onArrival(index, share) one after another, `gap` seconds of game time apart.
std::vector<int> splitShares(int total, int count);
void spawnSharesOverTime(BattleGame& scene, int total, int count, double gap,
                         std::function<void(int index, int share)> onArrival);

}  // namespace grivvet::game
