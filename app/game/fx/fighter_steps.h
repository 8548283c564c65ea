#pragma once
// The small questions every effect family asks of a fighter: where a point of its body is, which
// way it faces, whether it is still on the stage, and a step that runs later only while its
// fighters (or the component it waits on) are still there.

#include <QPointF>

#include <functional>
#include <vector>

#include "engine/position_component.h"

namespace grivvet::fx {

class FxHost;

// The point `fraction` of the fighter's height above its feet.
QPointF raisedOn(const PositionComponent* fighter, double fraction);

// -1 for a fighter facing left (the right-hand one), else 1.
double facingSign(const PositionComponent* fighter);

// Mounted and not being removed.
bool isPresent(const Component* component);

// Runs the step after `seconds` of game time when the scene and the fighter are still mounted.
void afterIfMounted(FxHost& host, double seconds, PositionComponent* fighter,
                    std::function<void(Component&, PositionComponent*)> step);
// The same for a step that needs every one of `fighters`.
void afterIfAllMounted(FxHost& host, double seconds, std::vector<PositionComponent*> fighters,
                       std::function<void(Component&)> step);

// A one-shot timer on `on` (none for null): it ticks only while that component is in the scene.
void timerOn(Component* on, double seconds, std::function<void()> step);
// The same for a step on `scene` and `fighter`, run only when the scene is still there and the
// fighter still present.
void timerWhilePresent(Component* on, double seconds, Component& scene, PositionComponent* fighter,
                       std::function<void(Component&, PositionComponent*)> step);

}  // namespace grivvet::fx
