#pragma once
// Pyre burst and burns: a pyre-burst hit on a burning fighter pays its burn stacks out at once,
// one every 0.09 s with its damage row (the fighter's burn bed, when it has one, is blown away
// and drives the payout), and just before such a hit the burn flares up.

#include <functional>

namespace grivvet::fx {
class FxHost;
}

namespace grivvet::game {

class FighterComponent;

void pyreBurstBlowBurns(fx::FxHost& game, FighterComponent* target, long long damagePerStack,
                        int stacks, std::function<void(int)> onBlow = {});
void pyreBurstFlareBurns(fx::FxHost& game, FighterComponent* target, double delay,
                         std::function<void()> onFlare = {});

}  // namespace grivvet::game
