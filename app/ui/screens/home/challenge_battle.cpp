/*
 * Hosts a challenge battle whose outcome is already fixed and leaves the page when it ends. The
 * page state starts an OutcomeBattle from the shared ChallengeBattle and draws its scene with the
 * overlays. Leaving clears the pending challenge while the home page is still shown; a victory
 * then pops one route, and a defeat applies the results and unwinds to the first route. A restart
 * swaps the page for a new route over the same battle.
 */
#include "ui/screens/home/challenge_battle.h"

#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "grivvet/ui/basic.h"
#include "models/species.h"
#include "ui/screens/routes.h"
#include "ui/views/battle/battle_page.h"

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
    battle_.start(
        context(), *w.container, w.battle->player, w.battle->enemy, w.battle->outcome,
        [this] { onExit(); }, [this] { onRestart(); });
  }

  WidgetPtr build(BuildContext&) override {
    return battlePage(battle_.scene(), outcomeBattleOverlays(battle_.scene(), *widget().container,
                                                             [this] { onExit(); }));
  }

 private:
  void onExit() {
    if (!mounted()) return;
    const auto& w = widget();
    auto* c = w.container;
    // An empty std::function throws when called, so homeMounted is tested before it is asked.
    if (w.battle->homeMounted && w.battle->homeMounted()) c->read(pendingChallengeProvider).clear();
    auto& nav = Navigator::of(context(), true);
    if (w.battle->outcome.isVictory) {
      nav.pop();
      return;
    }
    applyResultsForHub(c->read(gameProvider), w.battle->outcome);
    nav.popUntil([](const Route& r) { return r.isFirst(); });
  }

  // The new route shares this ChallengeBattle, so the replay has the same fighters and the same
  // outcome, and replacing the page keeps replays from piling up on the navigator.
  void onRestart() {
    if (!mounted()) return;
    Navigator::of(context(), true)
        .pushReplacement(buildChallengeBattleRoute(*widget().container, widget().battle));
  }

  OutcomeBattle battle_;
};

std::shared_ptr<State> BattlePageWidget::createState() const {
  return std::make_shared<BattlePageState>();
}

}  // namespace

std::shared_ptr<Route> buildChallengeBattleRoute(state::ProviderContainer& container,
                                                 std::shared_ptr<const ChallengeBattle> battle) {
  // The builder keeps a bare pointer, so the container must outlive the route.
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
