// The earth shatter: crack points, the grip's frame clock, its release and draw order.
#include <gtest/gtest.h>

#include "engine/sprite.h"
#include "fx/earth/earth_shatter_fx.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::fx {
namespace {

TEST(EarthShatter, CrackPointsAtMost230TexelsApart) {
  // The span of 700 needs four steps, since three would be 233 each, over the limit; four make
  // 175. Swapped ends give the same points in reverse order, and equal ends still give two points.
  EXPECT_EQ(earthShatterCrackXs(100, 800, 1), (std::vector<double>{100, 275, 450, 625, 800}));
  EXPECT_EQ(earthShatterCrackXs(800, 100, 1), (std::vector<double>{800, 625, 450, 275, 100}));
  EXPECT_EQ(earthShatterCrackXs(300, 300, 1), (std::vector<double>{300, 300}));
  EXPECT_EQ(earthShatterCrackXs(0, 230, 1).size(), 2u);
  // One texel over the limit adds a point. At scale 2 the limit is 460, so the same span needs
  // only its two ends.
  EXPECT_EQ(earthShatterCrackXs(0, 231, 1).size(), 3u);
  EXPECT_EQ(earthShatterCrackXs(0, 231, 2).size(), 2u) << "scaled by the caster's width";
  EXPECT_DOUBLE_EQ(earthShatterCrackOpenUntil(1), 2.2);
  EXPECT_EQ(earthKit().burstLeafCount, 0);
  EXPECT_EQ(earthKit().impactLeafCount, 25);
}

TEST(EarthShatter, GripRisesHoldsAndSinks) {
  struct Case {
    double t, releaseAt;
    int frame;
  };
  // Frame 23 is fully down and 0 fully up. The rise takes 0.3 s and the sinking 0.9 s from the
  // release. When they overlap, the higher frame number wins: at 0.2 with release 0.1 the rise
  // gives 8 and the sinking 3; at 0.3 the rise gives 0 and the sinking 5.
  const Case cases[] = {
      {0, 2, 23},   {0.15, 2, 12}, {0.3, 2, 0},   {1.9, 2, 0},   {2.45, 2, 12},
      {2.9, 2, 23}, {5, 2, 23},    {0.2, 0.1, 8}, {0.3, 0.1, 5},  // a release before the rise ends
  };
  for (const auto& c : cases)
    EXPECT_EQ(earthShatterGripFrameAt(24, c.t, c.releaseAt), c.frame) << c.t << " " << c.releaseAt;
}

class GripScene : public ::testing::Test {
 protected:
  GripScene() {
    QImage img(80, 60, QImage::Format_ARGB32);
    img.fill(Qt::gray);
    std::vector<Sprite> frames;
    for (int i = 0; i < 24; ++i) frames.emplace_back(img, QRectF(0, 0, 10, 20));
    setEarthShatterGripFramesForTest(frames, QSizeF(430, 204));
    target = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(600, 400), QSizeF(256, 256)));
    caster = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(200, 500), QSizeF(256, 256)));
    target->setPriority(5);
    caster->setPriority(9);
    game.tick(0);
  }
  // The frames are shared state, so they are cleared for the tests that follow.
  ~GripScene() override { setEarthShatterGripFramesForTest({}, {}); }

  fxtest::FakeHostGame game;
  fxtest::FakeFighter* target = nullptr;
  fxtest::FakeFighter* caster = nullptr;
};

TEST_F(GripScene, ReleasesOnceFadesAndEnds) {
  int released = 0;
  auto* grip = spawnEarthShatterPin(
      game, target, {caster}, [&] { ++released; }, 0.1);
  ASSERT_TRUE(grip);
  auto* piece = grip->piece();
  // The cell point 227/430 across and 133/204 down sits on the floor point.
  EXPECT_NEAR(piece->x(), 600 - 0.027906976744186074 * 430, 1e-9);
  EXPECT_NEAR(piece->y(), 400 + 0.3480392156862745 * 204, 1e-9);
  EXPECT_EQ(piece->frame(), 23);
  // These references turn null when their component goes, so they can still be asked after the raw
  // pointers have become invalid.
  Component::Ref<EarthShatterGrip> ref(grip);
  Component::Ref<game::VineLashFramePiece> pieceRef(piece);
  game.tick(0.05);
  EXPECT_EQ(piece->priority(), 5 + 2)
      << "a caster nearer the viewer than the grip's base stays out of it";
  // At y 500 the caster stood below the grip's base at 471; at 420 it is behind it, so its
  // priority 9 now counts.
  caster->setPosition(QPointF(200, 420));
  game.tick(0.05);
  EXPECT_EQ(released, 1);
  game.tick(0.05);
  EXPECT_EQ(piece->priority(), 9 + 2)
      << "a fighter standing behind the base lifts the grip above it";
  double t = 0.15;
  while (ref.get() && t < 3) {
    game.tick(0.05);
    t += 0.05;
    if (pieceRef.get() && t > 1.45 && t < 1.75) {
      EXPECT_LT(pieceRef->opacity, 1) << t;
    }
  }
  // The tolerance is one tick of 0.05 s, as the end can only be seen at a tick.
  EXPECT_NEAR(t, 1.8, 0.051) << "release + 1.7";
  EXPECT_FALSE(pieceRef.get());
  EXPECT_EQ(released, 1);
}

TEST_F(GripScene, NoSheetNoGripAndNoRelease) {
  setEarthShatterGripFramesForTest({}, {});
  int released = 0;
  // Without frames the caller gets null and its callback is dropped, so nothing that waits for the
  // release may rely on it. The 30 ticks cover 1.5 s, far beyond the release time of 0.5.
  EXPECT_FALSE(spawnEarthShatterPin(
      game, target, {}, [&] { ++released; }, 0.5));
  for (int i = 0; i < 30; ++i) game.tick(0.05);
  EXPECT_EQ(released, 0);
}

}  // namespace
}  // namespace grivvet::fx
