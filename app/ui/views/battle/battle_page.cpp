#include "ui/views/battle/battle_page.h"

#include "battle_game.h"

namespace grivvet::app {

game::BattleSetup outcomeBattleSetup(game::BattleAudio* audio, const Fighter& player,
                                     const Fighter& enemy, const BattleOutcome& outcome) {
  game::BattleSetup setup;
  setup.audio = audio;
  setup.outcome = outcome;
  setup.p1Fighter = std::make_shared<Fighter>(player);
  setup.p2Fighter = std::make_shared<Fighter>(enemy);
  setup.result = outcome.result;
  setup.seed = outcome.seed;
  return setup;
}

ui::WidgetPtr battlePage(game::BattleGame& scene, BattlePageOverlays overlays) {
  std::map<QString, ui::GameWidget::OverlayBuilder> builders;
  if (overlays.hud) builders.emplace(QStringLiteral("hud"), std::move(overlays.hud));
  if (overlays.victory) builders.emplace(QStringLiteral("victory"), std::move(overlays.victory));
  return ui::GameWidget::make({.game = &scene,
                               .overlayBuilders = std::move(builders),
                               .initialActiveOverlays = {QStringLiteral("hud")}});
}

}  // namespace grivvet::app
