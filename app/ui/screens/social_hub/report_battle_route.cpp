/*
 * Builds the route that shows an already decided battle on the battle page, either as a replay or
 * as a new fight. A new fight opens on the match intro screen, which replaces itself with the
 * battle page once the intro is done; a replay goes straight to the battle page. Both paths share
 * one immutable record of the fighters, seed and outcome, made when the route is requested. The
 * page's state owns the audio adapter and the scene, and leaves through one exit method that pops
 * the route.
 */
#include "battle_game.h"
#include "core/services/audio_service.h"
#include "core/state/providers.h"
#include "grivvet/state/providers.h"
#include "grivvet/ui/navigator.h"
#include "service_battle_audio.h"
#include "ui/screens/routes.h"
#include "ui/views/battle/battle_page.h"
#include "ui/views/battle/victory_overlay.h"

namespace grivvet::app {
namespace {

using namespace grivvet::ui;

struct ReportBattle {
  Fighter player, opponent;
  std::int64_t seed = 0;
  BattleOutcome outcome;
  bool isReplay = false;
};

class ReportBattlePage final : public state::ConsumerStatefulWidget {
 public:
  explicit ReportBattlePage(std::shared_ptr<const ReportBattle> b) : battle(std::move(b)) {}
  std::shared_ptr<State> createState() const override;
  std::shared_ptr<const ReportBattle> battle;
};

class ReportBattlePageState final : public state::ConsumerState<ReportBattlePage> {
 public:
  void initState() override {
    const auto& b = *widget().battle;
    audioService_ = ref().read(audioServiceProvider).shared_from_this();
    audio_ = std::make_unique<game::ServiceBattleAudio>(audioService_);
    // The setup receives a raw pointer to the audio adapter, so the adapter must exist before this
    // call and stay alive as long as the scene does.
    game::BattleSetup setup = outcomeBattleSetup(audio_.get(), b.player, b.opponent, b.outcome);
    setup.seed = b.seed;
    setup.isReplay = b.isReplay;
    setup.skipIntro = true;
    setup.onExit = [this] { exit(); };
    setup.onRestart = [] {};
    scene_ = std::make_unique<game::BattleGame>(std::move(setup));
  }

  WidgetPtr build(BuildContext&) override {
    BattlePageOverlays overlays;
    auto* scene = scene_.get();
    auto* self = this;
    const bool replay = widget().battle->isReplay;
    // Only a replay gives the HUD an exit callback; a new fight passes an empty function and
    // leaves through the victory overlay or the scene's onExit.
    overlays.hud = [scene, self, replay](BuildContext&, Game&) {
      return battleHudFor(*scene, replay ? std::function<void()>([self] { self->exit(); })
                                         : std::function<void()>());
    };
    if (!replay)
      overlays.victory = [self](BuildContext&, Game&) {
        return victoryOverlay(
            *self->scene_, self->audioService_, [self] { self->exit(); },
            [](const BattleOutcome& outcome) {
              return rewardSelectionScreen({.outcome = outcome, .overBattle = true});
            });
      };
    return battlePage(*scene_, std::move(overlays));
  }

 private:
  // The EXIT button and the scene's end may both ask; the page goes once.
  void exit() {
    if (exited_ || !mounted()) return;
    exited_ = true;
    Navigator::of(context()).pop();
  }

  std::shared_ptr<AudioService> audioService_;
  std::unique_ptr<game::ServiceBattleAudio> audio_;
  // Declared after audio_ on purpose: members are destroyed in reverse order, so the scene goes
  // before the adapter it was given.
  std::unique_ptr<game::BattleGame> scene_;
  bool exited_ = false;
};

std::shared_ptr<State> ReportBattlePage::createState() const {
  return std::make_shared<ReportBattlePageState>();
}

std::shared_ptr<Route> pageOf(std::shared_ptr<const ReportBattle> battle) {
  return PageRoute::make({.builder = [battle](BuildContext&) -> WidgetPtr {
    return std::make_shared<ReportBattlePage>(battle);
  }});
}

}  // namespace

std::shared_ptr<Route> reportBattleRoute(const Fighter& player, const Fighter& opponent,
                                         std::int64_t seed, const BattleOutcome& outcome,
                                         bool isReplay) {
  auto battle = std::make_shared<const ReportBattle>(
      ReportBattle{player.copyWith({}), opponent.copyWith({}), seed, outcome, isReplay});
  if (isReplay) return pageOf(battle);
  // Lives outside the builder, so every rebuild of the intro shares one flag and a repeated finish
  // callback cannot push a second battle page.
  auto fought = std::make_shared<bool>(false);
  return PageRoute::make({.builder = [battle, fought](BuildContext& context) {
    auto* nav = &Navigator::of(context);
    // Captured by the callback below to keep the navigator behind the raw pointer alive until its
    // mounted() check has run.
    auto navAlive = nav->keepAlive();
    return matchIntroScreen(battle->player, battle->opponent, [battle, fought, nav, navAlive] {
      if (*fought || !nav->mounted()) return;
      *fought = true;
      nav->pushReplacement(pageOf(battle));
    });
  }});
}

}  // namespace grivvet::app
