#pragma once
// The earth shatter strike's pieces: windup, slam, crack, heave, eruption, pin and cinema. Quiet
// until the earth family is built; the crack's open time is real, since the strike reads it.

#include <functional>
#include <vector>

#include "fx/ability_palette.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::fx {

class FxHost;

// The crack stays open until the strike's seconds plus 1.2.
double earthShatterCrackOpenUntil(double seconds);

void spawnEarthShatterWindup(FxHost& scene, PositionComponent* caster);
void spawnEarthShatterStrike(FxHost& scene, PositionComponent* caster, PositionComponent* target,
                             int dir);
void spawnEarthShatterCrack(FxHost& scene, PositionComponent* caster, PositionComponent* target,
                            double openUntil);
void spawnEarthShatterHeave(FxHost& scene, PositionComponent* caster, PositionComponent* target,
                            int dir);
void spawnEarthShatterEruption(FxHost& scene, PositionComponent* target, PositionComponent* caster,
                               const AbilityPalette& palette);
// Holds the target in a rock grip for the seconds, then calls back; null before its art loads
// (the callback is then not called: the caller goes on by itself).
PositionComponent* spawnEarthShatterPin(FxHost& scene, PositionComponent* target,
                                        const std::vector<PositionComponent*>& keepClear,
                                        std::function<void()> callback, double seconds);
void spawnEarthShatterCinema(FxHost& scene, PositionComponent* fighter);

}  // namespace grivvet::fx
