#pragma once
// The pages of a challenge launched from the home page: the versus page before the fight and the
// page that hosts the battle scene with its two overlays, "hud" and "victory".

#include "grivvet/state/providers.h"
#include "grivvet/ui/navigator.h"
#include "models/battle_outcome.h"
#include "simulation/fighter.h"

#include <functional>
#include <memory>

namespace grivvet::app {

class AudioService;

// The versus page: both fighters and FIGHT, which calls onFight.
ui::WidgetPtr matchIntroScreen(const Fighter& player, const Fighter& enemy,
                               std::function<void()> onFight);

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
