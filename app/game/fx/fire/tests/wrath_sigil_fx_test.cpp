// The wrath sigil (reveal, rest, fade, burn-out), the spark storm's halves and end, the jump's
// landing, and the floor sigil light's reveal and pulse.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/game.h"
#include "fx/fire/floor_sigil_light_visual.h"
#include "fx/fire/wrath_sigil_fx.h"
#include "fx/tests/fx_test_support.h"
#include "simulation/battle_action.h"

namespace grivvet::game {
namespace {

QImage sigilArt() {
  QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

TEST(WrathSigil, RevealsRestsFadesAndBurnsOutNeverLater) {
  struct Case {
    const char* name;
    std::optional<double> restAt;
    double restAlpha;
    double at;
    double draw, rest, fade;
  };
  const Case cases[] = {{"at 0 nothing shows", std::nullopt, 1, 0, 0, 1, 1},
                        {"half revealed", std::nullopt, 1, 0.25, 0.5, 1, 1},
                        {"without restAt restAlpha is ignored", std::nullopt, 0.2, 2, 1, 1, 1},
                        {"half way down to rest", 1.0, 0.4, 1.3, 1, 0.7, 1},
                        {"rested", 1.0, 0.4, 2.0, 1, 0.4, 1},
                        {"restAlpha 1 never dims", 1.0, 1, 2.0, 1, 1, 1},
                        {"fading in the last 0.8 s", std::nullopt, 1, 4.6, 1, 1, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game;
    auto* sigil = game.add(std::make_unique<WrathSigilFx>(QPointF(100, 100), sigilArt(), Qt::red, 5,
                                                          110, c.restAt, c.restAlpha));
    EXPECT_EQ(sigil->size(), QSizeF(110, 55));
    if (c.at > 0) game.tick(c.at);
    EXPECT_NEAR(sigil->drawProgress(), c.draw, 1e-9);
    EXPECT_NEAR(sigil->restProgress(), c.rest, 1e-9);
    EXPECT_NEAR(sigil->fadeProgress(), c.fade, 1e-9);
    const QImage drawn = fxtest::renderAlone(*sigil, QPointF(100, 100));
    EXPECT_EQ(fxtest::drawnPixels(drawn) > 0, c.draw > 0);
  }

  Game game;
  auto* sigil = game.add(
      std::make_unique<WrathSigilFx>(QPointF(), sigilArt(), Qt::red, 5, 110, std::nullopt, 1));
  Component::Ref<WrathSigilFx> ref = sigil;
  game.tick(1);
  sigil->burnOut();
  EXPECT_NEAR(sigil->end(), 1.8, 1e-9);
  game.tick(0.6);
  sigil->burnOut();  // less than 0.8 s left: no change
  EXPECT_NEAR(sigil->end(), 1.8, 1e-9);
  game.tick(0.21);
  game.tick(0);
  EXPECT_FALSE(ref.get());
}

TEST(WrathSparkStorm, ToneCoolsWithAgeAndNeverPassesTheLast) {
  struct Case {
    double u, sinA;
    int tone;
  };
  const Case cases[] = {{0, 0, 0},      {0, -0.1, 1},    {0.31, 0.5, 0}, {0.32, 0.5, 1},
                        {0.99, 0.5, 3}, {0.99, -0.5, 4}, {1.0, -1, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(WrathSparkStorm::toneIndex(c.u, c.sinA), c.tone) << c.u << " " << c.sinA;
}

struct SigilStage {
  fxtest::FakeHostGame game;
  fxtest::FakeFighter* fighter;
  SigilStage() {
    game.resize(QSizeF(800, 600));
    fighter = game.addNew<fxtest::FakeFighter>(QPointF(400, 500), QSizeF(100, 200));
    fighter->setPriority(10);
    game.tick(0);
    game.tick(0);
  }
};

TEST(WrathSparkStorm, SplitsIntoHalvesAndEndsAfterOneLifeWithoutDuration) {
  SigilStage s;
  auto* storm = s.game.add(std::make_unique<WrathSparkStorm>(s.fighter, 0.0, 3));
  Component::Ref<WrathSparkStorm> ref = storm;
  s.game.tick(0);
  EXPECT_EQ(storm->priority(), 9);
  ASSERT_TRUE(storm->front());
  EXPECT_EQ(storm->front()->priority(), 12);
  Component::Ref<Component> front = storm->front();
  s.game.tick(0.6);  // every spark born
  const auto back = storm->half(false), ahead = storm->half(true);
  int alive = 0;
  for (const auto& sp : storm->sparks()) {
    const double age = storm->time() - sp.birth;
    alive += age >= 0 && age < sp.flight.life();
  }
  EXPECT_GT(back.size(), 0u);
  EXPECT_GT(ahead.size(), 0u);
  EXPECT_LE(int(back.size() + ahead.size()), alive);  // faded-out sparks are left out
  // Born within 0.5 s, one life of at most 1.8 s: gone by 2.3 s, its front part with it.
  for (int i = 0; i < 105; ++i) s.game.tick(1.0 / 60);
  s.game.tick(0);
  EXPECT_FALSE(ref.get());
  EXPECT_FALSE(front.get());
}

TEST(WrathSparkStorm, RebornUntilItsDurationThenEnds) {
  SigilStage s;
  auto* storm = s.game.add(std::make_unique<WrathSparkStorm>(s.fighter, 3.0, 5));
  Component::Ref<WrathSparkStorm> ref = storm;
  double t = 0;
  while (ref.get() && t < 2.9) {
    s.game.tick(1.0 / 60);
    t += 1.0 / 60;
  }
  EXPECT_TRUE(ref.get());  // still going at its duration's end
  int n = 0;
  while (ref.get() && n < 60 * 3) {
    s.game.tick(1.0 / 60);
    ++n;
  }
  EXPECT_FALSE(ref.get());  // the last lives are at most 1.8 s
}

TEST(WrathSigilJump, LandsAfterTheJumpOnlyWhenTheFighterIsStillThere) {
  const auto action = BattleAction::getById("wrath_sigil");
  ASSERT_TRUE(action);
  for (bool leaves : {false, true}) {
    SCOPED_TRACE(leaves);
    SigilStage s;
    std::vector<QString> cues;
    int detonated = 0;
    playWrathSigilJump(
        s.game, s.fighter, *action, [&](const QString& c) { cues.push_back(c); },
        [&] { ++detonated; }, 4);
    EXPECT_EQ(cues, std::vector<QString>{"jump"});
    if (leaves) s.fighter->removeFromParent();
    s.game.tick(0.79);
    EXPECT_EQ(detonated, 0);
    s.game.tick(0.02);
    s.game.tick(0);
    EXPECT_EQ(detonated, leaves ? 0 : 1);
    EXPECT_EQ(cues.size(), leaves ? 1u : 2u);
    EXPECT_EQ(s.game.firstChildOfType<WrathSparkStorm>() != nullptr, !leaves);
  }
}

TEST(FloorSigilLight, RevealsFromNothingAndPulsesDownToThreeQuarters) {
  Game game;
  QImage frame(32, 32, QImage::Format_ARGB32_Premultiplied);
  frame.fill(QColor(200, 200, 200));
  auto* light = game.add(std::make_unique<FloorSigilLightVisual>(
      SpriteAnimation::uniform({Sprite(frame)}, 0.1, Loop::Yes), QColor(0, 255, 0),
      QSizeF(64, 64)));
  game.tick(0);
  EXPECT_EQ(light->revealProgress(), 0);
  EXPECT_EQ(fxtest::drawnPixels(fxtest::renderAlone(*light, QPointF(100, 100))), 0);
  auto greenAt = [&](double t) {
    while (light->time() + 1e-9 < t) game.tick(0.05);
    return qGreen(fxtest::renderAlone(*light, QPointF(100, 100)).pixel(132, 132));
  };
  const int full = greenAt(1.6), low = greenAt(2.4);
  EXPECT_NEAR(light->revealProgress(), 1, 1e-9);
  EXPECT_GT(full, 0);
  EXPECT_NEAR(double(low) / full, 0.75, 0.03);
}

}  // namespace
}  // namespace grivvet::game
