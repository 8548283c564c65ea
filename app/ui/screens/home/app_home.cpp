#include "ui/screens/home/app_home.h"

#include "core/services/api_service.h"
#include "core/services/challenge_deep_link_service.h"
#include "core/state/app_flags.h"
#include "core/state/challenge_lookup.h"
#include "core/state/providers.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/icons.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/pixel_text.h"
#include "ui/screens/home/challenge_battle.h"
#include "ui/screens/routes.h"

namespace grivvet::app {
namespace {

using namespace grivvet::ui;

const QString kAppHomeLog = QStringLiteral("AppHome");

// Counts the challenge links that reached a running home page; only the newest is stored.
int warmLinks = 0;

// The home page whose handler the link service holds.
const void* linkReceiver = nullptr;

class AppHomeState final : public state::ConsumerState<AppHome> {
 public:
  void initState() override {
    auto alive = keepAlive();
    UiRoot::of(context()).addPostFrameCallback([this, alive] {
      if (!mounted()) return;
      // A link that came while no home page listened (the first battle's reward pages) is
      // taken as if it came now.
      if (const auto held = ChallengeDeepLinkService::instance().pendingCode) {
        onWarmStartChallenge(*held);
        return;
      }
      startUnawaited(handlePendingChallenge());
    });
    ChallengeDeepLinkService::instance().onChallengeCode = [this](const QString& code) {
      onWarmStartChallenge(code);
    };
    linkReceiver = this;
  }
  void dispose() override {
    // A new home page takes the links before the page it replaces goes: only the page that
    // still receives them lets go of them.
    if (linkReceiver != this) return;
    ChallengeDeepLinkService::instance().onChallengeCode = nullptr;
    linkReceiver = nullptr;
  }

  WidgetPtr build(BuildContext&) override {
    auto& r = ref();
    const GameState& game = r.watch(gameProvider).state();
    const auto& pending = r.watch(pendingChallengeProvider).value();
    WidgetPtr root;
    switch (homeRootFor(game, pending.has_value())) {
      case HomeRoot::CharacterSelection:
        root = characterSelectionScreen();
        break;
      case HomeRoot::ChallengeLaunch:
        root = challengeLaunchScreen(*pending);
        break;
      case HomeRoot::Dashboard:
        // Keyed by the fighter: another active fighter gets a dashboard of its own.
        root = KeyedSubtree::make(Key(QString::fromStdString(game.activeFighter->id)),
                                  fighterDashboard(*game.activeFighter));
        break;
      case HomeRoot::Roster:
        root = rosterScreen(false);
        break;
    }
    return Stack::make({.fit = StackFit::Expand, .children = {root}});
  }

 private:
  // The launch belongs to the home page's life, not to this view state: a page pushed over the
  // home page may rebuild its view, and a rebuilt view must not launch the same challenge again.
  QCoro::Task<void> handlePendingChallenge() {
    auto alive = keepAlive();
    auto* container = &ref().container();
    auto& started = container->read(appStartedProvider);
    if (started.challengeLaunchBegun) co_return;
    auto pending = container->read(pendingChallengeProvider).value();
    if (!pending) co_return;
    started.challengeLaunchBegun = true;
    const int life = started.homeLife();
    auto& controller = container->read(gameProvider);
    const auto active = controller.state().activeFighter;
    if (!active) {
      Debug::log(QStringLiteral("Challenge pending but no active fighter - skipping auto-battle."),
                 kAppHomeLog);
      co_return;
    }
    // Taken now: this view may be rebuilt while the server answers; the navigator stays.
    NavigatorState* nav = &Navigator::of(context(), true);
    auto navAlive = nav->keepAlive();
    auto shown = [container, life, nav] {
      return container->read(appStartedProvider).homeShown(life) && nav->mounted();
    };
    // Pages of the launch that close without ending the challenge would leave a launch screen
    // that can no longer finish: back to the start screen, where the challenge is still there to
    // accept, as after a failed launch.
    std::weak_ptr<const void> scope = started.lifetime();
    auto strandIfUncovered = [container, life, nav, navAlive, scope](const std::any&) {
      if (scope.expired()) return;  // the pages went with the whole app
      auto& flag = container->read(appStartedProvider);
      if (!flag.homeShown(life) || !nav->mounted() || nav->canPop() ||
          !container->read(pendingChallengeProvider).value())
        return;
      Debug::log(QStringLiteral("Challenge pages closed - returning to Accept Challenge"),
                 kAppHomeLog);
      flag.challengeLaunchBegun = false;
      flag.setValue(false);
    };
    auto fail = [container, life, shown] {
      auto& flag = container->read(appStartedProvider);
      if (flag.homeLife() == life) flag.challengeLaunchBegun = false;
      if (shown()) flag.setValue(false);
    };
    auto api = container->read(apiProvider);
    try {
      Debug::log(QStringLiteral("Starting challenge battle vs %1...")
                     .arg(pending->challengerName.value_or(QStringLiteral("null"))),
                 kAppHomeLog);
      auto start = co_await api->startChallengeBattle(*active, pending->code.toStdString());
      // The app (and the state the pointers above lead to) may have gone while the server
      // answered.
      if (scope.expired()) co_return;
      if (!start || !shown()) {
        if (shown())
          Debug::error(
              QStringLiteral("Challenge battle failed to start - returning to Accept Challenge"));
        fail();
        co_return;
      }
      controller.setOpponent(*start->enemy);
      controller.setPendingOutcome(*start->outcome);
      auto battle = std::make_shared<ChallengeBattle>(ChallengeBattle{
          Fighter(*active), Fighter(*start->enemy), *start->outcome,
          [container, life] { return container->read(appStartedProvider).homeShown(life); }});
      auto intro =
          PageRoute::make({.builder = [battle, container, nav, strandIfUncovered](BuildContext&) {
            return matchIntroScreen(
                battle->player, battle->enemy, [battle, container, nav, strandIfUncovered] {
                  nav->pushReplacement(buildChallengeBattleRoute(*container, battle))
                      .then(strandIfUncovered);
                });
          }});
      // The battle is already fought on the server; Escape does not walk away from its pages.
      intro->onWillPop = [] { return false; };
      nav->push(intro).then(strandIfUncovered);
    } catch (const std::exception& e) {
      if (scope.expired()) co_return;
      Debug::error(QStringLiteral("Failed to start challenge battle"), describeError(e));
      fail();
    }
  }

  void onWarmStartChallenge(const QString& code) {
    if (!mounted()) return;
    Debug::log(QStringLiteral("Warm-start challenge received: ") + code, kAppHomeLog);
    if (auto* nav = Navigator::maybeOf(context(), true); nav && nav->canPop())
      nav->popUntil([](const Route& r) { return r.isFirst(); });
    if (auto* messenger = context().findAncestorState<ScaffoldMessengerState>())
      messenger->clearSnackBars();
    // Looked up on the server as a launch link is: the start screen then offers the challenger
    // by name, and a code the server rejects leaves nothing to accept.
    ChallengeDeepLinkService::instance().consumePendingChallenge();
    auto* container = &ref().container();
    auto& started = container->read(appStartedProvider);
    container->read(pendingChallengeProvider).clear();
    started.setValue(false);
    const int link = ++warmLinks;
    std::weak_ptr<const void> alive = started.lifetime();
    startUnawaited(lookUpChallenge(container, code, kAppHomeLog, [container, alive, link] {
      // The newest link only, and only while the start screen still waits for Accept Challenge.
      return !alive.expired() && link == warmLinks && !container->read(appStartedProvider).value();
    }));
  }
};

}  // namespace

HomeRoot homeRootFor(const GameState& game, bool challengePending) {
  if (game.isFirstRun) return HomeRoot::CharacterSelection;
  if (challengePending && game.activeFighter) return HomeRoot::ChallengeLaunch;
  if (game.activeFighter) return HomeRoot::Dashboard;
  if (!game.roster.empty()) return HomeRoot::Roster;
  return HomeRoot::CharacterSelection;
}

std::shared_ptr<State> AppHome::createState() const {
  return std::make_shared<AppHomeState>();
}

WidgetPtr homePage() {
  return AppHome::make();
}

std::shared_ptr<Route> homeRoute() {
  return PageRoute::make({.builder = [](BuildContext&) { return homePage(); }});
}

WidgetPtr challengeLaunchScreen(const PendingChallengeInfo& challenge) {
  return ColoredBox(
      QColor(0xFF1B0F0A),
      Center(Column(
          {.mainAxisSize = MainAxisSize::Min,
           .children = {ProgressRing::make({.color = QColor(0xFFFFD700)}),
                        SizedBox::make({.height = 24}),
                        Text::make({.text = QStringLiteral("Preparing challenge"),
                                    .style = kit::pixelText(14, QColor(0xFFFFD700)),
                                    .textAlign = TextAlign::Center}),
                        SizedBox::make({.height = 12}),
                        Text::make({.text = challenge.challengerName.value_or(challenge.code),
                                    .style = kit::pixelText(10, QColor(0xFFDCEDC8)),
                                    .textAlign = TextAlign::Center})}})));
}

}  // namespace grivvet::app
