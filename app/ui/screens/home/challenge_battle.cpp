#include "ui/screens/home/challenge_battle.h"

#include "battle_game.h"
#include "core/services/audio_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/ui_root.h"
#include "models/species.h"
#include "service_battle_audio.h"
#include "ui/screens/routes.h"
#include "ui/views/battle/battle_page.h"
#include "ui/views/battle/victory_overlay.h"

#include <array>

namespace grivvet::app {
namespace {

using namespace grivvet::ui;

class BattlePageWidget final : public StatefulWidget {
 public:
  BattlePageWidget(state::ProviderContainer* c, std::shared_ptr<const ChallengeBattle> b)
      : container(c), battle(std::move(b)) {}
  std::shared_ptr<State> createState() const override;
  state::ProviderContainer* container;
  std::shared_ptr<const ChallengeBattle> battle;
};

class BattlePageState final : public StateOf<BattlePageWidget> {
 public:
  void initState() override {
    const auto& w = widget();
    auto& audio = w.container->read(audioServiceProvider);
    audio_ = std::make_unique<game::ServiceBattleAudio>(audio.shared_from_this());
    game::BattleSetup setup =
        outcomeBattleSetup(audio_.get(), w.battle->player, w.battle->enemy, w.battle->outcome);
    // The scene's waits run on the page's wall clock, as the overlays over it do.
    setup.wallTimers = &UiRoot::of(context()).timers();
    setup.onExit = [this] { onExit(); };
    setup.onRestart = [this] { onRestart(); };
    scene_ = std::make_unique<game::BattleGame>(std::move(setup));
  }

  WidgetPtr build(BuildContext&) override {
    BattlePageOverlays overlays;
    auto* scene = scene_.get();
    overlays.hud = [scene](BuildContext&, Game&) { return battleHudFor(*scene); };
    overlays.victory = [this](BuildContext&, Game&) {
      auto self = this;
      return victoryOverlay(*self->scene_,
                            self->widget().container->read(audioServiceProvider).shared_from_this(),
                            [self] { self->onExit(); });
    };
    return battlePage(*scene_, std::move(overlays));
  }

 private:
  void onExit() {
    if (!mounted()) return;
    const auto& w = widget();
    auto* c = w.container;
    if (w.battle->homeMounted && w.battle->homeMounted()) c->read(pendingChallengeProvider).clear();
    auto& nav = Navigator::of(context(), true);
    if (w.battle->outcome.isVictory) {
      nav.pop();
      return;
    }
    auto& controller = c->read(gameProvider);
    auto snapshot = [&] {
      const auto& a = controller.state().activeFighter;
      return a ? std::array<std::int64_t, 3>{a->gold, a->xp, a->level}
               : std::array<std::int64_t, 3>{0, 0, 1};
    };
    const auto before = snapshot();
    controller.applyBattleResults(w.battle->outcome);
    const auto after = snapshot();
    RewardAnimationData data;
    data.goldBefore = before[0];
    data.xpBefore = before[1];
    data.levelBefore = before[2];
    data.goldAfter = after[0];
    data.xpAfter = after[1];
    data.levelAfter = after[2];
    controller.setPendingRewardData(data);
    nav.popUntil([](const Route& r) { return r.isFirst(); });
  }

  void onRestart() {
    if (!mounted()) return;
    Navigator::of(context(), true)
        .pushReplacement(buildChallengeBattleRoute(*widget().container, widget().battle));
  }

  std::unique_ptr<game::ServiceBattleAudio> audio_;
  std::unique_ptr<game::BattleGame> scene_;
};

std::shared_ptr<State> BattlePageWidget::createState() const {
  return std::make_shared<BattlePageState>();
}

}  // namespace

std::shared_ptr<Route> buildChallengeBattleRoute(state::ProviderContainer& container,
                                                 std::shared_ptr<const ChallengeBattle> battle) {
  auto* c = &container;
  auto route = PageRoute::make({.builder = [c, battle](BuildContext&) -> WidgetPtr {
    return std::make_shared<BattlePageWidget>(c, battle);
  }});
  // The server has recorded the battle; it ends through its own result, not through Escape.
  route->onWillPop = [] { return false; };
  return route;
}

QString spritePathFor(const Fighter& fighter) {
  return QStringLiteral("characters/%1/sprite.png")
      .arg(QString::fromUtf8(nameOf(fighter.species).data(),
                             qsizetype(nameOf(fighter.species).size())));
}

}  // namespace grivvet::app
