// The dashboard's road to a battle: the FIGHT button's request (one at a time, a Retry sends the
// key it repeats), the leaderboard's known opponent whose intro shows while the server fights,
// the match intro and the battle page, whose lost battle plays its results on a fresh hub.
#include "ui/screens/dashboard/fighter_dashboard_page.h"

#include "core/services/api_service.h"
#include "core/services/ftue_tracker.h"
#include "core/state/app_flags.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "grivvet/ui/future.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"
#include "models/battle_outcome.h"
#include "ui/screens/routes.h"
#include "ui/views/battle/battle_page.h"

#include <QUuid>

namespace grivvet::app {

std::optional<std::string> FightRequestGate::begin(const std::optional<std::string>& retryOf) {
  if (busy_) return std::nullopt;
  busy_ = true;
  return retryOf ? *retryOf : make_();
}

namespace {

using namespace grivvet::ui;

struct RoadBattle {
  Fighter player, enemy;
  BattleOutcome outcome;
};

class RoadBattlePage final : public StatefulWidget {
 public:
  RoadBattlePage(state::ProviderContainer* c, std::shared_ptr<const RoadBattle> b)
      : container(c), battle(std::move(b)) {}
  std::shared_ptr<State> createState() const override;
  state::ProviderContainer* container;
  std::shared_ptr<const RoadBattle> battle;
};

class RoadBattlePageState final : public StateOf<RoadBattlePage> {
 public:
  void initState() override {
    const auto& w = widget();
    battle_.start(
        context(), *w.container, w.battle->player, w.battle->enemy, w.battle->outcome,
        [this] { onExit(); }, [] {});
  }

  WidgetPtr build(BuildContext&) override {
    // A won battle goes on to the reward choice through the overlay's chest.
    return battlePage(battle_.scene(),
                      outcomeBattleOverlays(
                          battle_.scene(), *widget().container, [this] { onExit(); },
                          [](const BattleOutcome& outcome) {
                            return rewardSelectionScreen({.outcome = outcome, .overBattle = true});
                          }));
  }

 private:
  // A battle not won ends here: its results are applied and a fresh hub plays them.
  void onExit() {
    if (!mounted() || left_) return;
    left_ = true;
    const auto& battle = *widget().battle;
    if (battle.outcome.isVictory) {
      Navigator::of(context(), true).pop();
      return;
    }
    applyResultsForHub(widget().container->read(gameProvider), battle.outcome);
    Navigator::of(context(), true).pushAndRemoveUntil(homeRoute(), [](const Route&) {
      return false;
    });
  }

  OutcomeBattle battle_;
  bool left_ = false;
};

std::shared_ptr<State> RoadBattlePage::createState() const {
  return std::make_shared<RoadBattlePageState>();
}

std::shared_ptr<Route> battleRoute(state::ProviderContainer* c,
                                   std::shared_ptr<const RoadBattle> battle) {
  auto route = PageRoute::make({.builder = [c, battle](BuildContext&) -> WidgetPtr {
    return std::make_shared<RoadBattlePage>(c, battle);
  }});
  // The server has fought the battle; it ends through its result, not through Escape.
  route->onWillPop = [] { return false; };
  return route;
}

// The intro, whose FIGHT (once) replaces it with the battle page.
std::shared_ptr<Route> introRoute(state::ProviderContainer* c, NavigatorState* nav,
                                  std::shared_ptr<const RoadBattle> battle) {
  auto fought = std::make_shared<bool>(false);
  auto navAlive = nav->keepAlive();
  return PageRoute::make({.builder = [c, nav, navAlive, battle, fought](BuildContext&) {
    return matchIntroScreen(battle->player, battle->enemy, [c, nav, navAlive, battle, fought] {
      if (*fought || !nav->mounted()) return;
      *fought = true;
      nav->pushReplacement(battleRoute(c, battle));
    });
  }});
}

// A battle that failed to start: the snack bar that says so, whose Retry runs `retry`.
void offerBattleRetry(BuildContext& context, std::function<void()> retry) {
  auto* messenger = context.findAncestorState<ScaffoldMessengerState>();
  if (!messenger) return;
  messenger->hideCurrentSnackBar();
  messenger->showSnackBar({.text = QStringLiteral("Battle failed to start. Tap Retry."),
                           .backgroundColor = QColor(0xFFC62828),
                           .actionLabel = QStringLiteral("Retry"),
                           .onAction = std::move(retry)});
}

}  // namespace

std::string FighterDashboardState::newKey() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

void FighterDashboardState::startBattle(Fighter fighter, std::optional<std::string> retryOf) {
  const auto key = gate_.begin(retryOf);
  if (!key) return;  // a tap while a request runs is ignored
  startUnawaited(startBattleTask(std::move(fighter), *key));
}

QCoro::Task<void> FighterDashboardState::startBattleTask(Fighter fighter, std::string key) {
  auto alive = keepAlive();
  auto* c = &ref().container();
  auto api = c->read(apiProvider);
  auto env = c->read(appEnvironmentProvider);
  // Hit points are set on the battle's copy; the state's fighter is not touched.
  fighter.currentHealth = fighter.totalStats().health;
  startUnawaited(FtueTracker::logStep(api, env->preferences, QStringLiteral("ftue_second_battle")));
  // The answer may come after the whole app (and the state `c` leads to) has gone.
  std::weak_ptr<const void> app = c->read(appStartedProvider).lifetime();
  std::optional<BattleStart> start;
  try {
    GRIVVET_AWAIT(start =, api->startBattle(fighter, std::nullopt, key));
  } catch (...) {
    gate_.end();
    throw;
  }
  if (app.expired()) co_return;
  if (!start) {
    gate_.end();
    Debug::error(QStringLiteral("Dashboard: startBattle returned null — offering retry"));
    if (!mounted()) co_return;
    auto* self = this;
    offerBattleRetry(context(), [self, alive, fighter, key] {
      if (self->mounted()) self->startBattle(fighter, key);
    });
    co_return;
  }
  c->read(gameProvider).setPendingOutcome(*start->outcome);
  if (!mounted()) {
    gate_.end();
    co_return;
  }
  auto* nav = &Navigator::of(context(), true);
  nav->push(introRoute(c, nav,
                       std::make_shared<RoadBattle>(
                           RoadBattle{Fighter(fighter), Fighter(*start->enemy), *start->outcome})));
  gate_.end();
}

// The leaderboard road: the intro shows while the server fights; FIGHT waits for the answer.
struct FighterDashboardState::KnownOpponentRoad {
  Fighter fighter, opponent;
  std::string key;
  Completer<std::optional<BattleStart>> answer;
  bool fought = false;
};

void FighterDashboardState::startBattleWithKnownOpponent(Fighter fighter, Fighter opponent,
                                                         std::optional<std::string> retryOf) {
  if (!mounted()) return;
  auto* c = &ref().container();
  auto api = c->read(apiProvider);
  startUnawaited(FtueTracker::logStep(api, c->read(appEnvironmentProvider)->preferences,
                                      QStringLiteral("ftue_second_battle")));
  fighter.currentHealth = fighter.totalStats().health;
  auto road =
      std::make_shared<KnownOpponentRoad>(KnownOpponentRoad{.fighter = std::move(fighter),
                                                            .opponent = std::move(opponent),
                                                            .key = retryOf ? *retryOf : newKey()});
  startUnawaited(requestKnownOpponent(api, road));
  auto* self = this;
  auto alive = keepAlive();
  auto* nav = &Navigator::of(context(), true);
  auto navAlive = nav->keepAlive();
  nav->push(PageRoute::make({.builder = [self, alive, road, navAlive](BuildContext&) {
    return matchIntroScreen(road->fighter, road->opponent, [self, alive, road] {
      if (road->fought || !alive->mounted()) return;
      road->fought = true;
      startUnawaited(self->fightKnownOpponent(alive, road));
    });
  }}));
}

QCoro::Task<void> FighterDashboardState::requestKnownOpponent(
    std::shared_ptr<ApiService> api, std::shared_ptr<KnownOpponentRoad> road) {
  std::optional<BattleStart> start;
  try {
    GRIVVET_AWAIT(start =, api->startBattle(road->fighter, road->opponent.id, road->key));
  } catch (const std::exception& e) {
    // Any failure closes the intro like an empty answer: FIGHT has nothing to fight.
    Debug::error(QStringLiteral("Dashboard: startBattle (known opponent) failed: ") +
                 QString::fromUtf8(e.what()));
    start.reset();
  }
  road->answer.complete(std::move(start));
}

QCoro::Task<void> FighterDashboardState::fightKnownOpponent(
    std::shared_ptr<State> alive, std::shared_ptr<KnownOpponentRoad> road) {
  auto answer = road->answer.future();
  const std::optional<BattleStart> start = co_await std::move(answer);
  if (!alive->mounted()) co_return;
  auto* c = &ref().container();
  auto* nav = &Navigator::of(context(), true);
  if (!start || !start->outcome || !start->enemy) {
    Debug::error(
        QStringLiteral("Dashboard: startBattle (known opponent) returned null — "
                       "returning to dashboard with retry"));
    if (nav->canPop()) nav->pop();
    auto* self = this;
    offerBattleRetry(context(), [self, alive, road] {
      if (alive->mounted())
        self->startBattleWithKnownOpponent(road->fighter, road->opponent, road->key);
    });
    co_return;
  }
  c->read(gameProvider).setPendingOutcome(*start->outcome);
  nav->pushReplacement(
      battleRoute(c, std::make_shared<RoadBattle>(RoadBattle{
                         Fighter(road->fighter), Fighter(*start->enemy), *start->outcome})));
}

}  // namespace grivvet::app
