// The phoenix rite: the wings' cells, the lift before the burst, the warm-up, the arming sigils
// and the rite's schedule read from its timeline on a battle scene.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "components/fighter_component.h"
#include "engine/game.h"
#include "fx/fire/phoenix_rite_fx.h"
#include "fx/fire/wrath_sigil_fx.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline.h"
#include "fx/timeline/fx_timeline_store.h"
#include "tests/scene_test_support.h"

namespace grivvet::game {
namespace {

// Each row adds the wings to a fresh game, moves time on once and reads the cell of both layers,
// so a cell has to follow from age and life alone. The last part checks that the wings remove
// themselves when their life is over.
TEST(PhoenixWings, OpenOnceFlapInALoopAndFoldAtTheEnd) {
  struct Case {
    const char* name;
    double life, at;
    int outer, inner;
  };
  // A cell lasts about 0.0833 s while opening and flapping. At 0.5 the outer layer shows 0.5 /
  // 0.0833 = 6, and the inner one, 0.07 s younger, 0.43 / 0.0833 = 5; before its start it reads
  // -1. Cells 9 to 22 loop. The fold fills the last 0.4 s with 13 cells from 23 on, without the
  // inner delay: three cells past 2.6 s of a 3 s life is 26. A life of 0.4 s is all fold.
  const Case cases[] = {{"the inner layer starts 0.07 s later", 3, 0.05, 0, -1},
                        {"opening", 3, 0.5, 6, 5},
                        {"last opening cell", 3, 0.70, 8, 7},
                        {"flapping", 3, 0.76, 9, 8},
                        {"after cell 22 back to 9", 3, 0.0833 * 23 + 0.01, 9, 22},
                        {"folding together", 3, 2.6 + 0.4 / 13 * 3 + 0.005, 26, 26},
                        {"short life only folds", 0.4, 0.01, 23, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game;
    auto* host = game.addNew<PositionComponent>(QPointF(100, 100), QSizeF(100, 200));
    auto* wings = host->add(std::make_unique<PhoenixWings>(host, c.life));
    // A tick of zero adds no age, so the next one alone sets the age under test.
    game.tick(0);
    game.tick(c.at);
    EXPECT_EQ(wings->frames()[0], c.outer);
    EXPECT_EQ(wings->frames()[1], c.inner);
  }
  Game game;
  auto* host = game.addNew<PositionComponent>(QPointF(), QSizeF(100, 200));
  // Held through a Ref because the wings end during the ticks below, where a plain pointer would
  // dangle.
  Component::Ref<PhoenixWings> wings = host->add(std::make_unique<PhoenixWings>(host, 1));
  game.tick(0);
  game.tick(0.99);
  EXPECT_TRUE(wings.get());
  game.tick(0.02);
  game.tick(0);
  EXPECT_FALSE(wings.get());
}

TEST(PhoenixRite, LiftBeforeTheBurstIsTheHighestSoFar) {
  const auto move = fx::FxClip::fromJson(fx::Json::parse(R"({"type": "fighterMove",
      "start": 0.5, "duration": 1, "keyframes": {"pos": [{"t": 0, "y": 0}, {"t": 0.2, "y": 0.6},
      {"t": 0.6, "y": 0.2}, {"t": 1, "y": 0}]}})"));
  // The burst time counts from the same zero as the clip's start of 0.5: 0.6 is 0.1 into the move,
  // halfway to the first peak, so 0.3. At 1.3 the fighter is back down to 0.1, but the peak of 0.6
  // counts.
  EXPECT_NEAR(phoenixLiftBefore(move, 0.4), 0, 1e-9);  // before the move
  EXPECT_NEAR(phoenixLiftBefore(move, 0.6), 0.3, 1e-9);
  EXPECT_NEAR(phoenixLiftBefore(move, 1.3), 0.6, 1e-9);  // held after coming down
}

TEST(PhoenixRiteGpuWarm, TouchesOneImageAFrameThenLeaves) {
  for (int n : {0, 3}) {
    SCOPED_TRACE(n);
    Game game;
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    std::vector<QImage> images(std::size_t(n), image);
    Component::Ref<PhoenixRiteGpuWarm> warm =
        game.add(std::make_unique<PhoenixRiteGpuWarm>(images));
    int frames = 0;
    // The cap of ten keeps a warm-up that never leaves from hanging the test.
    for (; frames < 10 && warm.get(); ++frames) {
      game.tick(1.0 / 60);
      // Fetched again after the tick, which may have removed it; the index check leaves out a tick
      // with no image left to draw.
      if (auto* w = warm.get(); w && w->index() < n) {
        EXPECT_EQ(w->index(), frames);
        // Nothing visible: one texel at alpha 1/255.
        EXPECT_LE(qAlpha(fxtest::renderAlone(*w, QPointF()).pixel(0, 0)), 1);
      }
    }
    EXPECT_EQ(frames, n + 1);  // one frame per image, and one to leave
  }
}

TEST(PhoenixRite, WithoutItsTimelineOnlySettles) {
  fx::FxTimelineStore::reset();  // an earlier scene in this process may have loaded it
  fxtest::FakeHostGame game;
  auto* fighter = game.addNew<fxtest::FakeFighter>(QPointF(300, 500), QSizeF(100, 200));
  game.tick(0);
  int landed = 0, settled = 0;
  std::vector<QString> cues;
  Completion done = playPhoenixRite(
      game, fighter, [&](const QString& c) { cues.push_back(c); }, *fx::abilityPalette("fire"), 2.4,
      [&] { ++landed; }, [&] { ++settled; });
  EXPECT_TRUE(done.isDone());
  EXPECT_EQ(settled, 1);
  // About 3.3 s of frames, enough for a landing or cue wrongly left scheduled to show up.
  for (int i = 0; i < 200; ++i) game.tick(1.0 / 60);
  EXPECT_EQ(landed, 0);
  EXPECT_TRUE(cues.empty());
}

TEST(PhoenixRite, ArmsWithADimmedSigilThenRisesOnItsTimelinesTimes) {
  using namespace grivvet::game::testing;
  SceneRig rig{fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt};
  rig.seconds(0.5);
  FighterComponent* f = rig.game->p1View();
  ASSERT_TRUE(f);
  const auto& fire = *fx::abilityPalette("fire");

  // Arming twice: the first sigil burns out while the second is recorded.
  Completion armed = playPhoenixArming(*rig.game, f, {}, fire);
  rig.seconds(0.2);
  WrathSigilFx* first = phoenixArmingSigil(f);
  ASSERT_TRUE(first);
  // Watches the first sigil's lifetime, since the second arming makes it go away.
  Component::Ref<WrathSigilFx> firstRef = first;
  rig.seconds(1.2);
  EXPECT_TRUE(armed.isDone());
  rig.seconds(1.0);
  EXPECT_NEAR(first->restProgress(), 0.25, 1e-9);  // dimmed after 1.3 + 0.6 s
  playPhoenixArming(*rig.game, f, {}, fire);
  rig.seconds(0.1);
  EXPECT_NE(phoenixArmingSigil(f), first);
  // Both sigils exist for a while, but the lookup already gives the new one.
  EXPECT_TRUE(firstRef.get());
  rig.seconds(0.8);
  EXPECT_FALSE(firstRef.get());
  endPhoenixArmingSigil(f);
  // The lookup is empty at once, with no tick in between.
  EXPECT_FALSE(phoenixArmingSigil(f));

  // The rite: cues at the timeline's times, the landing, then settling after the cinema.
  std::vector<std::pair<QString, double>> cues;
  double clock = 0;
  // Sums the game's own sub-steps, so cues are stamped in game time from the rite's start.
  rig.game->onSubStep = [&clock](double dt) { clock += dt; };
  int landed = 0, settled = 0;
  Completion done = playPhoenixRite(
      *rig.game, f, [&](const QString& c) { cues.emplace_back(c, clock); }, fire, 2.4,
      [&] { ++landed; }, [&] { ++settled; });
  // Stops just short of the landing at 2.12 s; the next 0.1 s crosses it.
  rig.seconds(2.1);
  EXPECT_FALSE(done.isDone());
  rig.seconds(0.1);
  EXPECT_TRUE(done.isDone());
  EXPECT_EQ(landed, 1);
  const std::vector<std::pair<const char*, double>> want = {
      {"aura", 0},      {"sigil", 0},     {"text", 0},     {"cinema", 0.5},
      {"jump", 0.55},   {"hover", 0.75},  {"wings", 0.85}, {"cry", 0.85},
      {"sparks", 0.85}, {"sparks", 0.99}, {"fold", 1.7},   {"land", 2.12}};
  // Must stop the test on a mismatch, as the loop indexes both lists.
  ASSERT_EQ(cues.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(cues[i].first, QString::fromLatin1(want[i].first));
    // One and a half frames of slack, far less than the 0.14 s between the two sparks cues.
    EXPECT_NEAR(cues[i].second, want[i].second, 1.5 / 60) << want[i].first;
  }
  EXPECT_EQ(settled, 0);
  rig.seconds(1.5);
  EXPECT_EQ(settled, 1);
  // The callback refers to the local clock, which is destroyed before the rig.
  rig.game->onSubStep = nullptr;
}

}  // namespace
}  // namespace grivvet::game
