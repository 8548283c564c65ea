// The ascension spark flight, the spark spiral's schedule, the scroll's frames and the rite.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/nature/ascension_fx.h"
#include "fx/nature/particle_spiral.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/particle_flight.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::game {
namespace {

// Checks the ascension effect in two layers: the spark's path and the scroll's frame schedule are
// computed straight from a time, while the emitter, the rite and the scroll run in a fake game.
// SpiralRig owns that game, one fighter and the clock. Its age counts only the time stepped by
// to(), so an effect must be spawned before the first step for the expected ages to be its own.
// The scroll art is state shared between tests, so those that depend on it set or reset it
// themselves.
constexpr double kPi = 3.14159265358979323846;

TEST(ParticleSpiral, StartsOnTheEllipseAndClimbsTheFullRiseByItsLife) {
  // Radius 100 and squash 0.3 give the 30 in the y checks; lift -12 is added to y and the rise of
  // 240 subtracted, since y grows downward.
  ParticleSpiral s(100, 0.7, 3.2, 240, 0.3, -12, 3, 1.8);
  const QPointF o0 = s.offsetAt(0);
  EXPECT_NEAR(o0.x(), 100 * std::cos(0.7), 1e-9);
  EXPECT_NEAR(o0.y(), 30 * std::sin(0.7) - 12, 1e-9);
  // 2.5 is past the life of 1.8: the climb stays at 240 while the angle goes on turning.
  for (double t : {1.8, 2.5}) {
    const double theta = 0.7 + 3.2 * t;
    EXPECT_NEAR(s.offsetAt(t).y(), 30 * std::sin(theta) - 12 - 240, 1e-9) << t;
  }
  // Ease-out: three quarters of the rise at half the life.
  EXPECT_NEAR(s.offsetAt(0.9).y(), 30 * std::sin(0.7 + 3.2 * 0.9) - 12 - 180, 1e-9);
  EXPECT_DOUBLE_EQ(s.angleAt(0.5), 0.7 + 1.5);
  EXPECT_DOUBLE_EQ(s.life(), 1.8);
}

TEST(ParticleSpiral, FrontOnlyOnTheLowerHalfOfTheEllipse) {
  struct Case {
    double phase;
    bool front;
  } cases[] = {{0, false},        {kPi, false}, {kPi / 2, true},
               {-kPi / 2, false}, {0.1, true},  {kPi + 0.1, false}};
  for (const auto& c : cases) {
    ParticleSpiral s(100, c.phase, 2, 0, 0.3, 0, 0, 1);
    EXPECT_EQ(s.frontAt(0), c.front) << c.phase;
  }
  // Turning half a circle swaps the side.
  ParticleSpiral s(100, kPi / 2, kPi, 0, 0.3, 0, 0, 2);
  EXPECT_TRUE(s.frontAt(0));
  EXPECT_FALSE(s.frontAt(1));
}

TEST(AscensionScroll, UnrollsHoldsAndRollsUp) {
  // The cases fit sixteen frames sharing 1.3 s, 0.08125 s each: 0.081 is still frame 0 and 0.0815
  // is frame 1. From 2.6 s there is no frame at all.
  struct Case {
    double t;
    std::optional<int> frame;
  } cases[] = {{0, 0},    {0.081, 0}, {0.0815, 1}, {1.29, 15},          {1.3, 15},        {2.0, 15},
               {2.1, 15}, {2.35, 8},  {2.59, 0},   {2.6, std::nullopt}, {3, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ascensionScrollFrameAt(c.t), c.frame) << c.t;
}

int sparksIn(const Component& game) {
  int n = 0;
  for (const auto& c : game.children()) n += c->is<fx::FlightSpark>();
  for (const auto& c : game.pendingChildren()) n += c->is<fx::FlightSpark>();
  return n;
}

struct SpiralRig {
  fxtest::FakeHostGame game;
  fxtest::FakeFighter* fighter;
  double age = 0;
  explicit SpiralRig(bool left = false) {
    fighter =
        game.add(std::make_unique<fxtest::FakeFighter>(QPointF(300, 400), QSizeF(256, 256), left));
    game.tick(0);
  }
  // Steps of 1/100 s up to the given age of a spiral added at age 0.
  void to(double t) {
    // The margin absorbs the rounding of many added 0.01 steps, which could otherwise cost one
    // step too many. An age already reached steps nothing.
    while (age + 1e-9 < t) {
      game.tick(0.01);
      age += 0.01;
    }
  }
};

TEST(AscensionSpiral, TickEmitsSixSparksFiftyMillisecondsApartAndLeavesAtOnePointFourFive) {
  SpiralRig rig;
  auto* spiral = spawnAscensionTick(rig.game, rig.fighter);
  ASSERT_TRUE(spiral);
  // The raw pointer dangles once the spiral is removed, so its end is read from this reference.
  Component::Ref<AscensionSpiral> ref(spiral);
  EXPECT_EQ(spiral->count(), 6);
  rig.game.tick(0);  // mounts at age 0: the first spark leaves at once
  EXPECT_EQ(spiral->emitted(), 1);
  struct Step {
    double age;
    int emitted;
  } steps[] = {{0.04, 1}, {0.06, 2}, {0.14, 3}, {0.16, 4}, {0.24, 5}, {0.26, 6}};
  // Sparks are due at 0, 0.05, 0.10 and so on to 0.25; each age lies 0.01 to one side of a due
  // time, so rounding in the clock cannot change the count.
  for (const auto& s : steps) {
    rig.to(s.age);
    EXPECT_EQ(spiral->emitted(), s.emitted) << s.age;
  }
  rig.game.tick(0);
  EXPECT_EQ(sparksIn(rig.game), 6);
  rig.to(1.0);
  EXPECT_EQ(spiral->emitted(), 6);
  rig.to(1.44);
  EXPECT_TRUE(ref);
  rig.to(1.47);
  EXPECT_FALSE(ref);
}

TEST(AscensionSpiral, SeveralSparksLeaveInOneLongFrameAndNoneOutsideAGame) {
  SpiralRig rig;
  auto* spiral = rig.game.add(std::make_unique<AscensionSpiral>(rig.fighter, 0.25, 0.05, 1, 150));
  rig.game.tick(0);
  // One 0.16 s frame passes the due times 0.05, 0.10 and 0.15, which with the spark at 0 makes
  // four.
  rig.game.tick(0.16);
  EXPECT_EQ(spiral->emitted(), 4);

  // Detached: the sparks wait for a game.
  AscensionSpiral loose(rig.fighter, 0.25, 0.05, 1, 150);
  loose.update(0.3);
  EXPECT_EQ(loose.emitted(), 0);
}

TEST(AscensionRite, WithoutScrollArtTheSparksStillRiseAndBlessOnce) {
  resetAscensionScrollArt();
  SpiralRig rig;
  int blessings = 0;
  spawnAscensionRite(rig.game, rig.fighter, [&] { ++blessings; });
  AscensionSpiral* spiral = nullptr;
  rig.game.tick(0);
  // The emitter is looked up among the mounted children, so the tick(0) above has to come first.
  for (const auto& c : rig.game.children())
    if (auto* s = dynamic_cast<AscensionSpiral*>(c.get())) spiral = s;
  ASSERT_TRUE(spiral);
  Component::Ref<AscensionSpiral> ref(spiral);
  EXPECT_EQ(spiral->count(), 32);
  rig.to(0.79);
  EXPECT_EQ(spiral->emitted(), 0);
  rig.to(1.19);
  EXPECT_EQ(blessings, 0);
  rig.to(1.21);
  EXPECT_EQ(blessings, 1);
  rig.to(2.0);
  EXPECT_EQ(spiral->emitted(), 32);
  EXPECT_EQ(blessings, 1);
  rig.to(4.05);
  EXPECT_TRUE(ref);
  rig.to(4.08);
  EXPECT_FALSE(ref);
}

TEST(AscensionRite, ScrollStandsBesideTheCasterOnItsFacingSide) {
  // Eight columns by two rows of 16 x 32 cells, the sixteen frames of the schedule.
  QImage sheet(8 * 16, 2 * 32, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  ASSERT_TRUE(setAscensionScrollArt(sheet));
  for (bool left : {false, true}) {
    SpiralRig rig(left);
    auto* scroll = spawnAscensionScroll(rig.game, rig.fighter);
    ASSERT_TRUE(scroll);
    auto* piece = scroll->piece();
    ASSERT_TRUE(piece);
    // 256 px wide: one texel per pixel.
    EXPECT_EQ(piece->position().value(), QPointF(300 + (left ? -117 : 117), 400 - 148)) << left;
    EXPECT_EQ(piece->size(), QSizeF(16, 32));
    EXPECT_EQ(piece->priority(), rig.fighter->priority() + 1);
    Component::Ref<AscensionScroll> ref(scroll);
    // The piece is a component of its own, so it is watched separately: a scroll that left without
    // it would leave a frame standing in the scene.
    Component::Ref<VineLashFramePiece> pieceRef(piece);
    rig.game.tick(0);
    rig.to(1.0);
    EXPECT_EQ(piece->frame(), 12);
    rig.to(2.65);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(pieceRef);
  }
  resetAscensionScrollArt();
}

}  // namespace
}  // namespace grivvet::game
