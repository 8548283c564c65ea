// A fresh device through its first battle, offscreen against the stand-in server, with the wall
// clock driven by the frames: Start, the first fighter, the battle to its end, then either the
// won road (chest, reward choice, claim) or the lost one (CONTINUE). Both end on the home page
// alone on the stack, whose dashboard plays the battle's record once, and a challenge link that
// arrives afterwards still reaches the home page.

#include "support/app_on_standin.h"
#include "support/standin_process.h"

#include "audio/fake_audio_engine.h"
#include "core/offscreen_host.h"
#include "core/services/challenge_deep_link_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "core/wall_timers.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/buttons.h"
#include "main/kit_wiring.h"
#include "main/skirmora_app.h"
#include "services/deep_links.h"

#include <algorithm>

#include <gmock/gmock.h>

#ifdef GRIVVET_STANDIN_SERVER

namespace grivvet::app {
namespace {

using namespace grivvet::app::testing;

struct FirstRunApp {
  grivvet::FakeDeepLinkSource links;
  KitWiring wiring;
  FakeWallTimers timers;
  ui::GlobalKey top;
  std::optional<ui::UiRoot> root;
  OffscreenHost host{QSize(1280, 720)};

  explicit FirstRunApp(state::ProviderContainer& container) : wiring(container) {
    ChallengeDeepLinkService::instance().bind(
        &links, {QStringLiteral("127.0.0.1"), QStringLiteral("grivvet")});
    root.emplace(state::ProviderScope::make(
        container, ui::KeyedSubtree::make(top, SkirmoraApp::make({.timers = &timers}))));
    root->setTimers(&timers);
    host.setClient(&*root);
  }
  ~FirstRunApp() {
    host.setClient(nullptr);
    ChallengeDeepLinkService::instance().resetForTests();
  }
  // One frame; the wall clock moves with it.
  void frame(double dt = 1.0 / 60) {
    timers.advance(std::chrono::microseconds(std::llround(dt * 1e6)));
    host.pump(dt);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  bool frameUntil(const std::function<bool()>& done, int limitMs = 60'000) {
    return spinUntil(
        [&] {
          frame();
          return done();
        },
        limitMs);
  }
  // The centre of the kit button with this label, if one is shown.
  std::optional<QPointF> button(const QString& label) {
    std::optional<QPointF> at;
    std::function<void(ui::Element&)> walk = [&](ui::Element& e) {
      if (at) return;
      const auto* w = e.widget().get();
      const auto* league = dynamic_cast<const kit::LeagueButton*>(w);
      const auto* grivv = dynamic_cast<const kit::GrivvButton*>(w);
      if ((league && league->args.label == label) || (grivv && grivv->args.label == label)) {
        if (auto* box = e.findRenderBox(); box && !box->globalRect().isEmpty())
          at = box->globalRect().center();
        return;
      }
      e.visitChildren(walk);
    };
    if (auto* e = top.currentElement()) walk(*e);
    return at;
  }
  // The app's page stack (the outermost navigator).
  ui::NavigatorState* navigator() {
    ui::NavigatorState* nav = nullptr;
    std::function<void(ui::Element&)> walk = [&](ui::Element& e) {
      if (nav) return;
      if (auto* se = dynamic_cast<ui::StatefulElement*>(&e))
        nav = dynamic_cast<ui::NavigatorState*>(se->state());
      if (!nav) e.visitChildren(walk);
    };
    if (auto* e = top.currentElement()) walk(*e);
    return nav;
  }
  bool tapButton(const QString& label) {
    if (!frameUntil([&] { return button(label).has_value(); })) return false;
    frames(40);  // its pop-in
    const auto at = button(label);
    if (!at) return false;
    host.tap(*at);
    frame();
    return true;
  }
};

void firstBattleToHome(unsigned seed, bool expectWon) {
  ensureGuiApp();
  Standin standin(seed);
  ConsoleCapture console;
  state::ProviderContainer container;
  useStandinEnvironment(container, standin.base(), std::make_shared<MemorySecrets>());
  FirstRunApp app(container);
  ASSERT_TRUE(app.frameUntil([&] { return console.contains("_isInit set to true."); }));
  app.frames(6 * 60);
  const auto start = centreOf(app.host.image(), QColor(0xFF3F6340));
  ASSERT_TRUE(start);
  app.host.tap(*start);
  ASSERT_TRUE(app.frameUntil([&] { return container.read(appStartedProvider).value(); }));
  app.frames(3 * 60);
  app.host.tap(QPointF(640, 430));  // the middle starter card
  ASSERT_TRUE(app.frameUntil([&] { return console.contains("First battle started: "); }));
  app.frames(30);
  app.host.tap(kIntroSkipTap);
  app.frames(60);
  app.host.tap(kIntroFight);

  // The whole battle, then its end: CONTINUE; a won battle then offers its chest.
  const bool ended = spinUntil(
      [&] {
        app.frame(1.0 / 30);  // the battle at twice the pace of a frame
        return app.button(QStringLiteral("CONTINUE")).has_value();
      },
      240'000);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(app.tapButton(QStringLiteral("CONTINUE")));
  const bool won =
      app.frameUntil([&] { return app.button(QStringLiteral("OPEN")).has_value(); }, 3'000);
  ASSERT_EQ(won, expectWon) << "the stand-in's seed " << seed << " decides the first battle";
  if (won) {
    ASSERT_TRUE(app.tapButton(QStringLiteral("OPEN")));
    ASSERT_TRUE(app.tapButton(QStringLiteral("SELECT")));
    standin.control("clear");
    ASSERT_TRUE(app.tapButton(QStringLiteral("CLAIM")));
    ASSERT_TRUE(app.frameUntil([&] {
      const auto routes = standin.routes();
      return std::count(routes.begin(), routes.end(), "battle.claim") == 1;
    }));
  }

  // The home page's dashboard takes the record out after its first frame: it plays once.
  const auto& state = container.read(gameProvider).state();
  ASSERT_TRUE(app.frameUntil([&] { return !state.pendingRewardData.has_value(); }));
  app.frames(3 * 60);
  EXPECT_FALSE(state.pendingRewardData.has_value());
  ASSERT_EQ(state.roster.size(), 1u);
  // Pop-ups of the dashboard (the naming dialog after a first win) sit over the home page;
  // beneath them the stack holds the home page only.
  ASSERT_NE(app.navigator(), nullptr);
  const auto& routes = app.navigator()->routes();
  EXPECT_TRUE(routes.front()->isFirst());
  EXPECT_LE(routes.size(), 2u);

  // A challenge link now: the home page still takes it (back to the start screen).
  app.links.deliver(QUrl(QStringLiteral("grivvet://fight/LATER1")));
  app.frames(5);
  EXPECT_TRUE(console.contains("Warm-start challenge received: LATER1"));
}

TEST(FirstRunFlow, AWonFirstBattleClaimsItsRewardAndTheHomePagePlaysItOnce) {
  firstBattleToHome(7, true);
}

TEST(FirstRunFlow, ALostFirstBattleContinuesToTheHomePageThatPlaysItOnce) {
  firstBattleToHome(8, false);
}
}  // namespace
}  // namespace grivvet::app

#endif
