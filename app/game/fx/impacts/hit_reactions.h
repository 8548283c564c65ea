#pragma once
// One-shot reactions other effects fire at a hit point or on a fighter: the white hit splash, a
// sentry's laser bolts, stun orbs, the nature puff, and the colour an ability charges in.

#include <QColor>
#include <QPointF>
#include <QString>

#include <functional>
#include <vector>

#include "engine/completion.h"
#include "engine/position_component.h"
#include "simulation/battle_action.h"

namespace grivvet::game {

// The size a splash may take: the wanted size, or smaller so that its widest frame (1.09 of the
// size past its anchor) stays 8 pixels inside the room; never below 0.
double fitSplashSize(double wanted, double room);

struct WhiteSplashOptions {
  std::vector<QColor> colors = {Qt::white};
  int frameIndex = 2;
  double scale = 1;
};
// The white hit splash facing `direction` (+1 right, -1 left): a frame of "white_splash_anime"
// when registered, else streaks and droplets. Completes after 0.3 s (sprite) or 0.4 s.
Completion::Awaiter spawnWhiteSplash(Component& parent, QPointF position, int priority,
                                     double direction, const WhiteSplashOptions& options = {});

// `count` tech bolts from start to the target, 0.14 s apart; each arrival calls onHit(index,
// point). Completes 0.3 s after the last bolt leaves.
Completion::Awaiter spawnLaserBolts(Component& scene, QPointF start,
                                    std::function<void(int index, QPointF point)> onHit,
                                    PositionComponent* target, int count = 3);

// The nature puff on a fighter; false (nothing shown) while "nature_puff" is not registered.
bool spawnNaturePuff(Component& scene, PositionComponent* fighter, int priority);

// The strip of an ability's element ("impact_nature"; aether and shadow "impact_aether"), or "".
QString elementImpactStripNameFor(const BattleAction& action);
// The glow colour of the ability's palette.
QColor chargeColorFor(const BattleAction& action);
// The colour at full HSV value, hue, saturation and alpha kept.
QColor fullValue(const QColor& color);

// The world y of a fighter's chin line: its chest anchor (else 0.35 of its height below the
// top) plus 4/256 of its width.
double stoneSkinChinY(PositionComponent* fighter);

}  // namespace grivvet::game
