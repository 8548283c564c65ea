#pragma once
// The battle of a challenge launched from the home page: the page that hosts the battle scene with
// its two overlays, "hud" and "victory" (the match intro before it is reached through the routes).

#include "grivvet/state/providers.h"
#include "grivvet/ui/navigator.h"
#include "models/battle_outcome.h"
#include "simulation/fighter.h"

#include <functional>
#include <memory>

namespace grivvet::app {

class AudioService;

struct ChallengeBattle {
  Fighter player;
  Fighter enemy;
  BattleOutcome outcome;
  // Whether the home page that launched the battle is still shown.
  std::function<bool()> homeMounted;
};

// A page route that hosts a new battle scene of the battle; Escape does not pop it.
std::shared_ptr<ui::Route> buildChallengeBattleRoute(state::ProviderContainer& container,
                                                     std::shared_ptr<const ChallengeBattle> battle);

// "characters/<species>/sprite.png".
QString spritePathFor(const Fighter& fighter);

}  // namespace grivvet::app
