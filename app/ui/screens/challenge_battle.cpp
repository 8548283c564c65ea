/*
 * Builds the route that shows an already decided challenge battle, plus a match intro screen and a
 * sprite path helper. The route's page creates the battle scene once, feeds it the outcome,
 * result, seed and both fighters, and draws it under two overlays. The scene reports back through
 * exit and restart callbacks: exit leaves the page, restart replaces it with a new one over the
 * same battle. The battle record is shared and const, so each replay starts from the same data.
 */
#include "ui/screens/challenge_battle.h"

#include "battle_game.h"
#include "battle_page.h"
#include "core/services/audio_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "grivvet/ui/basic.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/buttons.h"
#include "models/species.h"
#include "scene_neighbours.h"
#include "service_battle_audio.h"

#include <array>

namespace grivvet::app {
namespace {

using namespace grivvet::ui;

TextStyle pixel(double size, QColor color) {
  return TextStyle{
      .fontFamily = QString::fromLatin1(Fonts::kPixelFamily), .fontSize = size, .color = color};
}

// The scene reads the kit's display font through its own adapter (the kit sits above the scene).
void handFontToScene() {
  // Adapts the font only when the scene has none or its atlas image has a different cache key, so
  // opening another battle with the same font can skip the work. Without a kit font the scene
  // keeps what it has.
  const auto font = kit::BitmapFont::shared();
  const game::BitmapFont* current = game::BitmapFont::app();
  if (font && (!current || current->atlas().cacheKey() != font->image().cacheKey()))
    game::BitmapFont::setApp(game::BitmapFont::adapt(*font));
}

class BattlePageWidget final : public StatefulWidget {
 public:
  // The container is held as a raw pointer and must outlive the page, while the battle is kept
  // alive by shared ownership.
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
    handFontToScene();
    auto& audio = w.container->read(audioServiceProvider);
    // shared_from_this needs the service to be owned by a shared_ptr already; otherwise it throws.
    audio_ = std::make_unique<game::ServiceBattleAudio>(audio.shared_from_this());
    game::BattleSetup setup;
    setup.audio = audio_.get();
    setup.onExit = [this] { onExit(); };
    setup.onRestart = [this] { onRestart(); };
    setup.outcome = w.battle->outcome;
    // Both fighters are copied, so nothing the scene does to them reaches the shared battle record
    // that a restart reuses.
    setup.p1Fighter = std::make_shared<Fighter>(w.battle->player);
    setup.p2Fighter = std::make_shared<Fighter>(w.battle->enemy);
    setup.result = w.battle->outcome.result;
    setup.seed = w.battle->outcome.seed;
    scene_ = std::make_unique<game::BattleGame>(std::move(setup));
  }

  // A rebuild makes new overlays but passes the same scene, so the running battle is not started
  // again.
  WidgetPtr build(BuildContext&) override {
    game::BattlePageOverlays overlays;
    // The heads-up display and the result overlay of the hub screens take these places.
    overlays.hud = [](BuildContext&, Game&) { return SizedBox::shrink(); };
    overlays.victory = [this](BuildContext&, Game&) {
      auto self = this;
      return Align::make({.alignment = Alignment(0, 0.6),
                          .child = kit::GrivvButton::make({.label = QStringLiteral("Continue"),
                                                           .onPressed = [self] { self->onExit(); },
                                                           .height = 52,
                                                           .width = 280,
                                                           .fontSize = 14})});
    };
    return game::battlePage(*scene_, std::move(overlays));
  }

 private:
  void onExit() {
    // The scene may call back once the page is gone, when there is no context left to find a
    // navigator with.
    if (!mounted()) return;
    const auto& w = widget();
    auto* c = w.container;
    // homeMounted may be empty, so it is tested before it is called.
    if (w.battle->homeMounted && w.battle->homeMounted()) c->read(pendingChallengeProvider).clear();
    auto& nav = Navigator::of(context(), true);
    if (w.battle->outcome.isVictory) {
      nav.pop();
      return;
    }
    auto& controller = c->read(gameProvider);
    // Reads gold, xp and level, in that order, from the controller's current state. The values are
    // copied, so the first snapshot stays unchanged when results are applied. With no active
    // fighter it gives 0, 0 and level 1.
    auto snapshot = [&] {
      const auto& a = controller.state().activeFighter;
      return a ? std::array<std::int64_t, 3>{a->gold, a->xp, a->level}
               : std::array<std::int64_t, 3>{0, 0, 1};
    };
    const auto before = snapshot();
    // Must stay between the two snapshots: going from 100 to 130 gold gives goldBefore 100 and
    // goldAfter 130.
    controller.applyBattleResults(w.battle->outcome);
    const auto after = snapshot();
    RewardAnimationData data;
    data.goldBefore = before[0];
    data.xpBefore = before[1];
    data.levelBefore = before[2];
    data.goldAfter = after[0];
    data.xpAfter = after[1];
    data.levelAfter = after[2];
    // Stored before the pop, so the data is in place when the first route shows again.
    controller.setPendingRewardData(data);
    nav.popUntil([](const Route& r) { return r.isFirst(); });
  }

  // The new route gets the same battle pointer, hence the same outcome and seed, but its own
  // state, scene and audio adapter.
  void onRestart() {
    if (!mounted()) return;
    Navigator::of(context(), true)
        .pushReplacement(buildChallengeBattleRoute(*widget().container, widget().battle));
  }

  // Declared before the scene because members are destroyed in reverse order: the scene holds a
  // raw pointer to this adapter and has to go first.
  std::unique_ptr<game::ServiceBattleAudio> audio_;
  std::unique_ptr<game::BattleGame> scene_;
};

// Defined out here because make_shared needs the complete state class, which itself is declared
// after the widget.
std::shared_ptr<State> BattlePageWidget::createState() const {
  return std::make_shared<BattlePageState>();
}

}  // namespace

WidgetPtr matchIntroScreen(const Fighter& player, const Fighter& enemy,
                           std::function<void()> onFight) {
  auto name = [](const Fighter& f) {
    return QStringLiteral("%1  Lv.%2").arg(QString::fromStdString(f.name)).arg(f.level);
  };
  return ColoredBox(
      QColor(0xFF1B0F0A),
      Center(Column(
          {.mainAxisSize = MainAxisSize::Min,
           .children = {
               Text::make({.text = name(player), .style = pixel(16, QColor(0xFFDCEDC8))}),
               SizedBox::make({.height = 16}),
               Text::make({.text = QStringLiteral("VS"), .style = pixel(28, QColor(0xFFFFD700))}),
               SizedBox::make({.height = 16}),
               Text::make({.text = name(enemy), .style = pixel(16, QColor(0xFFFFAB91))}),
               SizedBox::make({.height = 40}),
               kit::GrivvButton::make(kit::GrivvButton::styled(kit::ButtonLook::confirm(),
                                                               {.label = QStringLiteral("Fight"),
                                                                .onPressed = std::move(onFight),
                                                                .height = 52,
                                                                .width = 280,
                                                                .fontSize = 14}))}})));
}

std::shared_ptr<Route> buildChallengeBattleRoute(state::ProviderContainer& container,
                                                 std::shared_ptr<const ChallengeBattle> battle) {
  // The builder captures the container by pointer and the battle by shared pointer, so the route
  // keeps the battle alive but not the container.
  auto* c = &container;
  auto route = PageRoute::make({.builder = [c, battle](BuildContext&) -> WidgetPtr {
    return std::make_shared<BattlePageWidget>(c, battle);
  }});
  // The server has recorded the battle; it ends through its own result, not through Escape.
  route->onWillPop = [] { return false; };
  return route;
}

// The species name is passed with its explicit length, so it needs no terminator; a species named
// "wolf" gives "characters/wolf/sprite.png".
QString spritePathFor(const Fighter& fighter) {
  return QStringLiteral("characters/%1/sprite.png")
      .arg(QString::fromUtf8(nameOf(fighter.species).data(),
                             qsizetype(nameOf(fighter.species).size())));
}

}  // namespace grivvet::app
