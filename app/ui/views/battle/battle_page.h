#pragma once
// The page content that hosts a battle scene: the game widget with the scene's two overlays,
// "hud" (shown from the start) and "victory" (added by the end of battle). The hub and the result
// screens supply the overlay builders.

#include <QString>

#include <map>

#include "grivvet/ui/game_widget.h"

namespace grivvet {
class Fighter;
struct BattleOutcome;
}  // namespace grivvet

namespace grivvet::game {
class BattleAudio;
class BattleGame;
struct BattleSetup;
}  // namespace grivvet::game

namespace grivvet::app {

struct BattlePageOverlays {
  ui::GameWidget::OverlayBuilder hud;
  ui::GameWidget::OverlayBuilder victory;
};

// The setup of a battle that plays a server outcome between copies of the two fighters (the battle
// never changes the fighters of the central state); the page adds its exit and restart.
game::BattleSetup outcomeBattleSetup(game::BattleAudio* audio, const Fighter& player,
                                     const Fighter& enemy, const BattleOutcome& outcome);

// The scene must outlive the widget.
ui::WidgetPtr battlePage(game::BattleGame& scene, BattlePageOverlays overlays);

}  // namespace grivvet::app
