#pragma once
// The page content that hosts a battle scene: the game widget with the scene's two overlays,
// "hud" (shown from the start) and "victory" (added by the end of battle). The hub and the result
// screens supply the overlay builders.

#include <QString>

#include <map>

#include "grivvet/ui/game_widget.h"

namespace grivvet::game {
class BattleGame;
}

namespace grivvet::app {

struct BattlePageOverlays {
  ui::GameWidget::OverlayBuilder hud;
  ui::GameWidget::OverlayBuilder victory;
};

// The scene must outlive the widget.
ui::WidgetPtr battlePage(game::BattleGame& scene, BattlePageOverlays overlays);

}  // namespace grivvet::app
