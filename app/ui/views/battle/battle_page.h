#pragma once
// The page content that hosts a battle scene: the game widget with the scene's two overlays,
// "hud" (shown from the start) and "victory" (added by the end of battle). The hub and the result
// screens supply the overlay builders.

#include <QString>

#include <functional>
#include <map>
#include <memory>

#include "grivvet/ui/game_widget.h"

namespace grivvet {
class Fighter;
struct BattleOutcome;
}  // namespace grivvet

namespace grivvet::game {
class BattleAudio;
class BattleGame;
struct BattleSetup;
class ServiceBattleAudio;
}  // namespace grivvet::game

namespace grivvet::state {
class ProviderContainer;
}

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

class GameController;

// What a page that plays a server outcome owns: its scene and the audio the scene plays through.
class OutcomeBattle {
 public:
  OutcomeBattle();
  ~OutcomeBattle();
  // Builds the scene; its waits run on the wall clock of `page`, as the overlays over it do.
  void start(ui::BuildContext& page, state::ProviderContainer& container, const Fighter& player,
             const Fighter& enemy, const BattleOutcome& outcome, std::function<void()> onExit,
             std::function<void()> onRestart);
  game::BattleGame& scene() const { return *scene_; }

 private:
  std::unique_ptr<game::ServiceBattleAudio> audio_;
  std::unique_ptr<game::BattleGame> scene_;
};

// Applies a battle's results to the central state and leaves the gold, xp and level they changed
// for the next hub to play.
void applyResultsForHub(GameController& controller, const BattleOutcome& outcome);

}  // namespace grivvet::app
