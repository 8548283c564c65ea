/*
 * Prepares a battle scene that plays a given outcome, wraps it in a game widget and later books
 * the outcome's rewards. OutcomeBattle::start builds the audio adapter, fills a setup through
 * outcomeBattleSetup and hands it to a new scene, which battlePage then shows with its overlays.
 * applyResultsForHub is separate from the scene and works on the controller's state alone.
 */
#include "ui/views/battle/battle_page.h"

#include "battle_game.h"
#include "core/services/audio_service.h"
#include "core/state/providers.h"
#include "grivvet/ui/ui_root.h"
#include "models/battle_outcome.h"
#include "service_battle_audio.h"

#include <array>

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
  // An overlay without a builder is not registered.
  if (overlays.hud) builders.emplace(QStringLiteral("hud"), std::move(overlays.hud));
  if (overlays.victory) builders.emplace(QStringLiteral("victory"), std::move(overlays.victory));
  return ui::GameWidget::make({.game = &scene,
                               .overlayBuilders = std::move(builders),
                               .initialActiveOverlays = {QStringLiteral("hud")}});
}

// Defined here, where the audio and scene classes are complete; the header merely declares them,
// and unique_ptr needs the full type to delete them.
OutcomeBattle::OutcomeBattle() = default;
OutcomeBattle::~OutcomeBattle() = default;

// The audio is made first because the setup carries a bare pointer to it. The members are declared
// in the same order, so on destruction the scene goes before the audio it plays through.
void OutcomeBattle::start(ui::BuildContext& page, state::ProviderContainer& container,
                          const Fighter& player, const Fighter& enemy, const BattleOutcome& outcome,
                          std::function<void()> onExit, std::function<void()> onRestart) {
  auto& audio = container.read(audioServiceProvider);
  audio_ = std::make_unique<game::ServiceBattleAudio>(audio.shared_from_this());
  game::BattleSetup setup = outcomeBattleSetup(audio_.get(), player, enemy, outcome);
  setup.wallTimers = &ui::UiRoot::of(page).timers();
  setup.onExit = std::move(onExit);
  setup.onRestart = std::move(onRestart);
  scene_ = std::make_unique<game::BattleGame>(std::move(setup));
}

void applyResultsForHub(GameController& controller, const BattleOutcome& outcome) {
  auto snapshot = [&] {
    // Without an active fighter the snapshot is 0 gold, 0 xp and level 1.
    const auto& a = controller.state().activeFighter;
    return a ? std::array<std::int64_t, 3>{a->gold, a->xp, a->level}
             : std::array<std::int64_t, 3>{0, 0, 1};
  };
  // Has to be taken before the results are applied, since both snapshots read the same live state.
  const auto before = snapshot();
  controller.applyBattleResults(outcome);
  const auto after = snapshot();
  RewardAnimationData data;
  data.goldBefore = before[0];
  data.xpBefore = before[1];
  data.levelBefore = before[2];
  data.goldAfter = after[0];
  data.xpAfter = after[1];
  data.levelAfter = after[2];
  controller.setPendingRewardData(data);
}

}  // namespace grivvet::app
